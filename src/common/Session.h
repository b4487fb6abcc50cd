#pragma once

#include "common/clsEncryption.h"
#include "common/clsOptionsRead.h"

#include <QString>

namespace mivora {

/// Database modes: which database an item or an operation belongs to.
enum DbMode : qint32 {
    kModeBuiltIn = 0, ///< built-in entries and the System database
    kModeShared = 1,
    kModePersonal = 2,
    kModeTemporary = 3,
};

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
    qint32 dbModeInUse = kModePersonal;

    /// The connection string of an item database mode (Shared active or Personal) or of the System database
    /// (0).
    QString connectionString(qint32 mode) const;
    /// The technology of a mode's database ("MDB" for a file database).
    QString technology(qint32 mode) const;
    bool isFileDatabase(qint32 mode) const { return technology(mode) == QLatin1String("MDB"); }
    /// "now()" for a file database, else "getdate()".
    QString nowFunction(qint32 mode) const;
    /// "#" for a file database, else "'".
    QString dateDelimiter(qint32 mode) const;
    /// The item-encryption passphrase of a mode's database and whether item encryption is on there.
    QString passphrase(qint32 mode) const;
    bool encryptionEnabled(qint32 mode) const;
};

} // namespace mivora
