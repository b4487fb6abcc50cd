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
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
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

    /// The program's windows as sway has them: "floating" or "tiled", with their size.
    QStringList programWindows() const {
        QByteArray tree;
        if (asUser("swaymsg", {"-r", "-t", "get_tree"}, &tree) != 0)
            return {};
        QStringList windows;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("app_id").toString() == QLatin1String("mivora-program")) {
                const QJsonObject rect = node.value("rect").toObject();
                windows << QStringLiteral("%1 %2x%3%4")
                               .arg(node.value("type").toString() == QLatin1String("floating_con")
                                        ? "floating"
                                        : "tiled")
                               .arg(rect.value("width").toInt())
                               .arg(rect.value("height").toInt())
                               .arg(node.value("focused").toBool() ? " focused" : "");
            }
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return windows;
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

    QTemporaryDir m_home;
    QString m_user, m_runtime, m_display, m_swaySocket;
    QProcess m_program;
};

} // namespace
