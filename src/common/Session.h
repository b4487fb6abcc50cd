#pragma once

#include "common/DbMode.h"
#include "common/clsEncryption.h"
#include "common/clsOptionsRead.h"

#include <QString>

namespace mivora {

/// The logged-in user, as the users table holds it.
struct clsMivoUsers {
    qint32 Userid = 0;
    QString username;     ///< as typed at login
    QString uname;        ///< as stored
    QString userpassword; ///< as stored, enciphered
    qint16 passwordfailures = 0;
};

/// The process-wide state of a logged-in program: the options, the one cipher object, the user and the
/// database the user logged in to. Created before the login window and owned by the program's entry point;
/// everything else receives it by reference.
struct Session {
    clsOptionsRead options;
    clsEncryption encryption;
    clsMivoUsers user;
    /// kModeShared when the Shared database is in use, else kModePersonal.
    DbMode dbModeInUse = kModePersonal;

    /// The connection string of an item database mode (Shared active or Personal) or of the System database
    /// (0).
    QString connectionString(DbMode mode) const;
    /// The technology of a mode's database ("MDB" for a file database).
    QString technology(DbMode mode) const;
    bool isFileDatabase(DbMode mode) const { return technology(mode) == QLatin1String("MDB"); }
    /// "now()" for a file database, else "getdate()".
    QString nowFunction(DbMode mode) const;
    /// "#" for a file database, else "'".
    QString dateDelimiter(DbMode mode) const;
    /// The item-encryption passphrase of a mode's database and whether item encryption is on there.
    QString passphrase(DbMode mode) const;
    bool encryptionEnabled(DbMode mode) const;
    /// Whether new and re-saved texts of a mode's database take the modern scheme (its encryption key in
    /// options.dat says XCHACHA20); texts stored under the old one still read either way.
    bool modernEncryption(DbMode mode) const;
};

} // namespace mivora
