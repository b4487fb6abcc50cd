#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <functional>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;
using mivora::test::Window;

namespace {

/// The Organizer on the real program. Personal holds a folder and two items, so that the tree's rows are
/// known: the Personal root, "Archive", "Greeting", "Zebra", then the roots that follow.
class OrganizerWindow : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        install();
        if (!HasFatalFailure())
            begin();
    }

    void install() {
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.addPersonalItem(1001, "Archive", ""));
        ASSERT_TRUE(program.addPersonalItem(1002, "Greeting", "Hello there"));
        ASSERT_TRUE(program.addPersonalItem(1003, "Zebra", "last one"));
        program.queryPersonal("update ClipboardItems set bmenustyle = 3 where lclipkey = 1001");
        // A short drag delay keeps the drags quick.
        QSettings settings(program.homePath() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
        settings.setValue("frmOrganizer./Timer Master", "300");
        settings.sync();
    }
    void begin() {
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    /// Opens the Organizer with its hot key, or from the tray's menu, and gives it the keyboard.
    std::optional<Window> openOrganizer(bool fromTray = false) {
        if (fromTray) {
            if (!program.openRootMenu())
                return std::nullopt;
            ProgramDriver::xdotool({"key", "m", "Right", "o", "Return"});
        } else {
            ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+o"});
        }
        auto window = program.waitForWindowTitled("Organizer");
        if (window)
            ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
        return window;
    }

    /// Where row `row` of the tree shows its caption, `depth` levels down. The tree fills the left frame
    /// from its top-left corner; rows have one height, and each level indents by the same step.
    static QPoint treeRow(int row, int depth) {
        return {kTreeLeft + kIndent * (depth + 1) + 30, kTreeTop + row * kRowHeight + kRowHeight / 2};
    }
    static void moveTo(const Window& w, QPoint at) {
        ProgramDriver::xdotool(
            {"mousemove", "--window", w.id, QString::number(at.x()), QString::number(at.y())});
    }
    static void clickAt(const Window& w, QPoint at, const char* button = "1") {
        moveTo(w, at);
        ProgramDriver::xdotool({"click", button});
    }

    /// The context menu of a tree row, its entry `steps` down from the caption line.
    void chooseFromContextMenu(const Window& w, QPoint row, int steps) {
        clickAt(w, row);
        const auto before = program.visibleWindows().size();
        clickAt(w, row, "3");
        ASSERT_TRUE(waitForMoreWindows(before)) << "no context menu opened";
        for (int i = 0; i < steps; ++i)
            ProgramDriver::xdotool({"key", "Down"});
        ProgramDriver::xdotool({"key", "Return"});
    }
    /// Drags from one point of the window to another, as a hand would: press, hold until the drag has
    /// started (the window's drag timer starts it, not the first move), move in steps, release.
    void dragRow(const Window& w, QPoint from, QPoint to) {
        moveTo(w, from);
        const auto before = program.visibleWindows().size();
        ProgramDriver::xdotool({"mousedown", "1"});
        ASSERT_TRUE(waitForMoreWindows(before)) << "no drag started";
        for (int step = 1; step <= 6; ++step)
            moveTo(w, from + (to - from) * step / 6);
        ProgramDriver::screenshot("organizer-dragging");
        ProgramDriver::xdotool({"mouseup", "1"});
    }
    /// A context menu, and the picture a drag carries under the pointer, are windows of their own.
    bool waitForMoreWindows(std::size_t before) const {
        return waitUntil([&] { return program.visibleWindows().size() > before; }, 5000);
    }
    // The context menu's entries, counted with Down from the caption line at its top.
    static constexpr int kRename = 4;
    static constexpr int kDelete = 5;

    /// Chooses from the Personal knowledge menu with the keys given; what the chosen item gives is then on
    /// the clipboard.
    bool choosePersonal(const QStringList& keys) {
        if (!ProgramDriver::setClipboardText("something else"))
            return false;
        ProgramDriver::xdotool({"mousemove", "500", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
        if (!program.waitForPopup())
            return false;
        for (const QString& key : keys)
            ProgramDriver::xdotool({"key", key});
        return program.waitForNoPopup();
    }

    QString personal(const QString& sql) const { return program.queryPersonal(sql); }

    static QPoint fromBottomLeft(const Window& w, int dx, int dy) { return {dx, w.rect.height() - dy}; }
    static QPoint fromBottomRight(const Window& w, int dx, int dy) {
        return {w.rect.width() - dx, w.rect.height() - dy};
    }
    /// A picture of the window alone, into the artifacts folder when one is set.
    static void windowShot(const Window& w, const QString& name) {
        const QString folder = qEnvironmentVariable("MIVORA_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QProcess::execute("import", {"-window", w.id, folder + "/" + name + ".png"});
    }

    // The layout as the window's form makes it, in pixels of the window: the tree's first row below its
    // top-left corner, the find box, "Next" and "Save" on one line above the status bar.
    static constexpr int kTreeLeft = 17;
    static constexpr int kTreeTop = 19;
    static constexpr int kRowHeight = 18;
    static constexpr int kIndent = 20;
    static constexpr int kEditRowFromBottom = 52;
    static constexpr int kNextFromMiddle = 55;
    static constexpr int kSaveFromRight = 143;

    /// Runs when the test object goes, after the program has ended.
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() {
            if (run)
                run();
        }
    } atEnd;
    ProgramDriver program;
};

/// The same with the Shared database on the PostgreSQL server of the test run.
class OrganizerWithSharedServer : public OrganizerWindow {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        MIVORA_REQUIRE_POSTGRES(server);
        m_server = server;
        m_database = QString("mivora_e2e_organizer_%1").arg(QCoreApplication::applicationPid());
        install();
        ASSERT_TRUE(
            program.useSharedServer(server.host, server.port, server.user, server.password, m_database));
        atEnd.run = [server = m_server, database = m_database] {
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(server.user, server.password, server.host)
                                           .arg(server.port),
                                       "-qc", "drop database if exists " + database + " with (force)"});
        };
        begin();
    }
    /// The first column of the first row a query of the Shared database gives; empty without one.
    QString shared(const QString& sql) const {
        mivora::platform::Connection connection(m_server.connectionString(m_database));
        const auto rows = connection.open(sql);
        return rows.eof() ? QString() : rows.value(0).toString();
    }

    mivora::test::PgServer m_server;
    QString m_database;
};

} // namespace

