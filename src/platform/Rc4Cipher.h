#pragma once

#include <QByteArray>

namespace mivora::platform {

/// The cryptography service that item texts and passwords were enciphered with: an MD5 hash of the
/// passphrase, reduced to the base provider's 40-bit RC4 key (first five hash bytes, then eleven zero salt
/// bytes).
class Rc4Cipher {
public:
    /// Key schedule from the passphrase bytes, derived as the base provider derives it.
    explicit Rc4Cipher(QByteArrayView passphraseBytes);

    /// The 16 bytes fed to the RC4 key schedule for a passphrase.
    static QByteArray deriveKey(QByteArrayView passphraseBytes);

    /// Enciphers or deciphers in place, continuing the key stream across calls.
    void apply(char* data, qsizetype length);

private:
    unsigned char m_state[256];
    unsigned char m_i = 0;
    unsigned char m_j = 0;
};

} // namespace mivora::platform
