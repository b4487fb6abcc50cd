/*
 * Makes, checks and reads back users-table passwords, either in the enciphered old form or as a
 * hash. Spaces at both ends are trimmed wherever a password is hashed or compared.
 */
#include "startup/login/StoredPassword.h"

#include "common/clsEncryption.h"
#include "platform/crypto/SodiumCipher.h"

namespace mivora {

using platform::crypto::SodiumCipher;

QString StoredPassword::make(const QString& password, const QString& passphrase, bool hashed) {
    // The old form is enciphered as typed, untrimmed; matches trims both sides when it compares.
    if (!hashed)
        return clsEncryption::encipher(passphrase, password);
    const QString trimmed = trimBlanks(password);
    return trimmed.isEmpty() ? QString() : SodiumCipher::hashPassword(trimmed.toUtf8());
}

bool StoredPassword::matches(const QString& stored, const QString& typed, const QString& passphrase) {
    if (SodiumCipher::isPasswordHash(stored))
        return SodiumCipher::verifyPassword(stored, trimBlanks(typed).toUtf8());
    return trimBlanks(typed) == trimBlanks(readable(stored, passphrase));
}

bool StoredPassword::outdated(const QString& stored, bool hashed) {
    // An empty stored password never counts as outdated.
    return hashed && !stored.isEmpty() && !SodiumCipher::isPasswordHash(stored);
}

QString StoredPassword::readable(const QString& stored, const QString& passphrase) {
    if (stored.isEmpty() || SodiumCipher::isPasswordHash(stored))
        return QString();
    return clsEncryption::decipher(passphrase, stored);
}

QString StoredPassword::trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Only spaces are trimmed. For " a<tab> ", first stops at 1 and last at 3, which leaves "a"
    // and the tab.
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace mivora
