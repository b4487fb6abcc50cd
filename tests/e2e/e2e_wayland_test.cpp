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
class CommandsOnSway : public OnSway {
protected:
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
        const bool done = process.waitForFinished(30000);
        if (status)
            *status = done ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    /// Whether sway shows a window of the program with this title and gives it the keyboard.
    bool focusedWindowTitled(const QString& title) const {
        QByteArray tree;
        if (asUser("swaymsg", {"-r", "-t", "get_tree"}, &tree) != 0)
            return false;
        bool found = false;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            found = found || (node.value("app_id").toString() == QLatin1String("mivora-program") &&
                              node.value("name").toString() == title && node.value("focused").toBool());
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return found;
    }
};

} // namespace

// The root menu is a popup of the program's window, which sway lists nowhere: the program itself says a menu
// is open (it refuses other functions meanwhile), and the picture is kept.
TEST_F(CommandsOnSway, MenuRootOpensTheRootMenuAndQuitEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    int status = -1;
    EXPECT_EQ(mivora({"menu", "Root"}, &status), "");
    EXPECT_EQ(status, 0);
    QString reply;
    EXPECT_TRUE(waitUntil(
        [&] {
            reply = mivora({"run", "Undo"});
            return reply.contains("A Mivora menu is open");
        },
        10000))
        << reply.toStdString();
    keep("wayland-root-menu.png", screen());
    ASSERT_EQ(asUser("wtype", {"-k", "Escape"}), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            return mivora({"run", "NoSuchFunction"}).contains("Unknown function");
        },
        10000));

    EXPECT_EQ(mivora({"quit"}, &status), "");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(m_program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_TRUE(programWindows().isEmpty());
}

// Where the desktop shows no tray, the root menu is the way to the program's windows: the Add window opened
// from it by its first letter, filled and saved by keyboard alone. The window starts from the clipboard's
// text. On sway today the menu closes on the letter and no window opens ("mivora run Add" opens it while the
// program's own window has the keyboard): disabled until the clipboard is read without the keyboard's focus.
TEST_F(CommandsOnSway, DISABLED_TheAddWindowFromTheRootMenuByKeyboardAlone) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    // The Add window starts from the clipboard's text and does not open without one.
    ASSERT_EQ(asUser("wl-copy", {"from the clipboard"}), 0);
    ASSERT_EQ(mivora({"menu", "Root"}), "");
    ASSERT_TRUE(waitUntil([&] { return mivora({"run", "Undo"}).contains("A Mivora menu is open"); }, 10000));
    // "Add New..." is the only entry starting with A.
    ASSERT_EQ(asUser("wtype", {"a"}), 0);
    if (!waitUntil([&] { return focusedWindowTitled("Add New Item"); }, 3000)) {
        ASSERT_EQ(asUser("wtype", {"-k", "Return"}), 0);
    }
    ASSERT_TRUE(waitUntil([&] { return focusedWindowTitled("Add New Item"); }, 10000))
        << programWindows().join(", ").toStdString();
    // The title has the keyboard; Tab goes to the text, whatever the clipboard put there is replaced.
    ASSERT_EQ(asUser("wtype", {"-d", "20", "On sway"}), 0);
    ASSERT_EQ(asUser("wtype", {"-k", "Tab", "-M", "ctrl", "a", "-m", "ctrl"}), 0);
    ASSERT_EQ(asUser("wtype", {"-d", "20", "typed by keys"}), 0);
    keep("wayland-add-window.png", screen());
    ASSERT_EQ(asUser("wtype", {"-M", "ctrl", "-k", "Return", "-m", "ctrl"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !focusedWindowTitled("Add New Item"); }, 10000));
    QString text;
    EXPECT_TRUE(waitUntil(
        [&] {
            text = mivora({"item", "Personal Knowledge Base > On sway"});
            return text == "typed by keys\n";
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
    EXPECT_TRUE(waitUntil(
        [&] {
            reply = mivora({"run", "Undo"});
            return reply.contains("A Mivora menu is open");
        },
        10000))
        << reply.toStdString();
    keep("wayland-portal-activated.png", screen());
    ASSERT_EQ(asUser("wtype", {"-k", "Escape"}), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            return mivora({"run", "NoSuchFunction"}).contains("Unknown function");
        },
        10000));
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
