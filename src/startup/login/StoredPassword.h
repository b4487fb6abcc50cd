#pragma once

#include <QString>

namespace mivora {

/// How the users table keeps a password. The old form is the password enciphered with the database's
/// passphrase, which the login deciphers and compares; anyone with the passphrase, or with one account and
/// the shared key stream, reads it back. When a database's options choose the modern scheme, a password set
/// from then on is a salted Argon2id hash instead: it can be checked, never read back, and the old form is
/// moved to it at the user's next login.
class StoredPassword {
public:
    /// The text to store for `password`: a hash when `hashed` (none for blanks alone), else the old form.
    static QString make(const QString& password, const QString& passphrase, bool hashed);
    /// Whether `typed` is the password kept as `stored`, in either form; blanks at either end never count.
    static bool matches(const QString& stored, const QString& typed, const QString& passphrase);
    /// Whether `stored` is in the old form although the database hashes passwords now.
    static bool outdated(const QString& stored, bool hashed);
    /// The password itself when it is kept in the old form; empty for a hash, which cannot be read back.
    static QString readable(const QString& stored, const QString& passphrase);
    /// The text without spaces at either end (a tab or a line break stays part of the password).
    static QString trimBlanks(const QString& text);
};

} // namespace mivora
