#pragma once

#include "common/Session.h"

#include <QString>
#include <optional>

namespace mivora {
namespace platform {
class UserMessages;
}

/// The users table and the login register of an item database. `mode` is kModeShared or kModePersonal; each
/// call opens its own connection with that mode's connection string and closes it before returning.

/// The live user whose name matches `name` without regard to case, or no user. `username` of the result is
/// `name` as typed. A database failure is logged, shown through `messages` (when given) with the connection
/// string (its password masked), and gives no user.
std::optional<clsMivoUsers> GetPassword(const Session& session, DbMode mode, const QString& name,
                                        platform::UserMessages* messages);

/// Removes every register row of the user. Failures are logged only.
void DBDeleteRegistry(const Session& session, DbMode mode, qint32 userId);

/// Adds a register row stamped with the database's own time and returns its id (the highest id + 1, or 1 in
/// an empty register). Failures are logged only and give 0.
qint32 DBInsertRegistry(const Session& session, DbMode mode, qint32 userId, const QString& address);

/// Gives the user a new login name. The name is bound as a value, so any character it holds is stored as
/// typed. False after a logged failure.
bool DBUpdateUserName(const Session& session, DbMode mode, qint32 userId, const QString& name);

/// Stores the user's enciphered password (an empty text: no password). False after a logged failure.
bool DBUpdateUserPasswordChange(const Session& session, DbMode mode, qint32 userId,
                                const QString& encipheredPassword);

/// Both of the above as one change: either both are stored or neither is. False after a logged failure.
bool DBUpdateUserNameAndPassword(const Session& session, DbMode mode, qint32 userId, const QString& name,
                                 const QString& encipheredPassword);

} // namespace mivora
