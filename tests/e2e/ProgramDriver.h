#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <vector>

namespace mivora::test {

/// A mapped window of the program.
struct Window {
    QString id;
    QRect rect;
    QString title;
};

/// What a `mivora` command line gave: its exit code (-1 when it did not end by itself in time), what it
/// wrote, and how long it took.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

/// The real `mivora` binary on the X display of the test run, in an installation of its own made by
/// `mivora-admin init`, driven as a person would: xdotool for keys and the pointer, screenshots with import.
class ProgramDriver {
public:
    ProgramDriver();
    ~ProgramDriver();

    /// False (with the reason) when there is no display to run on.
    static bool displayAvailable(QString* reason);

    /// The admin's password in every installation the driver makes.
    static QString password();
    /// Makes the installation, the admin with a password; fast timers keep the tests short (both "Timer
    /// Master" settings in ms).
    bool install(int mainTimerMs = 200, int loginTimerMs = 300);
    /// Puts the Shared database on a PostgreSQL server (after `install`, before `start`): the options name
    /// it, its tables exist and the user admin can log in to it. `database` must not exist yet.
    bool useSharedServer(const QString& host, int port, const QString& user, const QString& password,
                         const QString& database, int refreshMs = 1000);
    /// Turns the Shared database on as a SQLite file of the installation (after `install`, before `start`):
    /// the login then checks the admin against it.
    bool useSharedFile();
    /// Adds a knowledge item directly below the Personal knowledge root (before `start`).
    bool addPersonalItem(int key, const QString& caption, const QString& text, int parent = 5,
                         int category = 15);
    /// The clipboard as another program reads it, and putting a text there as another program does; the
    /// latter returns once a reader gets the text.
    static QString clipboardText();
    static bool setClipboardText(const QString& text);
    /// Sets a variable in the environment the program starts with (before `start`).
    void setEnvironmentVariable(const QString& name, const QString& value) {
        m_extraEnvironment.insert(name, value);
    }
    /// The installation's own folder, where the program keeps its log ("home/log/mivo.log"), the profile
    /// ("profile") and the documents folder ("documents").
    QString homePath() const { return m_home.path(); }
    /// Starts the program and waits for its login window.
    bool start();
    /// Logs in as the installation's admin by typing the password and Enter, and waits for the start-up
    /// notice. Keys typed before the login frame shows reach no box, so the typing is repeated until the
    /// notice comes. `sinceEnter`, when given, is started at the Enter that logged in.
    bool logIn(QElapsedTimer* sinceEnter = nullptr);
    /// The same with another password, tried at most `attempts` times; false when the login window stayed
    /// (a refused password keeps it, with its message) or the program ended.
    bool logInWithPassword(const QString& password, int attempts = 10, QElapsedTimer* sinceEnter = nullptr);
    /// Whether the login window is on the screen now; only until a login succeeds, as the tray icon that
    /// follows bears the same title.
    bool loginWindowShown() const;

    /// Runs xdotool with the arguments; its standard output.
    static QString xdotool(const QStringList& arguments);
    /// The program's windows that are mapped now.
    std::vector<Window> visibleWindows() const;
    /// Waits until `predicate` holds for the visible windows, at most `timeoutMs`.
    bool waitForWindows(const std::function<bool(const std::vector<Window>&)>& predicate,
                        int timeoutMs) const;
    /// Waits for the first visible window that `matches`, or the one titled `title`; none after `timeoutMs`.
    std::optional<Window> waitForWindow(const std::function<bool(const Window&)>& matches,
                                        int timeoutMs = 10000) const;
    std::optional<Window> waitForWindowTitled(const QString& title, int timeoutMs = 10000) const;
    /// Waits until no visible window is titled `title`.
    bool waitForWindowGone(const QString& title, int timeoutMs = 10000) const;
    /// The program's windows by their titles: every popup menu level is "Mivora menu" and the notice window
    /// carries the program's version text. The tray icon is "Mivora", like the login window, which is gone by
    /// the time a test looks for the icon.
    static bool isMenu(const Window& window);
    static bool isNotice(const Window& window);
    static bool isTrayIcon(const Window& window);
    /// Waits until the notice window is on the screen, or until it is not.
    bool waitForNotice(int timeoutMs = 5000) const;
    bool noticeHidden(int timeoutMs = 10000) const;
    std::optional<QRect> trayIcon() const;
    /// Opens the root menu with a right click on the tray icon. The tray host may still be packing its icons
    /// when this one arrives, so a click that lands nowhere is tried again where the icon is now.
    bool openRootMenu() const;
    /// A popup menu open now (the tests open no submenus, so the one that is open).
    std::optional<QRect> popup() const;
    /// Waits until a menu is on the screen. It takes the keyboard as it maps, so keys pressed next go to it.
    bool waitForPopup(int timeoutMs = 5000) const;
    bool waitForNoPopup(int timeoutMs = 10000) const;
    /// Waits until another program reading the clipboard gets `expected`.
    static bool clipboardBecomes(const QString& expected, int timeoutMs = 5000);
    /// Waits until the program's log gains a line holding `text` after its first `from` characters.
    bool logGains(const QString& text, qsizetype from, int timeoutMs) const;
    /// Saves a picture of the whole screen into the artifacts folder (MIVORA_ARTIFACTS) when one is set.
    static QString screenshot(const QString& name);

    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    QString personalDatabase() const;
    /// What sqlite3 prints for a statement on the Personal database file, trimmed.
    QString queryPersonal(const QString& sql) const;
    /// The Shared database's file once `useSharedFile` turned it on.
    QString sharedDatabase() const;
    QString log() const;
    qint64 pid() const { return m_process.processId(); }

    /// The environment the program starts with, for other commands that must reach the same installation.
    QProcessEnvironment environment() const;
    /// `mivora` with `arguments` (and `input` on its standard input) in this installation's environment, as a
    /// desktop shortcut runs it.
    CommandRun runMivora(const QStringList& arguments, const QByteArray& input = {}) const;

private:
    int runAdmin(const QStringList& arguments) const;

    QTemporaryDir m_home;
    QProcess m_process;
    QProcessEnvironment m_extraEnvironment;
    int m_loginTimerMs = 1000;
};

/// Waits until `condition` holds, looking again every few milliseconds, at most `timeoutMs`.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

} // namespace mivora::test

/// Skips the test without a display the driver can use, or fails it when the test command promised one.
#define MIVORA_REQUIRE_E2E_DISPLAY()                                                                         \
    do {                                                                                                     \
        QString reason;                                                                                      \
        if (!::mivora::test::ProgramDriver::displayAvailable(&reason)) {                                     \
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))                                         \
                FAIL() << reason.toStdString();                                                              \
            GTEST_SKIP() << reason.toStdString();                                                            \
        }                                                                                                    \
    } while (0)
