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
        logIn();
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

    /// Starts the program and logs in with Return (the password box has the keyboard), then waits until the
    /// start-up notice is gone, so the only windows of the program afterwards are the ones a test opens.
    /// sway's ids of the program's windows: a window's size and focus change while it is shown, its id not.
    QList<qint64> programWindowIds() const {
        QByteArray tree;
        if (asUser("swaymsg", {"-r", "-t", "get_tree"}, &tree) != 0)
            return {};
        QList<qint64> ids;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("app_id").toString() == QLatin1String("mivora-program"))
                ids << qint64(node.value("id").toDouble());
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree).object());
        return ids;
    }

    void logIn() {
        const QByteArray before = screen();
        startProgram();
        qint64 login = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList windows = programWindows();
                const QList<qint64> ids = programWindowIds();
                login = ids.value(0);
                return windows.size() == 1 && ids.size() == 1 && windows[0].endsWith(" focused");
            },
            15000));
        // Mapped is not yet drawn, and a Return before the login frame is drawn reaches no box.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QByteArray now = screen();
                return !now.isEmpty() && now != before;
            },
            10000));
        bool gone = false;
        for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
            ASSERT_EQ(asUser("wtype", {"-k", "Return"}), 0);
            gone = waitUntil([&] { return !programWindowIds().contains(login); }, 2000);
        }
        ASSERT_TRUE(gone) << "the login window stayed";
        // A login window that went because the login clock ended the program shows in the command check
        // below. The notice of the keys the desktop did not let the program take is a dialog, answered with
        // Return; the start-up notice after it fades by itself, and any key pressed meanwhile (each press
        // of another client's virtual keyboard gives it the focus anew) keeps it up as a notice being read.
        bool noticeGone = false;
        for (int attempt = 0; attempt < 5 && !noticeGone; ++attempt) {
            QStringList windows;
            if (!waitUntil(
                    [&] {
                        windows = programWindows();
                        return !windows.isEmpty();
                    },
                    3000)) {
                noticeGone = true;
                break;
            }
            if (windows.value(0).startsWith("floating "))
                ASSERT_EQ(asUser("wtype", {"-k", "Return"}), 0);
            noticeGone = waitUntil([&] { return programWindows().isEmpty(); }, 10000);
        }
        if (!noticeGone)
            keep("wayland-after-login-failed.png", screen());
        ASSERT_TRUE(noticeGone) << "the start-up notice stayed: "
                                << programWindows().join(", ").toStdString();
        QByteArray answer;
        ASSERT_EQ(asUser(m_home.path() + "/program/mivora", {"menu", "NoSuchMenu"}, &answer), 3)
            << "the program does not answer its command line";
    }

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

    /// Presses the bound key with a virtual keyboard, as a person presses it, until a menu of the program is
    /// mapped (the program answers `mivora menu` only once its items are loaded).
    bool pressForMenu(const QStringList& wtypeKeys) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (asUser("wtype", wtypeKeys) != 0)
                return false;
            if (waitUntil([&] { return !programWindows().isEmpty(); }, 3000))
                return true;
        }
        return false;
    }

    bool menuCloses() const {
        return waitUntil([&] { return programWindows().isEmpty(); }, 10000);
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
    QProcess m_textWindow;
    QString m_typedFile;
};

} // namespace

// A key bound in the compositor opens the menu; the item chosen by its first letter is what another client
// pastes once the menu is gone, with no window of the program left to serve it.
TEST_F(ProgramOnSway, AnItemChosenByItsFirstLetterIsWhatAnotherClientPastes) {
    bind("ctrl+alt+p", {"menu", "PersonalKXMenu"});
    ASSERT_TRUE(pressForMenu({"-M", "ctrl", "-M", "alt", "p", "-m", "alt", "-m", "ctrl"}))
        << "the bound key opened no menu";
    keep("wayland-personal-menu.png", screen());
    ASSERT_EQ(asUser("wtype", {"g"}), 0);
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
    ASSERT_TRUE(pressForMenu({"-M", "ctrl", "-M", "alt", "y", "-m", "alt", "-m", "ctrl"}));
    keep("wayland-template-menu.png", screen());
    ASSERT_EQ(asUser("wtype", {"l"}), 0);
    ASSERT_TRUE(menuCloses());
    QByteArray pasted;
    EXPECT_TRUE(pasteBecomes("Dear Ann from Paris (0)\nDear Bob from Rome (1)\n", &pasted))
        << pasted.toStdString();

    ASSERT_EQ(wlCopy("Mixed Case text"), 0);
    QByteArray output;
    ASSERT_EQ(asUser(m_home.path() + "/program/mivora", {"run", "TextManipulation_CaseChange"}, &output), 0);
    ASSERT_TRUE(waitUntil([&] { return !programWindows().isEmpty(); }, 10000)) << "no Change Case menu";
    keep("wayland-change-case.png", screen());
    ASSERT_EQ(asUser("wtype", {"-k", "Down", "-k", "Return"}), 0);
    ASSERT_TRUE(menuCloses());
    EXPECT_TRUE(pasteBecomes("MIXED CASE TEXT", &pasted)) << pasted.toStdString();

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