TEST_F(OrganizerWindow, FindingAnItemAndSavingItsNewTextChangesWhatItsMenuEntryGives) {
    const auto w = openOrganizer(true);
    ASSERT_TRUE(w) << "the tray's menu opened no Organizer\n" << program.log().toStdString();
    clickAt(*w, fromBottomLeft(*w, 100, kEditRowFromBottom));
    ProgramDriver::xdotool({"type", "--delay", "20", "greet"});
    // "Next" ends the left half, which takes half the window's width.
    clickAt(*w, fromBottomLeft(*w, w->rect.width() / 2 - kNextFromMiddle, kEditRowFromBottom));
    // The item found shows its text in the editor, which takes the keyboard.
    ProgramDriver::xdotool({"key", "ctrl+a"});
    ProgramDriver::xdotool({"type", "--delay", "20", "Good morning"});
    windowShot(*w, "organizer-window");
    clickAt(*w, fromBottomRight(*w, kSaveFromRight, kEditRowFromBottom));
    EXPECT_TRUE(waitUntil(
        [&] {
            return personal("select musertext from ClipboardMemo where lmemokey = 1002") == "Good morning";
        },
        5000))
        << personal("select musertext from ClipboardMemo where lmemokey = 1002").toStdString();

    ASSERT_TRUE(choosePersonal({"g", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Good morning"))
        << ProgramDriver::clipboardText().toStdString();
}

TEST_F(OrganizerWindow, AnItemDraggedOntoAFolderMovesIntoItInTheDatabaseAndTheMenu) {
    const auto w = openOrganizer();
    ASSERT_TRUE(w) << program.log().toStdString();
    const QPoint greeting = treeRow(2, 1);
    const QPoint archive = treeRow(1, 1);
    ASSERT_NO_FATAL_FAILURE(dragRow(*w, greeting, archive));
    EXPECT_TRUE(waitUntil(
        [&] { return personal("select lparentkey from ClipboardItems where lclipkey = 1002") == "1001"; },
        5000));
    EXPECT_EQ(personal("select ilevel from ClipboardItems where lclipkey = 1002"), "2");
    // A move inside one database keeps the key and leaves no second copy behind.
    EXPECT_EQ(personal("select count(*) from ClipboardItems where smenutext = 'Greeting'"), "1");

    ASSERT_TRUE(choosePersonal({"a", "Right", "Down", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Hello there"))
        << ProgramDriver::clipboardText().toStdString();
}

TEST_F(OrganizerWindow, ARenamedItemHasItsNewCaptionInTheDatabaseAndTheMenu) {
    const auto w = openOrganizer();
    ASSERT_TRUE(w) << program.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseFromContextMenu(*w, treeRow(2, 1), kRename));
    ProgramDriver::xdotool({"key", "ctrl+a"});
    ProgramDriver::xdotool({"type", "--delay", "20", "Welcome"});
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(waitUntil(
        [&] { return personal("select smenutext from ClipboardItems where lclipkey = 1002") == "Welcome"; },
        5000));
    EXPECT_EQ(personal("select musertext from ClipboardMemo where lmemokey = 1002"), "Hello there");

    ASSERT_TRUE(choosePersonal({"w", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Hello there"))
        << ProgramDriver::clipboardText().toStdString();
}

TEST_F(OrganizerWindow, DeletingAnItemAfterYesTakesItOutOfTheDatabaseAndTheMenu) {
    const auto w = openOrganizer();
    ASSERT_TRUE(w) << program.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseFromContextMenu(*w, treeRow(2, 1), kDelete));
    const auto question = program.waitForWindowTitled("Mivora - Delete Item");
    ASSERT_TRUE(question) << "Delete asked nothing";
    ProgramDriver::screenshot("organizer-delete-question");
    ProgramDriver::xdotool({"key", "y"});
    ASSERT_TRUE(program.waitForWindowGone("Mivora - Delete Item"));
    EXPECT_TRUE(waitUntil(
        [&] { return personal("select itemDeleted from ClipboardItems where lclipkey = 1002") == "1"; },
        5000));
    EXPECT_EQ(personal("select count(*) from ClipboardItems where itemDeleted is not null"), "1");

    // The second entry of Personal, once "Greeting", is now "Zebra".
    ASSERT_TRUE(choosePersonal({"Down", "Down", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("last one")) << ProgramDriver::clipboardText().toStdString();
}

// With the Shared database in use its two roots come first: Personal's root is the third row, "Greeting"
// the fifth.
TEST_F(OrganizerWithSharedServer, AnItemDraggedIntoTheSharedDatabaseIsStoredThereBeforeItLeavesPersonal) {
    const auto w = openOrganizer();
    ASSERT_TRUE(w) << program.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(dragRow(*w, treeRow(4, 1), treeRow(0, 0)));
    EXPECT_TRUE(waitUntil(
        [&] { return personal("select itemDeleted from ClipboardItems where lclipkey = 1002") == "1"; },
        10000))
        << program.log().toStdString();
    EXPECT_EQ(shared("select ilevel from ClipboardItems where smenutext = 'Greeting' and lparentkey = 2 and "
                     "itemDeleted is null"),
              "1");
    EXPECT_EQ(shared("select musertext from ClipboardMemo, ClipboardItems where lmemokey = lclipkey and "
                     "smenutext = 'Greeting'"),
              "Hello there");

    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ProgramDriver::xdotool({"mousemove", "500", "400"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+s"});
    ASSERT_TRUE(program.waitForPopup());
    ProgramDriver::xdotool({"key", "g", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Hello there"))
        << ProgramDriver::clipboardText().toStdString();
}
