#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mivora::platform::crypto {

/// Authenticated encryption of texts (XChaCha20-Poly1305, IETF form) and password hashing (Argon2id), both
/// from libsodium. A sealed text is the random 24-byte nonce followed by the cipher text and its 16-byte tag,
/// so the same text sealed twice never looks alike and a changed byte is found rather than deciphered.
class SodiumCipher {
public:
    static constexpr int kKeyBytes = 32;
    static constexpr int kSaltBytes = 16;

    /// Bytes from the system's random source.
    static QByteArray randomBytes(qsizetype count);

    /// A 32-byte key from a passphrase and a salt with Argon2id at libsodium's interactive limits (a few
    /// hundred milliseconds once per database and session, 64 MiB). Throws std::runtime_error when the
    /// memory it needs is not to be had, or the salt has the wrong size.
    static QByteArray deriveKey(QByteArrayView passphrase, QByteArrayView salt);

    /// The nonce, the cipher text and the tag. Throws std::invalid_argument on a key of the wrong size.
    static QByteArray seal(QByteArrayView key, QByteArrayView plain);
    /// The plain text, or nothing when the key is not the one it was sealed with or a byte was changed.
    static std::optional<QByteArray> open(QByteArrayView key, QByteArrayView sealed);

    /// A self-describing Argon2id hash ("$argon2id$v=19$m=...,t=...,p=1$salt$hash") with a fresh salt.
    static QString hashPassword(QByteArrayView password);
    /// Whether `password` gives `hash`; false as well for a text that is no such hash.
    static bool verifyPassword(const QString& hash, QByteArrayView password);
    /// Whether a stored text is a hash of ours rather than an enciphered password.
    static bool isPasswordHash(const QString& stored);
};

} // namespace mivora::platform::crypto
