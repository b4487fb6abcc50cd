/*
 * Runs the program's portal hot keys (PortalHotKeys feeding clsKeyRegister) against the fake
 * portal process on a private dbus-daemon started per test. SetUp starts the daemon, reads the
 * address it prints, and connects to it. startPortal launches the portal process on that address
 * and waits for its service name. start writes a key file into the test profile, builds the
 * service and key register, and waits until the first triggers arrive. control() and binds() drive
 * and inspect the portal through its test interface. TearDown stops the portal before dropping the
 * connection and killing the daemon.
 */
#include "FakeDesktop.h"
#include "TestSupport.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/SettingsStore.h"
#include "platform/portal/PortalHotKeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mivora;
using platform::PortalHotKeys;

namespace {

// The condition is checked before the deadline, so one that already holds returns true at once.
// Events are processed in 20 ms slices so D-Bus replies and signals get delivered while waiting.
// Returns false once timeoutMs passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// "Root=" has no combination. The first test expects these combinations to reach the portal
// rewritten, e.g. CTRL+ALT+ENTER as "CTRL+ALT+Return" and CTRL+ALT+P as "CTRL+ALT+p".
const QByteArray kKeys = "SharedKXMenu=CTRL+ALT+S\n"
                         "PersonalKXMenu=CTRL+ALT+P\n"
                         "AddTemporaryTemplate=CTRL+ALT+ENTER\n"
                         "Root=\n";

// A private session bus of our own (no service directories, so nothing the machine has installed can be
// started on it) and, when asked for, the fake desktop portal on it.
class PortalBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bus listens on a socket in the temporary directory, and the policy lets any client
        // own any name, which the portal process needs to register its service.
        file.write(("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir=" +
                    dir.path().toUtf8() +
                    "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                      QStringLiteral("--nofork")});
        ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is missing";
        // With --print-address the daemon writes its address as its first output line, which may
        // come after the process has started.
        ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // The connection gets a fixed name so TearDown can disconnect exactly this connection by
        // name.
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName()));
        ASSERT_TRUE(bus->isConnected());
        // An empty GlobalShortcuts "Bound" value is written before each test so every test starts
        // from the same stored value.
        platform::SettingsStore::write(QStringLiteral("Mivora"), QStringLiteral("GlobalShortcuts."),
                                       QStringLiteral("Bound"), QString());
    }
    // The portal is killed first while the daemon is still up, then the connection is dropped and
    // disconnected by name, and the daemon goes last.
    void TearDown() override {
        if (portal.state() != QProcess::NotRunning) {
            portal.kill();
            portal.waitForFinished();
        }
        bus.reset();
        QDBusConnection::disconnectFromBus(connectionName());
        daemon.kill();
        daemon.waitForFinished();
    }
    static QString connectionName() { return QStringLiteral("portal-test"); }

    // The portal binary is looked up next to the test executable and finds the private bus through
    // DBUS_SESSION_BUS_ADDRESS. Its stderr is forwarded so its startup error shows in the test
    // output.
    void startPortal(uint version = 1) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        portal.setProcessEnvironment(environment);
        portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        portal.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_shortcuts_portal"),
                     {QStringLiteral("--version=%1").arg(version)});
        ASSERT_TRUE(portal.waitForStarted());
        // Starting the process comes before it owns the service name, so calls are made only once
        // the bus reports the name registered.
        ASSERT_TRUE(waitUntil([&] {
            return bus->interface()
                ->isServiceRegistered(QString::fromLatin1(platform::kPortalService))
                .value();
        }));
    }

    // A blocking call. On failure the returned message is an error reply rather than a normal
    // reply.
    QDBusMessage control(const QString& method, const QList<QVariant>& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(platform::kPortalService), QString::fromLatin1(platform::kPortalPath),
            QStringLiteral("org.mivora.test.FakePortal"), method);
        call.setArguments(arguments);
        return bus->call(call);
    }
    // Every BindShortcuts call the portal was given, oldest first.
    QJsonArray binds() {
        const QDBusMessage reply = control(QStringLiteral("Binds"));
        // The JSON arrives as the reply's first argument. A missing or unparsable reply gives an
        // empty array.
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
    }

    // One start of the program's hot keys: the key file read and registered through the portal, waited for
    // until the desktop's triggers are in.
    struct Start {
        // Members are built in declaration order: service, then keys (which takes the service),
        // then the spy. The spy is therefore listening before init() triggers the first
        // triggersChanged.
        explicit Start(const QDBusConnection& bus)
            : service(bus), keys(service), changes(&service, &platform::HotKeyService::triggersChanged) {}
        PortalHotKeys service;
        clsKeyRegister keys;
        QSignalSpy changes;
    };
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A failed wait still returns the started objects.
    std::unique_ptr<Start> start(const QByteArray& keyFile = kKeys) {
        profile.writeDataFile("systemkeys.dat", keyFile);
        auto started = std::make_unique<Start>(*bus);
        EXPECT_EQ(started->keys.init(nullptr), clsKeyRegister::InitResult::Done);
        EXPECT_TRUE(started->keys.problems().isEmpty()) << started->keys.problems().join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return started->changes.count() > 0; }));
        return started;
    }

    QTemporaryDir dir;
    QProcess daemon;
    QProcess portal;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    test::TempProfile profile;
};

