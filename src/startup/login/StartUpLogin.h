#pragma once

#include <QString>

namespace mivora {

struct Session;
namespace platform {
class UserMessages;
}

/// What the login window decides, without the window: reading the options and choosing the database, the
/// window's clock, and checking a login against the users table. The window shows what this class answers
/// and never decides anything itself, so every rule here is tested without a screen.
class StartUpLogin {
public:
    StartUpLogin(Session& session, platform::UserMessages& messages);

    /// The login name offered at start: the one stored after the last successful login, else "admin".
    static QString storedLoginName();
    /// The clock's tick interval in ms (settings "Win32." / "Timer Master", default 1000).
    static int tickInterval();

    /// Reads the options and picks the database to log in to. Returns the caption of the login frame, or an
    /// empty text when the program must end (a missing options file, or no database that opens; the message
    /// has then been shown).
    QString load();
    /// What the window shows under the login boxes after `load`: why the Shared database asked for could not
    /// be reached (the server's own words), else nothing. The program then runs on the Personal database.
    const QString& notice() const { return m_notice; }

    /// What one tick of the clock asks the window to do.
    enum class Tick { KeepTicking, ShowFrame, Exit };
    Tick tick();
    /// Typing into either box keeps the window alive: the 30-tick limit counts again from 3, and the frame,
    /// already shown, is not shown again by the clock.
    void textEdited();
    /// The Login button is usable only with a login name.
    static bool loginEnabled(const QString& loginName) { return !loginName.isEmpty(); }

    /// The outcome of a login attempt.
    struct Attempt {
        enum class Result {
            UserNotFound,  ///< show `status`
            WrongPassword, ///< show `status`, clear the password box and put the focus there
            LoggedIn,      ///< hand over to the main window and close
        };
        Result result;
        QString status;
    };
    /// Checks the typed name and password against the users table of the database in use. On success the
    /// session holds the user and the database mode, the login name is stored for the next start, and the
    /// user's login-register rows are replaced by one for this login.
    Attempt login(const QString& name, const QString& password);

    /// A password as it is compared: without surrounding blanks (the space character only).
    static QString trimBlanks(const QString& text);

private:
    Session& m_session;
    platform::UserMessages& m_messages;
    int m_ticks = 0;
    QString m_notice;
};

} // namespace mivora
