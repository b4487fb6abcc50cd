/*
 * Tests the keyring wrapper against a private Secret Service, both directly and through the admin
 * command. PrivateKeyring starts its own session bus and keyring daemon, and points
 * DBUS_SESSION_BUS_ADDRESS at that bus while it lives. On destruction it kills both daemons and
 * restores the old address. The first test stores, looks up and forgets passphrases directly. The
 * second points the address at a path where no bus listens and expects each call to throw. The
 * third stores a passphrase with the admin binary, reads it back through the options reader, and
 * then forgets it.
 */
#include "TestSupport.h"
#include "common/clsOptionsRead.h"
#include "platform/crypto/Keyring.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace mivora;
using platform::crypto::Keyring;

namespace {

/// A Secret Service of the test's own: a session bus and a keyring daemon on it, with an unlocked login
/// keyring in a scratch home, so the user's own keyring is never touched. Stopped by process id.
class PrivateKeyring {
public:
    PrivateKeyring() {
        m_saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QProcess bus;
        // With --fork the call returns once the bus is up, and both --print options write to
        // stdout, giving two lines: the address first, then the pid.
        bus.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        // Any early return leaves m_ready false, and the destructor kills only the pids recorded
        // so far.
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0)
            return;
        const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
        if (lines.size() != 2)
            return;
        m_busPid = lines[1].trimmed().toLongLong();
        // The new address is set in this process, so Keyring calls here reach the private bus, and
        // so do children started later, which inherit the environment, including
        // systemEnvironment() just below.
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].trimmed());
        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The home, data and runtime folders all sit inside the temporary folder, so the daemon's
        // keyring files vanish with m_home.
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_DATA_HOME", m_home.path() + "/data");
        environment.insert("XDG_RUNTIME_DIR", m_home.path());
        daemon.setProcessEnvironment(environment);
        daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--daemonize"});
        // --unlock reads the password from stdin, so closing the write channel ends the input and
        // lets the daemon go on.
        daemon.write("unlock");
        daemon.closeWriteChannel();
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
            return;
        // The daemon's own process is found by the name it serves on the bus, which it takes a moment after
        // it has forked.
        QElapsedTimer waited;
        waited.start();
        // This polls for up to 10 seconds, with a 100 ms pause after each failed dbus-send.
        while (m_keyringPid <= 0 && waited.elapsed() < 10000) {
            QProcess owner;
            owner.start("dbus-send",
                        {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.GetConnectionUnixProcessID",
                         "string:org.freedesktop.secrets"});
            if (owner.waitForFinished(10000) && owner.exitCode() == 0) {
                const QByteArray reply = owner.readAllStandardOutput().trimmed();
                // The last space-separated word of the reply is taken as the pid; if it does not
                // parse, toLongLong gives 0 and the loop asks again.
                m_keyringPid = reply.mid(reply.lastIndexOf(' ') + 1).toLongLong();
            } else {
                QThread::msleep(100);
            }
        }
        m_ready = m_keyringPid > 0;
    }
    // The keyring daemon is killed before the bus it serves, and the address is restored last so
    // that later tests see the user's bus again.
    ~PrivateKeyring() {
        for (qint64 pid : {m_keyringPid, m_busPid})
            if (pid > 0)
                QProcess::execute("kill", {QString::number(pid)});
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_saved);
    }
    bool ready() const { return m_ready; }

private:
    // The scratch home is removed after the destructor body has already killed the daemons.
    QTemporaryDir m_home;
    QByteArray m_saved;
    qint64 m_busPid = 0;
    qint64 m_keyringPid = 0;
    bool m_ready = false;
};

struct AdminRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The binary inherits this process's environment, and with it the private bus. Input is written
// and stdin is closed, so a passphrase prompt sees the text followed by end of input. A crash
// reports -1.
AdminRun runAdmin(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(MIVORA_ADMIN_BINARY), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(Keyring, StoresLooksUpAndForgetsAPassphraseOnAPrivateSecretService) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "dbus-daemon and gnome-keyring-daemon are in tools/install-deps.sh";

    // A fresh keyring holds nothing, so the lookup gives nullopt and not an empty string.
    EXPECT_EQ(Keyring::lookup("personal"), std::nullopt);
    Keyring::store("personal", QString::fromUtf8("Team \xc3\xa4 phrase with spaces "));
    Keyring::store("shared", "other");
    EXPECT_EQ(Keyring::lookup("personal"), QString::fromUtf8("Team \xc3\xa4 phrase with spaces "));
    Keyring::store("personal", "replaced");
    EXPECT_EQ(Keyring::lookup("personal"), "replaced") << "a second store replaces the first";
    // forget returns true only when something was removed, so the second call returns false.
    EXPECT_TRUE(Keyring::forget("personal"));
    EXPECT_FALSE(Keyring::forget("personal"));
    EXPECT_EQ(Keyring::lookup("personal"), std::nullopt);
    EXPECT_EQ(Keyring::lookup("shared"), "other") << "each database has its own";
}

// EXPECT rather than ASSERT lets the test always reach the line that restores the bus address.
TEST(Keyring, WithoutASecretServiceEveryCallSaysSo) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir nowhere;
    // The socket path lies inside an empty temporary folder, so no bus can answer there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.path().toUtf8() + "/no-bus");
    EXPECT_THROW(Keyring::lookup("personal"), std::runtime_error);
    EXPECT_THROW(Keyring::store("personal", "p"), std::runtime_error);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(Keyring, TheAdminCommandStoresThePassphraseTheOptionsThenRead) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready());
    test::TempProfile profile;
    // The profile has to exist before the passphrase subcommands can be run against it.
    ASSERT_EQ(runAdmin({"init"}).exitCode, 0);

    // The trailing newline ends the input; the reader later sees the passphrase without it.
    AdminRun run = runAdmin({"passphrase", "store"}, "from the keyring\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("PERSONALPASSPHRASESOURCE=KEYRING")) << run.out.toStdString();
    EXPECT_EQ(runAdmin({"passphrase", "store"}, "\n").exitCode, 2) << "an empty passphrase is refused";

    // The command prints the setting in upper case, while the file gets lower-case "keyring", so
    // the options reader has to accept that value either way.
    QFile options(profile.dataFolder() + "/options.dat");
    ASSERT_TRUE(options.open(QIODevice::Append));
    options.write("\nPERSONALPASSPHRASESOURCE=keyring\n");
    options.close();
    clsOptionsRead read;
    ASSERT_EQ(read.init(), clsOptionsRead::InitResult::Done);
    EXPECT_EQ(read.sPersonalPassphrase, "from the keyring");
    EXPECT_TRUE(read.bEncryptionPersonalEnabled);

    run = runAdmin({"passphrase", "forget"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("removed")) << run.out.toStdString();
    // The same reader is initialised again after forget. It now finds no passphrase, turns
    // personal encryption off, and logs the command that would store one again.
    ASSERT_EQ(read.init(), clsOptionsRead::InitResult::Done);
    EXPECT_TRUE(read.sPersonalPassphrase.isEmpty());
    EXPECT_FALSE(read.bEncryptionPersonalEnabled);
    EXPECT_TRUE(profile.logText().contains("mivora-admin passphrase store"))
        << "the missing passphrase is logged";
}
