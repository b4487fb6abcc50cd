#pragma once
// The fixture of the end-to-end tests on the test command's headless sway: the real program, run as the
// compositor's own unprivileged user (the program, its settings and its data folder belong to that user, as
// on a desktop), with the helpers to ask sway what it shows and to keep pictures of it.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

class OnSway : public testing::Test {
protected:
    void SetUp() override {
        m_user = qEnvironmentVariable("MIVORA_WAYLAND_USER");
        m_runtime = qEnvironmentVariable("MIVORA_WAYLAND_RUNTIME");
        m_display = qEnvironmentVariable("MIVORA_WAYLAND_DISPLAY");
        m_swaySocket = qEnvironmentVariable("MIVORA_SWAYSOCK");
        if (m_user.isEmpty() || m_runtime.isEmpty() || m_display.isEmpty() || m_swaySocket.isEmpty()) {
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_WAYLAND"))
                FAIL() << "MIVORA_REQUIRE_WAYLAND is set but no compositor was started";
            GTEST_SKIP() << "no Wayland compositor (tools/test.sh starts a headless sway)";
        }
        ASSERT_TRUE(m_home.isValid());
        const QString bin = QFileInfo(QStringLiteral(MIVORA_BINARY)).absolutePath();
        QDir(m_home.path()).mkpath("program");
        QDir(m_home.path()).mkpath("profile");
        QDir(m_home.path()).mkpath("config/Mivora");
        QDir(m_home.path()).mkpath("runtime");
        for (const char* file : {"mivora", "mivora-program", "mivora-admin"})
            ASSERT_TRUE(QFile::copy(bin + '/' + file, m_home.path() + "/program/" + file)) << file;
        ASSERT_EQ(run("cp", {"-r", bin + "/images", bin + "/icons", m_home.path() + "/program/"}), 0);
        QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
        // A fast login clock: the timeout comes after thirty ticks.
        settings.setValue("Win32./Timer Master", "100");
        settings.sync();
        ASSERT_EQ(run("chmod", {"-R", "u+rwX,go-rwx", m_home.path()}), 0);
        ASSERT_EQ(run("chown", {"-R", m_user + ':', m_home.path()}), 0);
        ASSERT_EQ(asUser(m_home.path() + "/program/mivora-admin", {"init"}), 0);
    }

    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(10000))
                m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    static int run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) ? process.exitCode() : -1;
    }

    QStringList userCommand(const QString& program, const QStringList& arguments) const {
        return QStringList{"-u",
                           m_user,
                           "--",
                           "env",
                           "HOME=" + m_home.path(),
                           "USERPROFILE=" + m_home.path() + "/profile",
                           "XDG_CONFIG_HOME=" + m_home.path() + "/config",
                           "XDG_RUNTIME_DIR=" + m_home.path() + "/runtime",
                           "MIVORA_HOME=" + m_home.path() + "/program",
                           "WAYLAND_DISPLAY=" + m_runtime + '/' + m_display,
                           "SWAYSOCK=" + m_swaySocket,
                           "LANG=C.UTF-8",
                           program} +
               arguments;
    }

    int asUser(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess process;
        process.start("runuser", userCommand(program, arguments));
        const bool done = process.waitForFinished(30000);
        if (output)
            *output = process.readAllStandardOutput();
        return done ? process.exitCode() : -1;
    }

    void startProgram() {
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start("runuser", userCommand(m_home.path() + "/program/mivora", {}));
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    /// A window of the program as sway has it.
    struct SwayWindow {
        QString title;
        QRect rect; ///< in output coordinates
        bool floating = false;
        bool focused = false;
    };

    /// Every window of the program in sway's tree, tiled and floating.
    QList<SwayWindow> swayWindows() const {
        QByteArray tree;
        if (asUser("swaymsg", {"-r", "-t", "get_tree"}, &tree) != 0)
            return {};
        QList<SwayWindow> windows;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("app_id").toString() == QLatin1String("mivora-program")) {
                const QJsonObject rect = node.value("rect").toObject();
                windows << SwayWindow{node.value("name").toString(),
                                      QRect(rect.value("x").toInt(), rect.value("y").toInt(),
                                            rect.value("width").toInt(), rect.value("height").toInt()),
                                      node.value("type").toString() == QLatin1String("floating_con"),
                                      node.value("focused").toBool()};
            }
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return windows;
    }

    /// The program's windows as sway has them: "floating" or "tiled", with their size.
    QStringList programWindows() const {
        QStringList windows;
        for (const SwayWindow& window : swayWindows())
            windows << QStringLiteral("%1 %2x%3%4")
                           .arg(window.floating ? "floating" : "tiled")
                           .arg(window.rect.width())
                           .arg(window.rect.height())
                           .arg(window.focused ? " focused" : "");
        return windows;
    }

    /// Starts one virtual keyboard that presses `before`, waits `pauseMs` and presses `after` (wtype's
    /// words). Keys for a menu must come from a keyboard that was there before the menu opened, as a person's
    /// is: a keyboard that appears takes the focus from the focused window for a moment, and a menu that
    /// loses the focus closes.
    bool startKeyboard(QProcess& keyboard, const QStringList& before, int pauseMs,
                       const QStringList& after) const {
        keyboard.start("runuser",
                       userCommand("wtype", before + QStringList{"-s", QString::number(pauseMs)} + after));
        return keyboard.waitForStarted(5000);
    }

    /// The program's windows with this title, as sway has them.
    QList<SwayWindow> windowsTitled(const QString& title) const {
        QList<SwayWindow> windows = swayWindows();
        windows.removeIf([&](const SwayWindow& window) { return window.title != title; });
        return windows;
    }

    /// Waits until the program says a menu of its own is open: it refuses other functions meanwhile (a menu
    /// opened as a popup of another of its windows is not in sway's tree).
    bool menuOpens(QString* reply = nullptr) const {
        QString said;
        const bool open = waitUntil(
            [&] {
                said = mivora({"run", "Undo"});
                return said.contains("A Mivora menu is open");
            },
            10000);
        if (reply)
            *reply = said;
        return open;
    }

    /// Closes the open menu with Escape and waits until the program takes functions again.
    bool closeMenu() const {
        return asUser("wtype", {"-k", "Escape"}) == 0 &&
               waitUntil(
                   [&] {
                       return mivora({"run", "NoSuchFunction"}).contains("Unknown function");
                   },
                   10000);
    }

    QString artifact(const QString& name) const {
        const QString folder = qEnvironmentVariable("MIVORA_ARTIFACTS", QDir::tempPath());
        QDir().mkpath(folder);
        return folder + '/' + name;
    }

    QByteArray screen() const {
        QByteArray png;
        asUser("grim", {"-"}, &png);
        return png;
    }

    void keep(const QString& name, const QByteArray& png) const {
        QFile file(artifact(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
    }

    /// Starts the program and logs in by keyboard. Without a portal the start-up then says in a message box
    /// that no key could be taken; Return answers it too. Logged in once the command socket answers a
    /// request instead of saying it is not ready.
    void logIn(const QString& sessionBus = {}) {
        // The login's usual clock: these tests are about what comes after it.
        {
            QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
            settings.setValue("Win32./Timer Master", "1000");
        }
        ASSERT_EQ(run("chown", {"-R", m_user + ':', m_home.path() + "/config"}), 0);
        QStringList command = userCommand(m_home.path() + "/program/mivora", {});
        if (!sessionBus.isEmpty())
            command.insert(command.indexOf("env") + 1, "DBUS_SESSION_BUS_ADDRESS=" + sessionBus);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start("runuser", command);
        ASSERT_TRUE(m_program.waitForStarted(10000));
        QString reply;
        ASSERT_TRUE(waitUntil(
            [&] {
                reply = mivora({"run", "NoSuchFunction"});
                if (reply.contains("Unknown function"))
                    return true;
                const QStringList windows = programWindows();
                if (windows.size() == 1 && windows[0].endsWith(" focused"))
                    asUser("wtype", {"-k", "Return"});
                return false;
            },
            30000))
            << reply.toStdString() << programWindows().join(", ").toStdString();
    }

    /// What `mivora ARGUMENTS` printed on both channels, as the program's user.
    QString mivora(const QStringList& arguments, int* status = nullptr) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("runuser", userCommand(m_home.path() + "/program/mivora", arguments));
        // `mivora item` reads a template's rows from its standard input until it ends.
        process.closeWriteChannel();
        const bool done = process.waitForFinished(30000);
        if (status)
            *status = done ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    /// Whether sway shows a window of the program with this title and gives it the keyboard.
    bool focusedWindowTitled(const QString& title) const {
        const QList<SwayWindow> windows = windowsTitled(title);
        return std::any_of(windows.begin(), windows.end(),
                           [](const SwayWindow& window) { return window.focused; });
    }

    QTemporaryDir m_home;
    QString m_user, m_runtime, m_display, m_swaySocket;
    QProcess m_program;
};

} // namespace
