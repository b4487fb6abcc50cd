/*
 * Implements the RC4 keystream. A 16-byte key is derived from the passphrase, the constructor runs
 * the key schedule over the 256-byte state, and apply XORs data with the keystream. The same call
 * both encrypts and decrypts.
 */
#include "platform/Rc4Cipher.h"

#include <QCryptographicHash>
#include <utility>

namespace mivora::platform {

QByteArray Rc4Cipher::deriveKey(QByteArrayView passphraseBytes) {
    // The key is 16 bytes: the first 5 bytes of the MD5 digest followed by 11 zero bytes.
    QByteArray key = QCryptographicHash::hash(passphraseBytes, QCryptographicHash::Md5).left(5);
    key.append(11, '\0');
    return key;
}

Rc4Cipher::Rc4Cipher(QByteArrayView passphraseBytes) {
    const QByteArray key = deriveKey(passphraseBytes);
    for (int i = 0; i < 256; ++i)
        m_state[i] = static_cast<unsigned char>(i);
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        // j wraps modulo 256 through the unsigned char casts, and the 16-byte key repeats across
        // the 256 steps.
        j = static_cast<unsigned char>(j + m_state[i] + static_cast<unsigned char>(key[i % key.size()]));
        std::swap(m_state[i], m_state[j]);
    }
}

// m_i, m_j and the state carry over between calls, so data must be passed in order. Two calls on
// halves give the same bytes as one call on the whole.
void Rc4Cipher::apply(char* data, qsizetype length) {
    for (qsizetype n = 0; n < length; ++n) {
        m_i = static_cast<unsigned char>(m_i + 1);
        m_j = static_cast<unsigned char>(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        data[n] =
            static_cast<char>(data[n] ^ m_state[static_cast<unsigned char>(m_state[m_i] + m_state[m_j])]);
    }
}

} // namespace mivora::platform
