#pragma once

#include "common/Session.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora {
namespace platform {
class UserMessages;
}

/// What the "Change Password" window decides, without the window: which databases it offers, what it shows
/// for the logged-in user in the chosen one, and storing a changed name and password.
class UserManagement {
public:
    UserManagement(Session& session, platform::UserMessages& messages);

    static const QString kShared;
    static const QString kPersonal;

    /// "Shared Database" (only while the Shared database is in use) and "Personal Database".
    QStringList databases() const;
    /// Shared for "Shared Database", Personal for anything else.
    static DbMode modeOf(const QString& database);

    /// What the two boxes show after a database was chosen; both empty when the user is not there.
    struct Shown {
        QString user;
        QString password;
    };
    /// Looks the logged-in user up in the chosen database by the name the user logged in with. When the user
    /// is not there, says so and forgets any user found before.
    Shown choose(const QString& database);
    /// Save is usable only with a user found and both boxes filled.
    bool saveEnabled(const QString& user, const QString& password) const;

    /// Stores `user` as the login name and `password` enciphered with the database's passphrase, both in
    /// one change. Only when that succeeded, and only for the database the program logged in to, does the
    /// session's user record follow. A failure is logged and
    /// reported; false then.
    bool save(const QString& user, const QString& password);

private:
    Session& m_session;
    platform::UserMessages& m_messages;
    DbMode m_mode = kModePersonal;
    std::optional<clsMivoUsers> m_found;
};

} // namespace mivora
