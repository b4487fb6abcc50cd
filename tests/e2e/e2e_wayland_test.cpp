// The real program on the test command's headless sway, run as the compositor's own unprivileged user (the
// program, its settings and its data folder belong to that user, as on a desktop).
#include "OnSway.h"

// A tiling compositor stretches an ordinary window over the screen and gives the keyboard where it likes; the
// login must float at its own size with the keyboard in the password box, so Return alone logs in.
TEST_F(OnSway, TheLoginFloatsTakesTheKeyboardAndReturnLogsIn) {
    const QByteArray empty = screen();
    startProgram();
    QStringList windows;
    ASSERT_TRUE(waitUntil(
        [&] {
            windows = programWindows();
            return windows.size() == 1 && windows[0].endsWith(" focused");
        },
        15000))
        << windows.join(", ").toStdString();
    const QString login = windows[0];
    EXPECT_TRUE(login.startsWith("floating ")) << login.toStdString();
    // Mapped is not yet drawn: the picture is kept once the window shows on it.
    QByteArray shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = screen();
            return !shown.isEmpty() && shown != empty;
        },
        10000));
    keep("wayland-login.png", shown);

    // A Return before the login frame shows (its second tick) reaches no box, so it is pressed again while
    // the login stays; a focus outside the password box would keep it there every time.
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        ASSERT_EQ(asUser("wtype", {"-k", "Return"}), 0);
        gone = waitUntil([&] { return !programWindows().contains(login); }, 2000);
    }
    EXPECT_TRUE(gone) << "the login window is still there: " << programWindows().join(", ").toStdString();
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the program ended instead of logging in";
    keep("wayland-after-login.png", screen());
}

TEST_F(OnSway, TheLoginTimeoutEndsTheProgram) {
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return !programWindows().isEmpty(); }, 15000));
    EXPECT_TRUE(m_program.waitForFinished(30000)) << "the login stayed open past its timeout";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(programWindows().isEmpty());
}

namespace {

/// The program logged in on sway, reached through its commands as a desktop shortcut reaches it.
class CommandsOnSway : public OnSway {};

} // namespace

// The root menu is a popup of the program's window, which sway lists nowhere: the program itself says a menu
// is open (it refuses other functions meanwhile), and the picture is kept.
TEST_F(CommandsOnSway, MenuRootOpensTheRootMenuAndQuitEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    int status = -1;
    EXPECT_EQ(mivora({"menu", "Root"}, &status), "");
    EXPECT_EQ(status, 0);
    QString reply;
    EXPECT_TRUE(menuOpens(&reply)) << reply.toStdString();
    keep("wayland-root-menu.png", screen());
    ASSERT_TRUE(closeMenu());

    EXPECT_EQ(mivora({"quit"}, &status), "");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(m_program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_TRUE(programWindows().isEmpty());
}

// Where the desktop shows no tray, the root menu is the way to the program's windows: the Add window opened
// from it by its first letter, filled and saved by keyboard alone. The window starts from the clipboard's
// text.
TEST_F(CommandsOnSway, TheAddWindowFromTheRootMenuByKeyboardAlone) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    // The Add window starts from the clipboard's text and does not open without one.
    ASSERT_EQ(asUser("wl-copy", {"from the clipboard"}), 0);
    // One keyboard for the whole of it, as a person has: "Add New..." is the only entry starting with A;
    // in the window the title has the keyboard, Tab goes to the text, whatever the clipboard put there is
    // replaced, and Ctrl+Return saves.
    const QStringList chooseAdd{"a", "-k", "Return"};
    const QStringList fillAndSave{"-d",     "20",   "On sway",       "-k", "Tab",  "-M", "ctrl", "a",
                                  "-m",     "ctrl", "typed by keys", "-s", "1000", "-M", "ctrl", "-k",
                                  "Return", "-m",   "ctrl"};
    QProcess keyboard;
    ASSERT_TRUE(startKeyboard(keyboard, {}, 4000, chooseAdd + QStringList{"-s", "4000"} + fillAndSave));
    ASSERT_EQ(mivora({"menu", "Root"}), "");
    EXPECT_TRUE(waitUntil(
        [&] {
            return mivora({"run", "Undo"}).contains("A Mivora menu is open");
        },
        4000))
        << "the root menu did not open before the keys came";
    ASSERT_TRUE(waitUntil([&] { return focusedWindowTitled("Add New Item"); }, 8000))
        << programWindows().join(", ").toStdString();
    EXPECT_TRUE(windowsTitled("Add New Item").value(0).floating) << "the Add window is tiled over the screen";
    keep("wayland-add-window.png", screen());
    ASSERT_TRUE(keyboard.waitForFinished(30000));
    keep("wayland-add-window-typed.png", screen());
    ASSERT_TRUE(waitUntil([&] { return !focusedWindowTitled("Add New Item"); }, 10000));
    QString text;
    EXPECT_TRUE(waitUntil(
        [&] {
            text = mivora({"item", "Personal Knowledge Base > On sway"});
            return text == "typed by keys";
        },
        10000))
        << text.toStdString();
}

