// The clipboard and typing of the real program on headless sway, driven as a person on a wlroots desktop
// drives it: keys bound in the compositor run `mivora menu|run`, other clients copy and paste with wl-copy
// and wl-paste, and a plain text window of another client receives what is typed.
#include "OnSway.h"

#include <QFile>
#include <csignal>

namespace {

class ProgramOnSway : public OnSway {
protected:
    void SetUp() override {
        OnSway::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(addItem(1001, "Greeting", "Hello from the knowledge base", 5, 15));
        ASSERT_TRUE(addItem(1002, "Letter", "Dear %1 from %2 (##)", 6, 16));
        {
            // The start-up notice fades on a fast clock.
            QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
            settings.setValue("frmMainForm./Timer Master", "100");
        }
        ASSERT_EQ(run("chown", {"-R", m_user + ':', m_home.path()}), 0);
        logInAndWaitForTheNotice();
    }

    void TearDown() override {
        for (const QString& key : m_bound)
            asUser("swaymsg", {"unbindsym", key});
        stopTextWindow();
        asUser("wl-copy", {"--clear"});
        OnSway::TearDown();
    }

    bool addItem(int key, const QString& caption, const QString& text, int parent, int category) {
        const QString k = QString::number(key);
        const QString sql =
            "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
            "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) values "
            "(" +
            k + ",0," + QString::number(parent) + ",'" + caption + "',1," + QString::number(category) +
            ",datetime('now'),datetime('now'),1,'e2e','e2e',0); "
            "insert into ClipboardMemo (lmemokey,musertext,versionnumber) values (" +
            k + ",'" + text + "',1);";
        return asUser("sqlite3",
                      {m_home.path() + "/profile/My Documents/mivora/database/Personal.mdb", sql}) == 0;
    }

    /// Logs in, then waits until the start-up notice has faded by itself, so the only windows of the program
    /// afterwards are the ones a test opens (no key is pressed meanwhile: each new virtual keyboard gives the
    /// notice the focus anew, which keeps it up as a notice being read).
    void logInAndWaitForTheNotice() {
        ASSERT_NO_FATAL_FAILURE(logIn());
        const bool noticeGone = waitUntil([&] { return programWindows().isEmpty(); }, 30000);
        if (!noticeGone)
            keep("wayland-after-login-failed.png", screen());
        ASSERT_TRUE(noticeGone) << "the start-up notice stayed: "
                                << programWindows().join(", ").toStdString();
    }

    bool menuShown() const { return !windowsTitled(QStringLiteral("Mivora menu")).isEmpty(); }

    int wlCopy(const QByteArray& text) const {
        QProcess process;
        process.start("runuser", userCommand("wl-copy", {}));
        process.waitForStarted(5000);
        process.write(text);
        process.closeWriteChannel();
        // wl-copy leaves a child that serves the clipboard; its parent ends at once.
        return process.waitForFinished(10000) ? process.exitCode() : -1;
    }

    QByteArray wlPaste() const {
        QByteArray text;
        asUser("timeout", {"5", "wl-paste", "--no-newline"}, &text);
        return text;
    }

    bool pasteBecomes(const QByteArray& expected, QByteArray* last) const {
        return waitUntil(
            [&] {
                *last = wlPaste();
                return *last == expected;
            },
            10000);
    }

    /// `mivora` with the arguments, as the compositor's key binding runs it: the program's environment
    /// spelled out, since sway runs the binding in its own.
    QString mivoraCommand(const QStringList& arguments) const {
        QStringList command = userCommand(m_home.path() + "/program/mivora", arguments).mid(3);
        for (QString& word : command)
            word = "'" + word + "'";
        return command.join(' ');
    }

    void bind(const QString& key, const QStringList& arguments) {
        ASSERT_EQ(asUser("swaymsg", {"bindsym", key, "exec", mivoraCommand(arguments)}), 0);
        m_bound << key;
    }