TEST_F(PortalBus, BindsEveryFunctionOfTheKeyFileWithItsCombinationAsPreferredTrigger) {
    startPortal();
    const auto started = start();
    const QJsonArray calls = binds();
    ASSERT_EQ(calls.size(), 1);
    // The expected array follows the order in which the program sent the shortcuts, which is the
    // order the portal logged them.
    QJsonArray asked = calls.at(0).toObject().value("shortcuts").toArray();
    ASSERT_EQ(asked.size(), 4);
    const QJsonObject expected[] = {
        {{"id", "AddTemporaryTemplate"},
         {"description", "Add Template to Temporary Items"},
         {"preferred_trigger", "CTRL+ALT+Return"}},
        {{"id", "PersonalKXMenu"},
         {"description", "Show all Personal KX"},
         {"preferred_trigger", "CTRL+ALT+p"}},
        // Without a combination in the file: offered, for the user to give it a key in the desktop's
        // settings.
        {{"id", "Root"}, {"description", "Root menu"}, {"preferred_trigger", ""}},
        {{"id", "SharedKXMenu"}, {"description", "Show all Shared KX"}, {"preferred_trigger", "CTRL+ALT+s"}},
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(asked.at(i).toObject(), expected[i]) << i;
    // The overview shows what the desktop assigned, in the desktop's words.
    const QString summary = started->keys.hotKeySummary(QStringLiteral("Mivora"));
    // The trigger shown here is the portal's rewritten form ("Ctrl+Alt+P"), not the file's
    // combination.
    EXPECT_TRUE(summary.contains(QStringLiteral("[Ctrl+Alt+P] Show all Personal KX")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("[Ctrl+Alt+Return] Add Template to Temporary Items")));
    EXPECT_TRUE(started->service.bindingNote().isEmpty());
}

TEST_F(PortalBus, ActivatedRunsThatFunctionAndNoOther) {
    startPortal();
    const auto started = start();
    QSignalSpy runs(&started->service, &platform::HotKeyService::functionActivated);
    control(QStringLiteral("Activate"), {QStringLiteral("PersonalKXMenu")});
    // The "Organizer" activation is sent on the same bus between the two bound ones. The second
    // run showing SharedKXMenu, with a total count of 2, shows Organizer was processed and ran
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return runs.count() > 0; }));
    EXPECT_EQ(runs.at(0).at(0).toString(), QStringLiteral("PersonalKXMenu"));
    // A shortcut id the program never bound (another program's, or one dropped since) runs nothing.
    control(QStringLiteral("Activate"), {QStringLiteral("Organizer")});
    control(QStringLiteral("Activate"), {QStringLiteral("SharedKXMenu")});
    ASSERT_TRUE(waitUntil([&] { return runs.count() > 1; }));
    EXPECT_EQ(runs.at(1).at(0).toString(), QStringLiteral("SharedKXMenu"));
    EXPECT_EQ(runs.count(), 2);
}

