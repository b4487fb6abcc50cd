#pragma once

#include <QByteArray>
#include <QString>

namespace mivora::platform {
class Connection;
}

namespace mivora::store {

/// The per-database salt of the modern text scheme. It lives in the database itself (table
/// `MivoraSettings`, made when first needed), so every copy of a database and every member of a Shared one
/// derives the same key from the same passphrase, and two databases with one passphrase get different keys.
class CipherSalt {
public:
    /// The stored salt; with `create`, one is made and stored when the database has none yet (a second
    /// program doing the same at the same moment wins or loses, and both then use the stored one). Empty when
    /// there is none and `create` is false. Throws `platform::DbError`.
    static QByteArray read(platform::Connection& connection, bool create);
    /// The key for the modern scheme: Argon2id over the passphrase's UTF-8 and the salt. Throws
    /// std::runtime_error when the database has no salt and `create` is false.
    static QByteArray key(platform::Connection& connection, const QString& passphrase, bool create);
};

} // namespace mivora::store