    /// Presses the bound key and, once the menu is up, the keys that work it, with one virtual keyboard
    /// (`startKeyboard`). The pause between the two is the person's; the menu must be seen mapped within it.
    /// True when the menu was seen and the keys were pressed.
    bool pressForMenuThen(const QStringList& bindingKeys, const QStringList& menuKeys) {
        // The program takes a moment after a menu closed before it opens the next (the command it ran is
        // finishing): a press that opened nothing is pressed again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess keyboard;
            if (!startKeyboard(keyboard, bindingKeys, 4000, menuKeys))
                return false;
            const bool seen = waitUntil([&] { return menuShown(); }, 4000);
            if (seen)
                keep(QStringLiteral("wayland-menu-%1.png").arg(++m_menusSeen), screen());
            if (!keyboard.waitForFinished(20000) || keyboard.exitCode() != 0)
                return false;
            if (seen)
                return true;
        }
        return false;
    }

    bool menuCloses() const {
        return waitUntil([&] { return !menuShown(); }, 10000);
    }

    void startTextWindow() {
        const QString folder = m_home.path() + "/window";
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIVORA_TEXT_WINDOW), folder + "/text_window"));
        ASSERT_EQ(run("chown", {"-R", m_user + ':', folder}), 0);
        m_typedFile = folder + "/typed.txt";
        // The window's own process id is kept: runuser does not pass a kill on to it.
        m_textWindow.start("runuser", userCommand("sh", {"-c", "echo $$ >\"$0.pid\"; exec \"$0\" \"$1\"",
                                                         folder + "/text_window", m_typedFile}) +
                                          QStringList());
        ASSERT_TRUE(m_textWindow.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return focusedAppId() == QLatin1String("text_window"); }, 15000));
    }

    void stopTextWindow() {
        if (m_textWindow.state() == QProcess::NotRunning)
            return;
        QFile pid(m_home.path() + "/window/text_window.pid");
        if (pid.open(QIODevice::ReadOnly))
            if (const pid_t window = pid_t(pid.readAll().trimmed().toLongLong()); window > 0)
                ::kill(window, SIGTERM);
        if (!m_textWindow.waitForFinished(5000))
            m_textWindow.kill();
    }

    QString typed() const {
        QFile file(m_typedFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString focusedAppId() const {
        QByteArray tree;
        asUser("swaymsg", {"-r", "-t", "get_tree"}, &tree);
        QString found;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("focused").toBool())
                found = node.value("app_id").toString();
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return found;
    }

    QStringList m_bound;
    int m_menusSeen = 0;
    QProcess m_textWindow;
    QString m_typedFile;
};

} // namespace