TEST_F(PortalBus, ARebindingShowsInTheOverview) {
    startPortal();
    const auto started = start();
    // The spy is cleared so only the triggersChanged caused by the Rebind's ShortcutsChanged is
    // counted.
    started->changes.clear();
    control(QStringLiteral("Rebind"), {QStringLiteral("PersonalKXMenu"), QStringLiteral("Super+F9")});
    ASSERT_TRUE(waitUntil([&] { return started->changes.count() > 0; }));
    const QString summary = started->keys.hotKeySummary(QStringLiteral("Mivora"));
    EXPECT_TRUE(summary.contains(QStringLiteral("[Super+F9] Show all Personal KX"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("[Ctrl+Alt+S] Show all Shared KX")));
}

// A user who closes the desktop's dialog has no key bound: the overview keeps the file's combinations and
// says what happened and what to do instead.
TEST_F(PortalBus, ACancelledBindingIsSaidInTheOverview) {
    startPortal();
    // The cancel command is sent before start, so the very first BindShortcuts is the cancelled
    // one.
    control(QStringLiteral("CancelBinds"));
    const auto started = start();
    const QString summary = started->keys.hotKeySummary(QStringLiteral("Mivora"));
    EXPECT_TRUE(summary.contains(QStringLiteral("[ctrl+alt+p] Show all Personal KX")))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(
        QStringLiteral("The desktop did not bind the hot keys (BindShortcuts: the user cancelled). Bind them "
                       "in the desktop's "
                       "own keyboard settings, or run \"mivora-admin shortcuts install\".\r\n")))
        << summary.toStdString();
    EXPECT_EQ(started->service.assignedTrigger(QStringLiteral("PersonalKXMenu")), QString());
    // Nothing was bound, so the next start asks again.
    start();
    EXPECT_EQ(binds().size(), 2);
}

TEST_F(PortalBus, ANewStartBindsAgainOnlyWhenTheKeyFileChanged) {
    startPortal();
    // The returned objects are dropped at the end of each statement, ending that start before the
    // next one begins.
    start();
    // Same file: the new session lists what the desktop kept; the user is not asked again.
    start().reset();
    EXPECT_EQ(binds().size(), 1);
    // A changed key file is a new question for the desktop, also when it kept every function already.
    struct Case {
        const char* name;
        QByteArray keyFile;
        const char* function;
        const char* trigger;
    };
    const Case cases[] = {
        {"a function added", kKeys + "Organizer=CTRL+ALT+O\n", "Organizer", "Ctrl+Alt+O"},
        {"a combination changed", QByteArray(kKeys).replace("CTRL+ALT+P", "CTRL+ALT+U"), "PersonalKXMenu",
         "Ctrl+Alt+U"},
    };
    // Each case must add exactly one bind call to the log. The assigned trigger is the portal's
    // rewrite of the new combination, e.g. CTRL+ALT+O held as "Ctrl+Alt+O".
    int expectedBinds = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = start(c.keyFile);
        EXPECT_EQ(binds().size(), ++expectedBinds);
        EXPECT_EQ(started->service.assignedTrigger(QLatin1String(c.function)), QLatin1String(c.trigger));
    }
}

TEST_F(PortalBus, WithoutAUsablePortalThereIsNoPortalService) {
    struct Case {
        const char* name;
        bool portalRuns;
        uint version;
        const char* reason;
    };
    const Case cases[] = {
        {"no portal on the bus", false, 1, "offers no global shortcuts"},
        {"interface version 0", true, 0, "too old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the second case starts a portal; it stays running until TearDown kills it.
        if (c.portalRuns)
            startPortal(c.version);
        QString why;
        EXPECT_EQ(PortalHotKeys::open(*bus, &why, 2000), nullptr);
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }
    QDBusConnection unconnected = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                                QStringLiteral("portal-test-none"));
    QString why;
    // Opening on a connection that never reached a bus gives exactly "no session bus", here
    // without passing a timeout.
    EXPECT_EQ(PortalHotKeys::open(unconnected, &why), nullptr);
    EXPECT_EQ(why, QStringLiteral("no session bus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-test-none"));
}

} // namespace
