/*
 * End-to-end tests that install the program, start it, log in, and then drive the display with
 * xdotool the way a user would. Each test checks the outcome from outside: a popup's place and
 * size, the notice, the clipboard text, which window is active, the process exit, or rows in the
 * Personal database. The fixture replaces the text editor with a small script through VISUAL, so
 * the Notepad hot key leaves a copy of the file it opened.
 */
#include "ProgramDriver.h"
#include "WindowSearch.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using mivora::test::ProgramDriver;
using mivora::test::searchWindows;
using mivora::test::waitUntil;

namespace {

// Each test gets a fresh install with two Personal items and a logged-in program. Items are added
// before start() so the program finds them when it starts, and the editor script exists before
// start() as well.
class RunningProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        // The text editor copies the file it is given, so a test can see what it was asked to open.
        QFile editor(editorFolder.path() + "/editor");
        ASSERT_TRUE(editor.open(QIODevice::WriteOnly));
        // The folder path is written into the script itself, so the copy always lands in this
        // test's temporary folder, whatever directory the program runs the editor from.
        editor.write("#!/bin/sh\ncp \"$1\" \"" + editorFolder.path().toUtf8() + "/opened.txt\"\n");
        editor.close();
        // Without the owner's execute bit the program could not run the script as its VISUAL
        // editor.
        editor.setPermissions(editor.permissions() | QFile::ExeOwner);
        program.setEnvironmentVariable("VISUAL", editor.fileName());
        ASSERT_TRUE(program.addPersonalItem(1001, "Greeting", "Hello from the knowledge base"));
        ASSERT_TRUE(program.addPersonalItem(1002, "Letter", "Dear %1 from %2 (##)", 6, 16));
        // Starting only after the environment and items are set means the process gets VISUAL and
        // reads both seeded rows.
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
    }

    QTemporaryDir editorFolder;
    ProgramDriver program;
};

} // namespace

