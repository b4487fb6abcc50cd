/*
 * Drives the real program from a throwaway installation under a temporary folder, with xdotool,
 * xclip, sqlite3 and the admin tool as helpers. The constructor lays out the folders, and
 * `environment()` points the program and each helper process at them. `install`, then optionally
 * `useSharedServer`, `useSharedFile` or `addPersonalItem`, prepare settings and databases before
 * `start` launches the program and `logIn` types the password. Window queries go through
 * `visibleWindows`, which lists the visible windows of the started process's id and reads each
 * one's geometry and name. Every wait polls through `waitUntil`, and `install` records the login
 * timer that the login loop later sizes its attempts by.
 */
#include "ProgramDriver.h"

#include "WindowSearch.h"
#include "common/Version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <algorithm>

namespace mivora::test {
namespace {

// The admin's password in every installation the tests make; the login types it.
const QString kPassword = QStringLiteral("S3cret word");

// How often a wait looks again: often enough that a benchmark's figures stay near the truth, seldom enough
// that the looking (a few xdotool runs) does not keep the machine busy.
constexpr unsigned long kPollMs = 20;

} // namespace

// Looks before checking the clock, so the condition runs at least once even with a timeout of 0,
// and a condition that already holds returns without sleeping. With 100 ms and a condition that
// stays false, it looks at about 0, 20, 40, 60, 80 and 100 ms, then returns false. The time each
// condition takes adds to the wait.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(kPollMs);
    }
}

QString ProgramDriver::password() {
    return kPassword;
}

ProgramDriver::ProgramDriver() {
    // Every folder that `environment()` names, plus the log and documents folders, lives under
    // `m_home`, which is removed with the object.
    for (const char* folder : {"profile", "config", "runtime", "home/log", "documents"})
        QDir().mkpath(m_home.path() + "/" + folder);
    // The program's documents folder is the installation's own, never the real home's.
    QFile dirs(m_home.path() + "/config/user-dirs.dirs");
    // A failed open is ignored, and the constructor carries on without the file.
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + m_home.path().toUtf8() + "/documents\"\n");
    // The XDG base directory rules expect the runtime directory to be owned by the user with mode
    // 0700.
    QFile::setPermissions(m_home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramDriver::~ProgramDriver() {
    // Kills the program rather than leaving it running past the test, and waits up to 5 s for it
    // to go.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// `reason` must not be null; it is only written when false is returned.
bool ProgramDriver::displayAvailable(QString* reason) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *reason = "no DISPLAY";
        return false;
    }
    QProcess probe;
    probe.start("xdotool", {"getmouselocation"});
    // A missing xdotool fails to start, so `waitForFinished` returns false and lands in the same
    // branch as an unreachable display.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        *reason = "xdotool cannot reach the display";
        return false;
    }
    return true;
}

QProcessEnvironment ProgramDriver::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("USERPROFILE", m_home.path() + "/profile");
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", m_home.path() + "/runtime");
    env.insert("MIVORA_HOME", m_home.path() + "/home");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Inserted last, so variables set with `setEnvironmentVariable` override both the system ones
    // and the fixed ones above.
    for (const QString& name : m_extraEnvironment.keys())
        env.insert(name, m_extraEnvironment.value(name));
    return env;
}

bool ProgramDriver::install(int mainTimerMs, int loginTimerMs) {
    QProcess admin;
    admin.setProcessEnvironment(environment());
    admin.start(MIVORA_ADMIN_BINARY, {"init"});
    // `init` must succeed before the password can be set. Either failure returns before any
    // settings are written.
    if (!admin.waitForFinished(60000) || admin.exitCode() != 0)
        return false;
    if (runAdmin({"user", "set-password", "admin", kPassword}) != 0)
        return false;
    QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
    settings.setValue("frmMainForm./Timer Master", QString::number(mainTimerMs));
    settings.setValue("Win32./Timer Master", QString::number(loginTimerMs));
    // Recorded even when the settings fail to save, because `logInWithPassword` sizes its attempts
    // by it.
    m_loginTimerMs = loginTimerMs;
    settings.sync();
    return settings.status() == QSettings::NoError;
}

int ProgramDriver::runAdmin(const QStringList& arguments) const {
    QProcess admin;
    admin.setProcessEnvironment(environment());
    admin.start(MIVORA_ADMIN_BINARY, arguments);
    // Returns -1 when the command has not finished within 60 s.
    return admin.waitForFinished(60000) ? admin.exitCode() : -1;
}

