#include "startup/login/StartUpLogin.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/UserMessages.h"
#include "platform/host/HostAddress.h"
#include "startup/login/StoredPassword.h"
#include "startup/login/UserDatabase.h"

namespace mivora {
namespace {

const QString kApplication = QStringLiteral("Mivora");
constexpr int kTickShowingTheFrame = 2;
constexpr int kTickAfterTyping = 3;
constexpr int kLastTick = 30;

} // namespace

StartUpLogin::StartUpLogin(Session& session, platform::UserMessages& messages)
    : m_session(session), m_messages(messages) {
}

QString StartUpLogin::storedLoginName() {
    return platform::SettingsStore::read(kApplication, QStringLiteral("Login"), QStringLiteral("LoginName"),
                                         QStringLiteral("admin"));
}

int StartUpLogin::tickInterval() {
    return platform::SettingsStore::readInt(kApplication, QStringLiteral("Win32."),
                                            QStringLiteral("Timer Master"), 1000);
}

QString StartUpLogin::load() {
    m_ticks = 0;
    m_session.options = clsOptionsRead();
    m_notice.clear();
    if (m_session.options.init(&m_messages) == clsOptionsRead::InitResult::MustExit)
        return {};
    if (const QString& refusal = m_session.options.sharedRefusal(); !refusal.isEmpty()) {
        // Running on the Personal database alone is still useful, but never without saying so: the user
        // would otherwise miss the team's items and the administrator would never hear of a full server.
        logFailure(LogSite{QStringLiteral("Win32."), QStringLiteral("verifyconnectionsauto")},
                   QStringLiteral("The Shared database could not be reached: ") + refusal);
        m_notice = QStringLiteral("Shared database not reached: ") + refusal;
    }
    if (m_session.options.bSharedUse)
        return QStringLiteral("Login credentials (Shared)");
    if (m_session.options.verifypersonalconnection())
        return QStringLiteral("Login credentials (Personal)");

    const QString lineBreak = QStringLiteral("\n");
    QString text = QStringLiteral("Neither the Shared or the Personal databases can be opened.  ") +
                   lineBreak + lineBreak +
                   QStringLiteral("Please ensure that the options.dat file is located at [") +
                   platform::Paths::profileFolder() + QStringLiteral("/My Documents/mivora/options.dat") +
                   QStringLiteral("] and in working order.") + lineBreak +
                   QStringLiteral("Also ensure that the databases are located at [") +
                   m_session.options.sPersonalDataSource + QStringLiteral("]");
    // A bad line stops the reading before any database is named, and the brackets above stay empty: the
    // line is what the user has to mend.
    if (const auto& bad = m_session.options.badLine())
        text +=
            lineBreak + lineBreak + QStringLiteral("options.dat could not be read past ") + bad->describe();
    m_messages.message(text);
    return {};
}

StartUpLogin::Tick StartUpLogin::tick() {
    ++m_ticks;
    if (m_ticks > kLastTick)
        return Tick::Exit; // nobody logged in: the program does not linger at its login
    if (m_ticks == kTickShowingTheFrame)
        return Tick::ShowFrame;
    return Tick::KeepTicking;
}

void StartUpLogin::textEdited() {
    m_ticks = kTickAfterTyping;
}

QString StartUpLogin::trimBlanks(const QString& text) {
    return StoredPassword::trimBlanks(text);
}

StartUpLogin::Attempt StartUpLogin::login(const QString& name, const QString& password) {
    m_session.encryption = clsEncryption();
    const DbMode mode = m_session.options.bSharedUse ? kModeShared : kModePersonal;
    std::optional<clsMivoUsers> user = GetPassword(m_session, mode, name, &m_messages);
    m_session.encryption.Password = m_session.passphrase(mode);
    if (!user)
        return {Attempt::Result::UserNotFound, QStringLiteral("User Not Found. Also check settings.")};
    if (!StoredPassword::matches(user->userpassword, password, m_session.passphrase(mode)))
        return {Attempt::Result::WrongPassword, QStringLiteral("Invalid Password. Also check passphrase.")};

    // The only moment the password is known: the old form becomes the hash now, or at a later login if
    // the database refuses (logged).
    const bool hashed = m_session.modernEncryption(mode);
    if (StoredPassword::outdated(user->userpassword, hashed)) {
        const QString hash = StoredPassword::make(password, m_session.passphrase(mode), true);
        if (DBUpdateUserPasswordChange(m_session, mode, user->Userid, hash))
            user->userpassword = hash;
    }
    platform::SettingsStore::write(kApplication, QStringLiteral("Login"), QStringLiteral("LoginName"), name);
    DBDeleteRegistry(m_session, mode, user->Userid);
    DBInsertRegistry(m_session, mode, user->Userid, platform::GetIPAddress(&HandleError));
    m_session.dbModeInUse = mode;
    m_session.user = *user;
    return {Attempt::Result::LoggedIn, {}};
}

} // namespace mivora
