/*
 * Reads and writes the users table and the login register. Each public function opens its own
 * connection from the session's connection string for the mode and closes it on return. No failure
 * escapes: DbError and std::exception are caught, logged under this module with the procedure name
 * and a step number showing how far the work got, and turned into an empty or failing result. The
 * three update functions share runLogged and the helpers updateName and updatePassword, which
 * throw when no row changed, so an unknown user id counts as a failure. The combined update runs
 * both helpers inside one transaction on one connection.
 */
#include "startup/login/UserDatabase.h"

#include "common/ErrorLog.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"
#include "platform/UserMessages.h"

namespace mivora {
namespace {

using platform::ParamType;

// Prefix of every log site written here; the procedure name is joined to it, as in "DBUserMgmt."
// with "GetPassword".
const QString kModule = QStringLiteral("DBUserMgmt.");

// A statement that changes no row has not stored anything, and must not be taken for a success.
void expectOneUser(int changed, qint32 userId) {
    // The count comes from execute and is the number of rows changed. Example: userid 42 has no
    // row, so 0 arrives and DbError "There is no user with the id 42" is thrown; runLogged logs it
    // and returns false.
    if (changed < 1)
        throw platform::DbError(QStringLiteral("There is no user with the id %1").arg(userId));
}

// Binds the name as a Text parameter, so it never enters the statement text. The caller owns the
// connection and any transaction around it; an unknown id throws through expectOneUser.
void updateName(platform::Connection& connection, qint32 userId, const QString& name) {
    auto update = connection.command(QStringLiteral("Update MivoUsers set username = ? where userid = ?"));
    update.addParameter(QStringLiteral("@username"), ParamType::Text, name);
    update.addParameter(QStringLiteral("@userid"), ParamType::Integer, userId);
    expectOneUser(update.execute(), userId);
}

void updatePassword(platform::Connection& connection, qint32 userId, const QString& enciphered) {
    // No password is the empty text, which the login reads as such; a bound empty value may arrive as null.
    if (enciphered.isEmpty()) {
        expectOneUser(connection.execute(
                          QStringLiteral("Update MivoUsers set userpassword= '' where userid = ?"), {userId}),
                      userId);
        return;
    }
    // A non-empty enciphered password is bound as LongText, so it too stays out of the statement
    // text. Only the empty case above writes a literal.
    auto update = connection.command(QStringLiteral("Update MivoUsers set userpassword= ? where userid = ?"));
    update.addParameter(QStringLiteral("@userpassword"), ParamType::LongText, enciphered);
    update.addParameter(QStringLiteral("@userid"), ParamType::Integer, userId);
    expectOneUser(update.execute(), userId);
}

/// Runs `work` on a connection of the mode; a failure is logged under `procedure` and gives false.
template <typename Work>
bool runLogged(const Session& session, DbMode mode, const char* procedure, Work work) {
    // Step 1 covers opening the connection, and 2 covers the work from then on. The work gets step
    // by reference and may raise it further (the combined update sets 3 to 5), so the log shows
    // the last step reached.
    qint16 step = 1;
    try {
        platform::Connection connection(session.connectionString(mode));
        step = 2;
        work(connection, step);
        return true;
    } catch (const platform::DbError& error) {
        // A DbError logs its own number; any other exception logs number 0 with its described
        // text.
        logFailure(LogSite{kModule, procedure}, error.description(), error.number(), step);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, procedure}, describe(error), 0, step);
    }
    // Reached only after a caught failure has been logged.
    return false;
}

} // namespace

std::optional<clsMivoUsers> GetPassword(const Session& session, DbMode mode, const QString& name,
                                        platform::UserMessages* messages) {
    // Kept outside the try so that the failure message below can show it, masked.
    const QString connectionString = session.connectionString(mode);
    qint16 step = 1;
    try {
        platform::Connection connection(connectionString);
        step = 2;
        // The file database and the server spell the upper-case function differently: "ucase(" for
        // the file one, "UPPER(" otherwise. The closing parenthesis follows "username" in the
        // statement text.
        const QString upper =
            session.isFileDatabase(mode) ? QStringLiteral("ucase(") : QStringLiteral("UPPER(");
        step = 3;
        // The name is whatever was typed. As a parameter it is never part of the statement's text, so no
        // quoting rule of either engine (a backslash on a server without standard strings) can let it out.
        auto query = connection.command(
            QStringLiteral("select Userid,uname,userpassword,passwordfailures from MivoUsers  where ") +
            upper + QStringLiteral("username) = ? and itemDeleted is null"));
        // The typed name is upper-cased here and the column in SQL, so both sides compare in upper
        // case. Example: typed "jDoe" is sent as "JDOE" and matches a stored "jdoe" or "JDoe".
        query.addParameter(QStringLiteral("@username"), ParamType::Text, name.toUpper());
        auto rows = query.open();
        step = 4;
        // No live row is not a failure: no user is returned and no message is shown.
        if (rows.eof())
            return std::nullopt;
        step = 5;
        clsMivoUsers user;
        // A null failure count reads as 0.
        user.passwordfailures =
            rows.isNull(QStringLiteral("passwordfailures"))
                ? 0
                : static_cast<qint16>(rows.value(QStringLiteral("passwordfailures")).toInt());
        user.uname = rows.text(QStringLiteral("uname"));
        user.Userid = rows.value(QStringLiteral("Userid")).toInt();
        // The name as typed, not the stored column, fills the result's username.
        user.username = name;
        user.userpassword = rows.text(QStringLiteral("userpassword"));
        return user;
    } catch (const platform::DbError& error) {
        logFailure(LogSite{kModule, "GetPassword"}, error.description(), error.number(), step);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "GetPassword"}, describe(error), 0, step);
    }
    // The message is shown only after a caught failure, and only when a message sink was passed.
    if (messages)
        messages->message(QStringLiteral("There was a problem acessing the database:\n\n") +
                          platform::maskedConnectionString(connectionString));
    return std::nullopt;
}

