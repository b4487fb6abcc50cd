/*
 * Checks that files copied the way a file manager copies them come back on the clipboard as their
 * bare names. The test installs and logs into the program, then writes two files in its home: one
 * in a subfolder, one with a space in its name. copyFiles hands their paths to xclip as a
 * `text/uri-list`. Then the Copied Files hot key opens the menu, an entry is chosen with the
 * keyboard, and the clipboard is polled for the names.
 */
#include "ProgramDriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

/// Puts the files on the clipboard as a file manager's copy does: a `text/uri-list` and nothing else.
bool copyFiles(const QStringList& paths) {
    QByteArray list;
    // Each path becomes a percent-encoded file URL ended by CRLF, so "beta notes.txt" travels with
    // its space encoded.
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    QProcess p;
    p.start("xclip", {"-i", "-selection", "clipboard", "-t", "text/uri-list"});
    p.write(list);
    p.closeWriteChannel();
    // The exit of this xclip is not what decides success; the poll below does.
    p.waitForFinished(10000);
    // xclip offers the list only once its server half runs in the background.
    return waitUntil(
        [] {
            // Asks the clipboard owner which targets it offers; the list counts as offered once
            // `text/uri-list` is among them.
            QProcess targets;
            targets.start("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
            targets.waitForFinished(5000);
            return targets.readAllStandardOutput().contains("text/uri-list");
        },
        5000);
}

} // namespace

TEST(CopiedFilesOnTheRealProgram, TheNamesOfFilesCopiedInTheFileManagerReachTheClipboard) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());

    const QDir home(program.homePath());
    ASSERT_TRUE(home.mkpath("copied/sub"));
    QStringList paths;
    // The second file sits one folder deeper and has a space, so the expected result tests both
    // dropping the folder and decoding the name.
    for (const char* name : {"copied/alpha.txt", "copied/sub/beta notes.txt"}) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        paths << file.fileName();
    }
    ASSERT_TRUE(copyFiles(paths)) << "xclip did not offer the file list";

    // The Copied Files menu; its second entry gives the names of the copied files.
    ProgramDriver::xdotool({"mousemove", "500", "500"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+7"});
    ASSERT_TRUE(program.waitForPopup()) << "the Copied Files hot key opened no menu";
    ProgramDriver::screenshot("copied-files-menu");
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Return"});

    // Base names only, in the order they were copied, joined by a newline with none after the
    // last.
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("alpha.txt\nbeta notes.txt", 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    ProgramDriver::screenshot("copied-files-names");
}
