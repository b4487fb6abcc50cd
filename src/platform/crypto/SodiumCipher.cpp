/*
 * Wraps libsodium for sealing texts and hashing passwords, and each entry point runs `ready`
 * first, so the library is initialised whichever is called first. `seal` writes a fresh random
 * nonce in front of the cipher text and tag, and `open` reads it back from that place. The two
 * agree on the layout nonce, cipher text, tag and on using no additional data. `deriveKey` yields
 * exactly the kKeyBytes that seal and open demand of a key.
 */
#include "platform/crypto/SodiumCipher.h"

#include <sodium.h>
#include <stdexcept>

namespace mivora::platform::crypto {
namespace {

constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Safe to call from every entry point: libsodium makes the later calls no-ops.
void ready() {
    if (sodium_init() < 0)
        throw std::runtime_error("The cryptography library could not be initialised.");
}

const unsigned char* bytes(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytes(QByteArray& array) {
    return reinterpret_cast<unsigned char*>(array.data());
}

} // namespace

QByteArray SodiumCipher::randomBytes(qsizetype count) {
    ready();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), static_cast<size_t>(count));
    return out;
}

QByteArray SodiumCipher::deriveKey(QByteArrayView passphrase, QByteArrayView salt) {
    ready();
    static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
    if (salt.size() != kSaltBytes)
        throw std::runtime_error("The database's key salt has the wrong size.");
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (crypto_pwhash(bytes(key), kKeyBytes, passphrase.data(),
                      static_cast<unsigned long long>(passphrase.size()), bytes(salt),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Not enough memory to derive the encryption key.");
    return key;
}

QByteArray SodiumCipher::seal(QByteArrayView key, QByteArrayView plain) {
    ready();
    if (key.size() != kKeyBytes)
        throw std::invalid_argument("encryption key of the wrong size");
    // The output is the plain size plus 40 bytes, so a 10-byte text seals into 24 + 10 + 16 = 50.
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    randombytes_buf(out.data(), kNonceBytes);
    unsigned long long written = 0;
    // The nonce just written at the front of out is passed as the nonce, with no additional data,
    // as open passes.
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(out) + kNonceBytes, &written, bytes(plain),
                                               static_cast<unsigned long long>(plain.size()), nullptr, 0,
                                               nullptr, bytes(out), bytes(key));
    // written is the plain size plus the tag, so the buffer is kept whole.
    out.truncate(kNonceBytes + static_cast<qsizetype>(written));
    return out;
}

std::optional<QByteArray> SodiumCipher::open(QByteArrayView key, QByteArrayView sealed) {
    ready();
    // Anything under 40 bytes cannot hold a nonce and a tag. It is refused like a wrong key
    // instead of being thrown.
    if (key.size() != kKeyBytes || sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    QByteArray out(sealed.size() - kNonceBytes - kTagBytes, Qt::Uninitialized);
    unsigned long long written = 0;
    // The tag is checked over everything after the nonce. A non-zero result covers a wrong key and
    // changed bytes alike, and out is then dropped.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            bytes(out), &written, nullptr, bytes(sealed) + kNonceBytes,
            static_cast<unsigned long long>(sealed.size() - kNonceBytes), nullptr, 0, bytes(sealed),
            bytes(key)) != 0)
        return std::nullopt;
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

QString SodiumCipher::hashPassword(QByteArrayView password) {
    ready();
    // The buffer's size includes the terminating zero, and fromLatin1 reads up to it.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to hash the password.");
    return QString::fromLatin1(hash);
}

bool SodiumCipher::verifyPassword(const QString& hash, QByteArrayView password) {
    ready();
    // Texts without the argon2id prefix, such as a stored enciphered password, are answered false
    // before libsodium parses them.
    if (!isPasswordHash(hash))
        return false;
    const QByteArray text = hash.toLatin1();
    return crypto_pwhash_str_verify(text.constData(), password.data(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

bool SodiumCipher::isPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

} // namespace mivora::platform::crypto
