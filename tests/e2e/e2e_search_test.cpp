/*
 * Exercises the search hot key's Find window, the results menu and the export hot key on a copy
 * with two Personal items. SetUp installs a shell script as VISUAL that copies whatever file it is
 * handed to opened.txt, so the test can read what the export opened. The test types a query and
 * sends a result to the clipboard. It then reopens the results menu to export a table and triggers
 * the full export.
 */
#include "ProgramDriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

class SearchingProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        // The editor copies the file it is given, so the test sees what the export opened.
        QFile editor(editorFolder.path() + "/editor");
        ASSERT_TRUE(editor.open(QIODevice::WriteOnly));
        // The script copies its first argument to opened.txt in the temporary folder; ExeOwner
        // makes it runnable.
        editor.write("#!/bin/sh\ncp \"$1\" \"" + editorFolder.path().toUtf8() + "/opened.txt\"\n");
        editor.close();
        editor.setPermissions(editor.permissions() | QFile::ExeOwner);
        // The program starts this script as its editor through VISUAL.
        program.setEnvironmentVariable("VISUAL", editor.fileName());
        ASSERT_TRUE(program.addPersonalItem(1001, "Invoice", "Please fill the form"));
        ASSERT_TRUE(program.addPersonalItem(1002, "Receipt", "Paid in full"));
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    // Waits up to 5 s until a window titled Find is present when shown is true, or gone when it is
    // false.
    bool findWindowShown(bool shown) const {
        return program.waitForWindows(
            [shown](const std::vector<mivora::test::Window>& windows) {
                const bool found = std::any_of(windows.begin(), windows.end(),
                                               [](const auto& w) { return w.title == "Find"; });
                return found == shown;
            },
            5000);
    }
    QString dataFile(const QString& name) const {
        return program.homePath() + "/profile/My Documents/mivora/" + name;
    }

    QTemporaryDir editorFolder;
    ProgramDriver program;
};

} // namespace

TEST_F(SearchingProgram, FindShowsResultsThatGoToTheClipboardAndExportFromTheResultsMenu) {
    ProgramDriver::xdotool({"mousemove", "400", "300"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+g"});
    ASSERT_TRUE(findWindowShown(true)) << "the search hot key opened no Find window";
    ProgramDriver::xdotool({"type", "--delay", "20", "invoice form"});
    ProgramDriver::screenshot("find-window");
    ProgramDriver::xdotool({"key", "Return"});
    // Return closes the Find window and opens the results menu.
    EXPECT_TRUE(findWindowShown(false));
    ASSERT_TRUE(program.waitForPopup()) << "no results menu\n" << program.log().toStdString();
    ProgramDriver::screenshot("search-results");
    // Down lands on the first export entry; the results stand in the column to its right.
    ProgramDriver::xdotool({"key", "Down", "Right", "Return"});
    ASSERT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Please fill the form"))
        << ProgramDriver::clipboardText().toStdString();

    // The query is stored in recent_searches.txt, one line per search.
    QFile recent(dataFile("recent_searches.txt"));
    ASSERT_TRUE(recent.open(QIODevice::ReadOnly));
    EXPECT_EQ(recent.readAll(), "invoice form\n");

    // The results hot key brings the same menu back; its first entry exports the results as a table.
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+9"});
    ASSERT_TRUE(program.waitForPopup()) << "the results hot key opened no menu";
    ProgramDriver::xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(program.waitForNoPopup());
    // The table row is tab separated: the caption, the caption again, then the text in quotes.
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Invoice\tInvoice\t\"Please fill the form\""))
        << ProgramDriver::clipboardText().toStdString();

    // The export hot key writes every item to the data folder's file and opens it in the editor.
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+e"});
    QFile opened(editorFolder.path() + "/opened.txt");
    // A timeout here is not asserted; the open below fails, with the log, if the editor never ran.
    waitUntil([&] { return opened.exists() && opened.size() > 0; }, 10000);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the editor was not started\n"
                                                  << program.log().toStdString();
    const QByteArray csv = opened.readAll();
    // export.csv rows are quoted key, caption and text fields, each row ended by CRLF.
    EXPECT_TRUE(csv.contains("\"1001\",\"Invoice\",\"Please fill the form\"\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"1002\",\"Receipt\",\"Paid in full\"\r\n")) << csv.toStdString();
    EXPECT_TRUE(QFile::exists(dataFile("export.csv")));
    ProgramDriver::screenshot("export-done");
    // The "Done!" box.
    ProgramDriver::xdotool({"key", "Return"});
}
