#include "startup/login/UserManagement.h"

#include "platform/UserMessages.h"
#include "startup/login/StoredPassword.h"
#include "startup/login/UserDatabase.h"

namespace mivora {

const QString UserManagement::kShared = QStringLiteral("Shared Database");
const QString UserManagement::kPersonal = QStringLiteral("Personal Database");

UserManagement::UserManagement(Session& session, platform::UserMessages& messages)
    : m_session(session), m_messages(messages) {
}

QStringList UserManagement::databases() const {
    QStringList list;
    if (m_session.options.bSharedUse)
        list << kShared;
    list << kPersonal;
    return list;
}

DbMode UserManagement::modeOf(const QString& database) {
    return database == kShared ? kModeShared : kModePersonal;
}

UserManagement::Shown UserManagement::choose(const QString& database) {
    m_mode = modeOf(database);
    // The login name is what the users table is searched by; the stored display name may differ from it or
    // belong to nobody.
    m_found = GetPassword(m_session, m_mode, m_session.user.username, &m_messages);
    if (!m_found) {
        m_messages.message(QStringLiteral("Sorry, your old password could not be retrieved."));
        return {};
    }
    // A hashed password cannot be shown: the field starts empty and a new one must be typed.
    return {m_found->username, StoredPassword::readable(m_found->userpassword, m_session.passphrase(m_mode))};
}

bool UserManagement::saveEnabled(const QString& user, const QString& password) const {
    return m_found.has_value() && !user.isEmpty() && !password.isEmpty();
}

bool UserManagement::save(const QString& user, const QString& password) {
    if (!m_found)
        return false;
    const QString enciphered =
        StoredPassword::make(password, m_session.passphrase(m_mode), m_session.modernEncryption(m_mode));

    if (!DBUpdateUserNameAndPassword(m_session, m_mode, m_found->Userid, user, enciphered)) {
        m_messages.message(
            QStringLiteral("The new name and password could not be stored; nothing was changed."));
        return false;
    }
    // The user record is the one of the database the program logged in to, its password enciphered with
    // that database's passphrase; it follows only a change there, and only once the change is stored.
    if (m_mode == m_session.dbModeInUse) {
        m_session.user.username = user;
        m_session.user.userpassword = enciphered;
    }
    m_found->username = user;
    m_found->userpassword = enciphered;
    return true;
}

} // namespace mivora