namespace {

/// The desktop's portal as the program meets it on GNOME or Plasma, here on sway: a session bus of the
/// compositor user's own and on it a stand-in for the portal that speaks its global shortcuts interface.
class PortalOnSway : public CommandsOnSway {
protected:
    void SetUp() override {
        CommandsOnSway::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString portal = m_home.path() + "/program/fake_shortcuts_portal";
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIVORA_FAKE_PORTAL), portal));
        QFile config(m_home.path() + "/bus.conf");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            "<busconfig><type>session</type><listen>unix:path=" + m_home.path().toUtf8() +
            "/runtime/bus</listen><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        ASSERT_EQ(run("chown", {"-R", m_user + ':', m_home.path()}), 0);
        m_bus.start("runuser", {"-u", m_user, "--", "dbus-daemon", "--config-file=" + config.fileName(),
                                "--print-address", "--nofork"});
        ASSERT_TRUE(m_bus.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return m_bus.waitForReadyRead(100) || m_bus.canReadLine(); }, 10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_portal.setProcessChannelMode(QProcess::ForwardedChannels);
        m_portal.start("runuser",
                       {"-u", m_user, "--", "env", "DBUS_SESSION_BUS_ADDRESS=" + m_address, portal});
        ASSERT_TRUE(waitUntil([&] { return !control("Binds").isEmpty(); }, 10000)) << m_address.toStdString();
    }
    void TearDown() override {
        CommandsOnSway::TearDown();
        for (QProcess* process : {&m_portal, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }

    /// Asks the stand-in portal through its test interface; what it answered, empty on a failure.
    QString control(const QString& method, const QString& argument = {}, const QString& second = {}) const {
        QStringList arguments{"env",
                              "DBUS_SESSION_BUS_ADDRESS=" + m_address,
                              "dbus-send",
                              "--session",
                              "--print-reply=literal",
                              "--dest=org.freedesktop.portal.Desktop",
                              "/org/freedesktop/portal/desktop",
                              "org.mivora.test.FakePortal." + method};
        for (const QString& value : {argument, second})
            if (!value.isEmpty())
                arguments << "string:" + value;
        QByteArray reply;
        if (asUser(arguments.takeFirst(), arguments, &reply) != 0)
            return {};
        return QString::fromUtf8(reply).trimmed() + (reply.isEmpty() ? "ok" : "");
    }

    QProcess m_bus;
    QProcess m_portal;
    QString m_address;
};

} // namespace

// The program binds its functions through the portal at start-up, and the desktop's Activated opens the
// menu of the function it names, with no key taken by the program.
TEST_F(PortalOnSway, TheProgramBindsItsFunctionsAndActivatedOpensThatMenu) {
    ASSERT_NO_FATAL_FAILURE(logIn(m_address));
    QString binds;
    ASSERT_TRUE(waitUntil(
        [&] {
            binds = control("Binds");
            return binds.contains("PersonalKXMenu");
        },
        10000))
        << binds.toStdString();
    EXPECT_TRUE(binds.contains(R"({"description":"Show all Personal KX","id":"PersonalKXMenu",)"
                               R"("preferred_trigger":"CTRL+ALT+p"})"))
        << binds.toStdString();
    EXPECT_FALSE(control("Activate", "PersonalKXMenu").isEmpty());
    QString reply;
    EXPECT_TRUE(menuOpens(&reply)) << reply.toStdString();
    keep("wayland-portal-activated.png", screen());
    ASSERT_TRUE(closeMenu());
    // The user gives the function another key in the desktop's settings: the notice shows it (kept as a
    // picture; the overview's text is checked where the portal's client is tested).
    const QByteArray before = screen();
    EXPECT_FALSE(control("Rebind", "PersonalKXMenu", "Super+F9").isEmpty());
    QByteArray rebound;
    EXPECT_TRUE(waitUntil(
        [&] {
            rebound = screen();
            return !rebound.isEmpty() && rebound != before;
        },
        10000));
    keep("wayland-portal-rebound.png", rebound);
}