// A key bound in the compositor opens the menu at the pointer (through the window rule of the lines
// `mivora-admin shortcuts install` gives sway); the item chosen by its first letter is what another client
// pastes once the menu is gone, with no window of the program left to serve it.
TEST_F(ProgramOnSway, AnItemChosenByItsFirstLetterIsWhatAnotherClientPastes) {
    QByteArray lines;
    ASSERT_EQ(
        asUser(m_home.path() + "/program/mivora-admin", {"shortcuts", "install", "--desktop=sway"}, &lines),
        0);
    QString rule;
    for (const QString& line : QString::fromUtf8(lines).split('\n'))
        if (line.startsWith("for_window "))
            rule = line;
    ASSERT_FALSE(rule.isEmpty()) << lines.toStdString();
    // Given at run time rather than read from the configuration file, the rule's list of commands is quoted:
    // sway would otherwise split the message at its comma and run the second command at once.
    const qsizetype commands = rule.indexOf("] ") + 2;
    ASSERT_EQ(asUser("swaymsg", {rule.left(commands) + '"' + rule.mid(commands) + '"'}), 0)
        << rule.toStdString();
    const QPoint pointer(400, 300);
    ASSERT_EQ(asUser("swaymsg", {"seat", "-", "cursor", "set", QString::number(pointer.x()),
                                 QString::number(pointer.y())}),
              0);

    bind("ctrl+alt+p", {"menu", "PersonalKXMenu"});
    QRect menu;
    QProcess keyboard;
    ASSERT_TRUE(startKeyboard(keyboard, {"-M", "ctrl", "-M", "alt", "p", "-m", "alt", "-m", "ctrl"}, 4000,
                              {"g", "-k", "Return"}));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QRect now = windowsTitled(QStringLiteral("Mivora menu")).value(0).rect;
            if (now.isValid())
                menu = now;
            // sway centres the window it moves to the pointer, its title bar included, on the pointer (a
            // menu left where sway opens windows would be some 500 pixels away, at the output's centre).
            return menu.isValid() && (menu.center() - pointer).manhattanLength() <= 40;
        },
        4000))
        << "the menu is not at the pointer: " << (menu.isValid() ? "it is at " : "it never showed, ")
        << menu.x() << "," << menu.y();
    keep("wayland-menu-at-pointer.png", screen());
    ASSERT_TRUE(keyboard.waitForFinished(20000));
    ASSERT_TRUE(menuCloses());
    QByteArray pasted;
    EXPECT_TRUE(pasteBecomes("Hello from the knowledge base", &pasted)) << pasted.toStdString();
    keep("wayland-item-chosen.png", screen());
}

// Commands over the clipboard read what another client copied and leave their result for the next paste:
// a template expanded once per row, upper case, and Undo bringing back what was there before.
TEST_F(ProgramOnSway, TemplatesTextCommandsAndUndoWorkOnTheClipboard) {
    bind("ctrl+alt+y", {"menu", "PersonalTemplateMenu"});
    ASSERT_EQ(wlCopy("Ann,Paris\nBob,Rome\n"), 0);
    ASSERT_TRUE(
        pressForMenuThen({"-M", "ctrl", "-M", "alt", "y", "-m", "alt", "-m", "ctrl"}, {"l", "-k", "Return"}));
    ASSERT_TRUE(menuCloses());
    QByteArray pasted;
    EXPECT_TRUE(pasteBecomes("Dear Ann from Paris (0)\nDear Bob from Rome (1)\n", &pasted))
        << pasted.toStdString();

    ASSERT_EQ(wlCopy("Mixed Case text"), 0);
    bind("ctrl+alt+c", {"run", "TextManipulation_CaseChange"});
    ASSERT_TRUE(pressForMenuThen({"-M", "ctrl", "-M", "alt", "c", "-m", "alt", "-m", "ctrl"},
                                 {"-k", "Down", "-k", "Return"}))
        << "no Change Case menu";
    ASSERT_TRUE(menuCloses());
    EXPECT_TRUE(pasteBecomes("MIXED CASE TEXT", &pasted)) << pasted.toStdString();

    QByteArray output;
    ASSERT_EQ(asUser(m_home.path() + "/program/mivora", {"run", "Undo"}, &output), 0);
    EXPECT_TRUE(pasteBecomes("Mixed Case text", &pasted)) << pasted.toStdString();
}

// Virtual Type types the clipboard's text into the window of another client that has the keyboard, also
// characters no key of the user's layout gives.
TEST_F(ProgramOnSway, VirtualTypeTypesIntoAnotherClientsWindow) {
    startTextWindow();
    const QString text = QStringLiteral("Typed by Mivora, 42! Grüße ½ €");
    ASSERT_EQ(wlCopy(text.toUtf8()), 0);
    bind("ctrl+alt+v", {"run", "VirtualType"});
    ASSERT_EQ(asUser("wtype", {"-M", "ctrl", "-M", "alt", "v", "-m", "alt", "-m", "ctrl"}), 0);
    EXPECT_TRUE(waitUntil([&] { return typed() == text; }, 10000)) << typed().toStdString();
    keep("wayland-virtual-type.png", screen());
}