// The row count from execute is ignored: removing no rows is not a failure. Any failure is logged
// at step 1 (connecting) or 2 (deleting).
void DBDeleteRegistry(const Session& session, DbMode mode, qint32 userId) {
    qint16 step = 1;
    try {
        platform::Connection connection(session.connectionString(mode));
        step = 2;
        auto remove = connection.command(QStringLiteral("delete from loginregister  where userid  = ?"));
        remove.addParameter(QStringLiteral("@userid"), ParamType::Integer, userId);
        remove.execute();
    } catch (const platform::DbError& error) {
        logFailure(LogSite{kModule, "DBDeleteRegistry"}, error.description(), error.number(), step);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBDeleteRegistry"}, describe(error), 0, step);
    }
}

// nowFunction gives the SQL text of the database's own time function, which is spliced into the
// insert. The new id is the highest stored id plus one. Example: max 17 gives 18; an empty
// register or a null max leaves 1.
qint32 DBInsertRegistry(const Session& session, DbMode mode, qint32 userId, const QString& address) {
    qint16 step = 1;
    try {
        const QString now = session.nowFunction(mode);
        step = 2;
        platform::Connection connection(session.connectionString(mode));
        qint32 newId = 1;
        {
            // The inner block ends the record set before the insert runs on the same connection.
            auto rows = connection.open(QStringLiteral("select max(registerid ) from loginregister "));
            if (!rows.eof() && !rows.isNull(0))
                newId = rows.value(0).toInt() + 1;
        }
        step = 3;
        auto insert = connection.command(
            QStringLiteral("Insert into loginregister  (registerid,userid ,ipaddress ,logintime) "
                           "Values (?,?,?,") +
            now + QLatin1Char(')'));
        insert.addParameter(QStringLiteral("@registerid"), ParamType::Integer, newId);
        insert.addParameter(QStringLiteral("@userid"), ParamType::Integer, userId);
        insert.addParameter(QStringLiteral("@ipaddress"), ParamType::Text, address);
        insert.execute();
        return newId;
    } catch (const platform::DbError& error) {
        logFailure(LogSite{kModule, "DBInsertRegistry"}, error.description(), error.number(), step);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBInsertRegistry"}, describe(error), 0, step);
    }
    // Every caught failure returns 0.
    return 0;
}

bool DBUpdateUserName(const Session& session, DbMode mode, qint32 userId, const QString& name) {
    // This work does not set the step, so a failure after connecting logs as step 2.
    return runLogged(session, mode, "DBUpdateUserName", [&](platform::Connection& connection, qint16&) {
        updateName(connection, userId, name);
    });
}

bool DBUpdateUserPasswordChange(const Session& session, DbMode mode, qint32 userId,
                                const QString& encipheredPassword) {
    return runLogged(session, mode, "DBUpdateUserPasswordChange",
                     [&](platform::Connection& connection, qint16&) {
                         updatePassword(connection, userId, encipheredPassword);
                     });
}

bool DBUpdateUserNameAndPassword(const Session& session, DbMode mode, qint32 userId, const QString& name,
                                 const QString& encipheredPassword) {
    return runLogged(session, mode, "DBUpdateUserNameAndPassword",
                     [&](platform::Connection& connection, qint16& step) {
                         // The transaction runs on the connection runLogged opened. The inner
                         // catch rolls back and rethrows, so runLogged still logs the error with
                         // the step reached. Example: the name is stored, then the password update
                         // finds no row; step 4 is logged and the name change is undone.
                         connection.beginTransaction();
                         try {
                             step = 3;
                             updateName(connection, userId, name);
                             step = 4;
                             updatePassword(connection, userId, encipheredPassword);
                             step = 5;
                             connection.commit();
                         } catch (const std::exception&) {
                             connection.rollback();
                             throw;
                         }
                     });
}

} // namespace mivora