bool ProgramDriver::useSharedServer(const QString& host, int port, const QString& user,
                                    const QString& password, const QString& database, int refreshMs) {
    QFile options(m_home.path() + "/profile/My Documents/mivora/options.dat");
    // Opens in append mode, so a missing options file is created rather than reported.
    if (!options.open(QIODevice::Append))
        return false;
    // Later lines win over the defaults written by init.
    options.write(("SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=PGSQL\nSHAREDPROVIDER=PostgreSQL\nSHAREDDATASOURCE=" +
                   host + ":" + QString::number(port) + "\nSHAREDDATABASE=" + database +
                   "\nSHAREDUSERID=" + user + "\nSHAREDPASSWORD=" + password + "\n")
                      .toUtf8());
    // Closed so the appended lines are flushed before the admin commands below run.
    options.close();
    QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
    settings.setValue("frmMainForm./Timer Online User Check", QString::number(refreshMs));
    settings.sync();
    // `&&` keeps the shared user from being added when creating the database failed.
    return runAdmin({"create-database", "shared"}) == 0 &&
           runAdmin({"user", "add", "admin", "--shared", "--password", kPassword}) == 0;
}

bool ProgramDriver::useSharedFile() {
    QFile options(m_home.path() + "/profile/My Documents/mivora/options.dat");
    if (!options.open(QIODevice::Append))
        return false;
    // init wrote the file technology for the Shared database already; only the switch is off.
    options.write("SHAREDUSE=YES\n");
    options.close();
    return runAdmin({"create-database", "shared"}) == 0 &&
           runAdmin({"user", "add", "admin", "--shared", "--password", kPassword}) == 0;
}

bool ProgramDriver::addPersonalItem(int key, const QString& caption, const QString& text, int parent,
                                    int category) {
    // Concatenated, not arg()-formatted: a template's text holds placeholders like %1 of its own.
    const QString k = QString::number(key);
    // Caption and text sit unescaped between single quotes, so they must hold no single quote. The
    // same key goes into `lclipkey` and `lmemokey`, tying the memo to its item; key 42 gives both
    // columns 42.
    const QString sql =
        "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
        "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) values (" +
        k + ",0," + QString::number(parent) + ",'" + caption + "',1," + QString::number(category) +
        ",datetime('now'),datetime('now'),1,'e2e','e2e',0); "
        "insert into ClipboardMemo (lmemokey,musertext,versionnumber) values (" +
        k + ",'" + text + "',1);";
    // `execute` gives -2 or -1 when sqlite3 cannot start or crashes, so only a clean exit 0 counts
    // as success.
    return QProcess::execute("sqlite3", {personalDatabase(), sql}) == 0;
}

bool ProgramDriver::start() {
    m_process.setProcessEnvironment(environment());
    // The program's error output goes to the test's own; its standard output stays in the process
    // buffer.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(MIVORA_BINARY, {});
    if (!m_process.waitForStarted(10000))
        return false;
    // Any visible window of the new process counts; nothing here checks its title.
    return waitForWindows([](const auto& windows) { return !windows.empty(); }, 15000);
}

bool ProgramDriver::logIn(QElapsedTimer* sinceEnter) {
    return logInWithPassword(kPassword, 10, sinceEnter);
}

bool ProgramDriver::loginWindowShown() const {
    const std::vector<Window> windows = visibleWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const Window& w) { return w.title == QLatin1String("Mivora"); });
}

