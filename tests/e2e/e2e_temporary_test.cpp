#include "ProgramDriver.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

class TemporaryStorageProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    /// Presses a hot key and waits until the program has handled it: a hot key shows the clipboard's text in
    /// the notice, which then hides again.
    bool pressAndWait(const QString& hotKey) {
        ProgramDriver::xdotool({"key", "--clearmodifiers", hotKey});
        return program.waitForNotice() && program.noticeHidden();
    }
    /// Opens the temporary menu with its hot key and presses `keys` in it.
    bool inTemporaryMenu(const QStringList& keys) {
        ProgramDriver::xdotool({"mousemove", "400", "300"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+j"});
        if (!program.waitForPopup())
            return false;
        for (const QString& key : keys)
            ProgramDriver::xdotool({"key", key});
        return program.waitForNoPopup();
    }
    std::optional<Window> windowTitled(const QString& title) {
        std::optional<Window> found;
        program.waitForWindows(
            [&](const std::vector<Window>& windows) {
                const auto it = std::find_if(windows.begin(), windows.end(),
                                             [&](const Window& w) { return w.title == title; });
                if (it != windows.end())
                    found = *it;
                return found.has_value();
            },
            10000);
        return found;
    }

    ProgramDriver program;
};

TEST_F(TemporaryStorageProgram, CollectedTextsAreChosenMergedAndSavedIntoThePersonalMenu) {
    for (const char* text : {"first text", "second text"}) {
        ASSERT_TRUE(ProgramDriver::setClipboardText(text));
        ASSERT_TRUE(pressAndWait("ctrl+alt+Insert")) << text;
    }

    // The commands fill the middle column; the stored entries start the third. Choosing the first puts its
    // text back on the clipboard.
    ASSERT_TRUE(inTemporaryMenu({"Down", "Right", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("first text"))
        << ProgramDriver::clipboardText().toStdString();

    // Merge All.
    ASSERT_TRUE(inTemporaryMenu({"Down", "Down", "Down", "Return"}));
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("first text\nsecond text\n"))
        << ProgramDriver::clipboardText().toStdString();

    // Copy to Knowledge Base: the first line into the folder the picker opens on, Personal Knowledge Base.
    ASSERT_TRUE(inTemporaryMenu({"Down", "Down", "Down", "Down", "Return"}));
    const auto window = windowTitled("Copy to Knowledge Base");
    ASSERT_TRUE(window) << "the save window did not appear";
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    // The list has the focus with its first line current but not selected: Down and Up select it.
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Up"});
    ProgramDriver::screenshot("copy-items-window");
    ProgramDriver::xdotool({"key", "alt+o"});
    std::optional<Window> report;
    program.waitForWindows(
        [&](const std::vector<Window>& windows) {
            for (const Window& w : windows)
                if (w.title == "Mivora" && w.rect.width() > 100)
                    report = w;
            return report.has_value();
        },
        10000);
    ASSERT_TRUE(report) << "no message after OK\n" << program.log().toStdString();
    ProgramDriver::screenshot("items-saved");
    ProgramDriver::xdotool({"windowactivate", "--sync", report->id});
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(program.waitForWindows(
        [](const std::vector<Window>& windows) {
            return std::none_of(windows.begin(), windows.end(),
                                [](const Window& w) { return w.title == "Copy to Knowledge Base"; });
        },
        10000));

    // The saved item is the Personal menu's first entry.
    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ProgramDriver::xdotool({"mousemove", "400", "300"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
    ASSERT_TRUE(program.waitForPopup());
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::screenshot("personal-menu-with-saved-item");
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("first text"))
        << ProgramDriver::clipboardText().toStdString();
}

} // namespace