TEST_F(RunningProgram, NoticeFadesOutOnItsSixthTickAndAHotKeyOpensItsMenuAtThePointer) {
    // The start-up notice is up; six ticks of 200 ms and the hiding animation later it is gone.
    EXPECT_TRUE(program.noticeHidden()) << "the start-up notice stayed on screen";

    ProgramDriver::xdotool({"mousemove", "400", "300"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+m"});
    ASSERT_TRUE(program.waitForPopup()) << "the Text Manipulation hot key opened no menu";
    const QRect menu = *program.popup();
    // The pointer was moved to (400, 300) just before the hot key, so a menu placed at the pointer
    // has exactly that top-left corner.
    EXPECT_EQ(menu.topLeft(), QPoint(400, 300)) << "the menu opens at the pointer";
    EXPECT_GT(menu.width(), 2 * 150) << "its header column and its folders column";
    ProgramDriver::screenshot("text-manipulation-menu");
    ProgramDriver::xdotool({"key", "Escape"});
    EXPECT_TRUE(program.waitForNoPopup());
}

TEST_F(RunningProgram, HighlightingAnItemShowsItsPathAndTextInTheNotice) {
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"mousemove", "500", "500"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
    ASSERT_TRUE(program.waitForPopup());
    // The header is disabled: Down lands on the item.
    ProgramDriver::xdotool({"key", "Down"});
    // The result is kept and checked after the screenshot, so the picture shows the notice while
    // it is still up rather than after a failed assertion.
    const bool shown = program.waitForNotice();
    ProgramDriver::screenshot("highlighted-item");
    EXPECT_TRUE(shown) << "the notice with the item's text did not appear";
    ProgramDriver::xdotool({"key", "Escape"});
    EXPECT_TRUE(program.waitForNoPopup());
}

TEST_F(RunningProgram, ChoosingItemsAndCommandsWorksOnTheClipboard) {
    ASSERT_TRUE(program.noticeHidden());
    // The lambda returns false if no menu opens or if it does not close after Return, so one
    // ASSERT covers both ways a choice can fail.
    auto choose = [&](const QString& hotKey) {
        ProgramDriver::xdotool({"mousemove", "500", "500"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", hotKey});
        if (!program.waitForPopup())
            return false;
        // The folder's header is disabled: Down lands on its first entry.
        ProgramDriver::xdotool({"key", "Down"});
        ProgramDriver::xdotool({"key", "Return"});
        return program.waitForNoPopup();
    };

    // A knowledge item puts its text on the clipboard.
    ASSERT_TRUE(choose("ctrl+alt+p"));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Hello from the knowledge base"))
        << ProgramDriver::clipboardText().toStdString();

    // A template is expanded once per clipboard row.
    ASSERT_TRUE(ProgramDriver::setClipboardText("Ann,Paris\nBob,Rome\n"));
    ASSERT_TRUE(choose("ctrl+alt+y"));
    // Each clipboard row is split on commas into %1 and %2, and ## becomes the row's zero-based
    // index. For example, row 0, "Ann,Paris", gives "Dear Ann from Paris (0)".
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Dear Ann from Paris (0)\nDear Bob from Rome (1)\n"))
        << ProgramDriver::clipboardText().toStdString();

    // Upper case from the Change Case menu changes the clipboard, and Undo brings back what it was.
    ASSERT_TRUE(ProgramDriver::setClipboardText("Mixed Case text"));
    ASSERT_TRUE(choose("ctrl+alt+u"));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("MIXED CASE TEXT"))
        << ProgramDriver::clipboardText().toStdString();
    // Undo is run by its own hot key. No menu opens, so nothing waits for a popup here.
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+z"});
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Mixed Case text"))
        << ProgramDriver::clipboardText().toStdString();
    ProgramDriver::screenshot("clipboard-commands");
}

TEST_F(RunningProgram, VirtualTypeTypesTheClipboardIntoTheFocusedWindow) {
    ASSERT_TRUE(program.noticeHidden());
    QTemporaryDir folder;
    const QString received = folder.path() + "/received.txt";
    QProcess window;
    window.start(MIVORA_TEXT_WINDOW, {received});
    ASSERT_TRUE(window.waitForStarted(5000));
    // The --sync flag waits for the helper's window. value(0) yields an empty id if none matched,
    // and the next line turns that into a failure.
    const QString id =
        searchWindows({"--sync", "--onlyvisible", "--name", "mivora-e2e-text-window"}).value(0);
    ASSERT_FALSE(id.isEmpty());
    ProgramDriver::xdotool({"windowactivate", "--sync", id});
    ASSERT_TRUE(ProgramDriver::setClipboardText("Typed by Mivora, 42!"));
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+v"});
    QString text;
    // The file may not exist yet or may be only partly written, so each poll reads it again. The
    // result of waitUntil is ignored because the EXPECT_EQ below reports the last text read.
    waitUntil(
        [&] {
            QFile file(received);
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.readAll());
            return text == "Typed by Mivora, 42!";
        },
        5000);
    ProgramDriver::screenshot("virtual-type");
    EXPECT_EQ(text, "Typed by Mivora, 42!");
    // Killing and waiting keeps the helper window from outliving the test and receiving keys in
    // later ones.
    window.kill();
    window.waitForFinished(5000);
}

TEST_F(RunningProgram, FocusGoesBackToTheWindowThatHadItWhenTheMenuCloses) {
    ASSERT_TRUE(program.noticeHidden());
    QProcess other;
    other.start("xmessage", {"-name", "mivora-e2e-target", "the window the user works in"});
    ASSERT_TRUE(other.waitForStarted(5000));
    const QString target =
        searchWindows({"--sync", "--onlyvisible", "--classname", "mivora-e2e-target"}).value(0);
    ASSERT_FALSE(target.isEmpty());
    ProgramDriver::xdotool({"windowactivate", "--sync", target});
    // The target must be active before the menu opens; otherwise a later match would prove nothing
    // about the focus coming back.
    ASSERT_EQ(ProgramDriver::xdotool({"getactivewindow"}).trimmed(), target);

    ProgramDriver::xdotool({"mousemove", "300", "300"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+m"});
    ASSERT_TRUE(program.waitForPopup());
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());
    // The focus may come back a little after the popup has closed, so this polls instead of
    // checking once.
    const bool back =
        waitUntil([&] { return ProgramDriver::xdotool({"getactivewindow"}).trimmed() == target; }, 5000);
    EXPECT_TRUE(back) << "the focus did not return to the window that had it";
    other.kill();
    other.waitForFinished(5000);
}

TEST_F(RunningProgram, TrayRightButtonOpensTheRootMenuAndExitChosenWithTheKeyboardEndsTheProgram) {
    ASSERT_TRUE(program.noticeHidden());
    ASSERT_TRUE(waitUntil([&] { return program.trayIcon().has_value(); }, 10000))
        << "no tray icon (is a tray host running?)";
    // The tray host may still be packing its icons when this one arrives, so a press that lands nowhere is
    // tried again where the icon is now.
    bool opened = false;
    // There are at most five attempts. An attempt where the icon is not found still counts, and
    // each attempt waits only 2 s for the popup.
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        const auto icon = program.trayIcon();
        if (!icon)
            continue;
        // A single xdotool call moves the pointer and then presses the right button at the icon's
        // current centre.
        ProgramDriver::xdotool({"mousemove", QString::number(icon->center().x()),
                                QString::number(icon->center().y()), "click", "3"});
        opened = program.waitForPopup(2000);
    }
    ASSERT_TRUE(opened) << "the tray's right button opened no menu";
    const QRect root = *program.popup();
    EXPECT_EQ(root.topLeft(), QPoint(0, 0)) << "a menu from the tray opens at the top-left corner";
    EXPECT_GT(root.width(), 8 * root.height()) << "the root menu stands in columns";
    ProgramDriver::screenshot("root-menu");

    // "Exit" is the only root entry whose caption starts with E.
    ProgramDriver::xdotool({"key", "e"});
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForExit(15000)) << "Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);
    QProcess sqlite;
    // The database is read only after waitForExit, so the shutdown's removal of the login rows has
    // already finished.
    sqlite.start("sqlite3", {program.personalDatabase(), "select count(*) from loginregister"});
    sqlite.waitForFinished(10000);
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), "0") << "the shutdown removes the login rows";
}

TEST_F(RunningProgram, NotepadHotKeyOpensTheClipboardTextInTheTextEditor) {
    ASSERT_TRUE(program.noticeHidden());
    ASSERT_TRUE(ProgramDriver::setClipboardText("First line\nsecond line"));
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+n"});
    QFile opened(editorFolder.path() + "/opened.txt");
    // The wait's result is ignored. If the file never appears, the open below fails with the
    // message that names the cause.
    waitUntil([&] { return opened.exists(); }, 5000);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the editor was not started";
    // The opened file ends with a newline that the clipboard text lacks, and the clipboard itself
    // stays unchanged, as the last check shows.
    EXPECT_EQ(opened.readAll(), "First line\nsecond line\n");
    EXPECT_TRUE(QFile::exists(program.homePath() + "/documents/mivora temp.txt"));
    EXPECT_EQ(ProgramDriver::clipboardText(), "First line\nsecond line") << "the clipboard keeps its text";
}