bool ProgramDriver::logInWithPassword(const QString& password, int attempts, QElapsedTimer* sinceEnter) {
    // The login frame shows on the second tick of the login timer, with the focus in the password box; keys
    // typed before reach no box and a password cut short is refused (the box is emptied), so the typing is
    // repeated until the login window goes. The notice follows once the items are loaded, which may take a
    // while.
    auto isLoginWindow = [](const Window& w) { return w.title == QLatin1String("Mivora"); };
    QElapsedTimer enter;
    // The wait for each attempt is at least 1.5 s. With a 300 ms login timer it is max(1500, 600)
    // = 1500 ms; with the default 1000 ms, when `install` was not called, it is 2000 ms.
    const int attemptMs = std::max(1500, 2 * m_loginTimerMs);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        xdotool({"type", "--delay", "20", password});
        // Started just before Return is sent, so `sinceEnter` measures from that key press.
        enter.start();
        xdotool({"key", "--clearmodifiers", "Return"});
        // The notice counts as success on its own, because the tray icon that follows a login
        // carries the login window's title and would keep `none_of` false.
        const bool loginGone = waitForWindows(
            [&](const std::vector<Window>& windows) {
                return std::any_of(windows.begin(), windows.end(), &ProgramDriver::isNotice) ||
                       std::none_of(windows.begin(), windows.end(), isLoginWindow);
            },
            attemptMs);
        if (loginGone) {
            // The login window may go without a notice following, for example when the program
            // ends; that gives false after up to 60 s.
            if (!waitForNotice(60000))
                return false;
            if (sinceEnter)
                *sinceEnter = enter;
            return true;
        }
        // Stops early rather than typing into a program that has exited.
        if (m_process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

QString ProgramDriver::clipboardText() {
    QProcess p;
    p.start("xclip", {"-o", "-selection", "clipboard"});
    p.waitForFinished(10000);
    // Empty when xclip fails or does not finish within 10 s.
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool ProgramDriver::setClipboardText(const QString& text) {
    QProcess p;
    p.start("xclip", {"-i", "-selection", "clipboard"});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    // The foreground xclip ends here, even though its background half is still serving the
    // clipboard.
    p.waitForFinished(10000);
    // xclip owns the clipboard only once its server half runs in the background.
    return clipboardBecomes(text);
}

QString ProgramDriver::xdotool(const QStringList& arguments) {
    QProcess p;
    p.start("xdotool", arguments);
    p.waitForFinished(10000);
    // The output keeps xdotool's trailing newline; callers such as `visibleWindows` remove it.
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<Window> ProgramDriver::visibleWindows() const {
    std::vector<Window> result;
    // The process id is 0 before `start`.
    const QStringList ids = searchWindows({"--onlyvisible", "--pid", QString::number(m_process.processId())});
    static const QRegularExpression position("Position: (-?\\d+),(-?\\d+)");
    static const QRegularExpression size("Geometry: (\\d+)x(\\d+)");
    for (const QString& id : ids) {
        const QString geometry = xdotool({"getwindowgeometry", id});
        const auto p = position.match(geometry);
        const auto s = size.match(geometry);
        // A window whose geometry cannot be parsed is left out. The position may be negative, for
        // example for a window partly off the screen.
        if (p.hasMatch() && s.hasMatch())
            result.push_back({id,
                              QRect(p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(),
                                    s.captured(2).toInt()),
                              xdotool({"getwindowname", id}).chopped(1)});
    }
    return result;
}

bool ProgramDriver::waitForWindows(const std::function<bool(const std::vector<Window>&)>& predicate,
                                   int timeoutMs) const {
    // Each look runs one search plus two xdotool calls per window, which is why `kPollMs` is kept
    // moderate.
    return waitUntil([&] { return predicate(visibleWindows()); }, timeoutMs);
}

std::optional<Window> ProgramDriver::waitForWindow(const std::function<bool(const Window&)>& matches,
                                                   int timeoutMs) const {
    std::optional<Window> found;
    waitForWindows(
        [&](const std::vector<Window>& windows) {
            // `found` is set only from the look that matched, so it holds the first match in that
            // look's order.
            const auto it = std::find_if(windows.begin(), windows.end(), matches);
            if (it != windows.end())
                found = *it;
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::optional<Window> ProgramDriver::waitForWindowTitled(const QString& title, int timeoutMs) const {
    return waitForWindow([&](const Window& w) { return w.title == title; }, timeoutMs);
}

bool ProgramDriver::waitForWindowGone(const QString& title, int timeoutMs) const {
    // Also true when the program has no visible window at all.
    return waitForWindows(
        [&](const std::vector<Window>& windows) {
            return std::none_of(windows.begin(), windows.end(),
                                [&](const Window& w) { return w.title == title; });
        },
        timeoutMs);
}

QString ProgramDriver::queryPersonal(const QString& sql) const {
    QProcess sqlite;
    sqlite.start("sqlite3", {personalDatabase(), sql});
    // The output is trimmed, so a single value compares directly; it is empty on error or when
    // sqlite3 has not finished within 5 s.
    sqlite.waitForFinished(5000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QString ProgramDriver::screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("MIVORA_ARTIFACTS");
    // Without an artifacts folder nothing is captured and the returned path is empty.
    if (folder.isEmpty())
        return {};
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    // The path is returned even when `import` failed to write the file.
    QProcess::execute("import", {"-window", "root", path});
    return path;
}

bool ProgramDriver::isMenu(const Window& window) {
    return window.title == QLatin1String("Mivora menu");
}

bool ProgramDriver::isNotice(const Window& window) {
    return window.title == VersionText();
}

bool ProgramDriver::isTrayIcon(const Window& window) {
    return window.title == QLatin1String("Mivora");
}

bool ProgramDriver::waitForNotice(int timeoutMs) const {
    return waitForWindows(
        [](const std::vector<Window>& windows) {
            return std::any_of(windows.begin(), windows.end(), &ProgramDriver::isNotice);
        },
        timeoutMs);
}

bool ProgramDriver::noticeHidden(int timeoutMs) const {
    return waitForWindows(
        [](const std::vector<Window>& windows) {
            return std::none_of(windows.begin(), windows.end(), &ProgramDriver::isNotice);
        },
        timeoutMs);
}

std::optional<QRect> ProgramDriver::trayIcon() const {
    // The first match in the listed order, with no position preference.
    for (const Window& w : visibleWindows())
        if (isTrayIcon(w))
            return w.rect;
    return std::nullopt;
}

std::optional<QRect> ProgramDriver::popup() const {
    for (const Window& w : visibleWindows())
        if (isMenu(w))
            return w.rect;
    return std::nullopt;
}

bool ProgramDriver::waitForPopup(int timeoutMs) const {
    // The window list passed in is ignored, because `popup()` takes its own look, so each poll
    // lists the windows twice.
    return waitForWindows([&](const auto&) { return popup().has_value(); }, timeoutMs);
}

bool ProgramDriver::waitForNoPopup(int timeoutMs) const {
    // Gone means gone on two looks in a row: one empty look may be a walk of the window tree that failed.
    int absent = 0;
    return waitForWindows(
        [&](const auto&) { return popup().has_value() ? (absent = 0, false) : ++absent == 2; }, timeoutMs);
}

bool ProgramDriver::clipboardBecomes(const QString& expected, int timeoutMs) {
    return waitUntil([&] { return clipboardText() == expected; }, timeoutMs);
}

bool ProgramDriver::logGains(const QString& text, qsizetype from, int timeoutMs) const {
    // `from` counts decoded characters, so a test takes `log().size()` before acting; the whole
    // file is read again on every look.
    return waitUntil([&] { return log().mid(from).contains(text); }, timeoutMs);
}

bool ProgramDriver::waitForExit(int timeoutMs) {
    return m_process.waitForFinished(timeoutMs);
}

QString ProgramDriver::personalDatabase() const {
    return m_home.path() + "/profile/My Documents/mivora/database/Personal.mdb";
}

QString ProgramDriver::sharedDatabase() const {
    return m_home.path() + "/profile/My Documents/mivora/database/TeamShare.mdb";
}

QString ProgramDriver::log() const {
    QFile file(m_home.path() + "/home/log/mivo.log");
    // Empty while the log file does not exist yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProgramDriver::openRootMenu() const {
    if (!waitUntil([&] { return trayIcon().has_value(); }, 10000))
        return false;
    // Each of the five attempts re-reads the icon's position and waits 2 s for a menu. An attempt
    // in which the icon has vanished still counts, but clicks nothing.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (const auto icon = trayIcon()) {
            xdotool({"mousemove", QString::number(icon->center().x()), QString::number(icon->center().y()),
                     "click", "3"});
            if (waitForPopup(2000))
                return true;
        }
    }
    return false;
}

CommandRun ProgramDriver::runMivora(const QStringList& arguments, const QByteArray& input) const {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(MIVORA_BINARY, arguments);
    // The write channel is closed right after, so a program reading standard input sees the end of
    // input; empty `input` gives an immediate end.
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(20000);
    // -1 on timeout or crash. When the command does not finish in time, the `QProcess` destructor
    // kills it as `process` goes out of scope. The time covers start-up through the wait.
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()), timer.elapsed()};
}

} // namespace mivora::test
