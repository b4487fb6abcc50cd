/*
 * Keeps one random salt per database as base64 text in the settings row "cipher.salt", and derives
 * a key from a passphrase with it. read first creates the settings table when absent, then returns
 * the stored salt, inserting a new random one only when asked to create. key calls read and
 * refuses to derive from an empty salt.
 */
#include "store/CipherSalt.h"

#include "platform/Database.h"
#include "platform/crypto/SodiumCipher.h"

#include <stdexcept>

namespace mivora::store {
namespace {

using platform::crypto::SodiumCipher;

const QString kSaltName = QStringLiteral("cipher.salt");

QByteArray storedSalt(platform::Connection& connection) {
    auto rows = connection.open(
        QStringLiteral("select settingvalue from MivoraSettings where settingname =?"), {kSaltName});
    // No row gives an empty array, which read and key take as "no salt".
    return rows.eof() ? QByteArray() : QByteArray::fromBase64(rows.value(0).toString().toLatin1());
}

} // namespace

QByteArray CipherSalt::read(platform::Connection& connection, bool create) {
    connection.execute(
        QStringLiteral("create table if not exists MivoraSettings (settingname varchar(64) not null "
                       "primary key, settingvalue varchar(255))"));
    QByteArray salt = storedSalt(connection);
    if (!salt.isEmpty() || !create)
        return salt;
    try {
        connection.execute(
            QStringLiteral("insert into MivoraSettings (settingname, settingvalue) values (?,?)"),
            {kSaltName, QString::fromLatin1(SodiumCipher::randomBytes(SodiumCipher::kSaltBytes).toBase64())});
    } catch (const platform::DbError&) {
        // Another program stored its salt first; that one is the database's.
    }
    // Read again after the insert, so that both the program whose insert won and the one whose
    // insert failed return the salt now stored.
    return storedSalt(connection);
}

QByteArray CipherSalt::key(platform::Connection& connection, const QString& passphrase, bool create) {
    const QByteArray salt = read(connection, create);
    if (salt.isEmpty())
        throw std::runtime_error("The database holds texts of the modern scheme but no key salt.");
    return SodiumCipher::deriveKey(passphrase.toUtf8(), salt);
}

} // namespace mivora::store
