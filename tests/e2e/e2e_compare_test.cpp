#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

class CompareOnTheRealProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    /// Opens the Miscellaneous menu and runs its entry `downs` steps below the top.
    std::optional<Window> openFromMiscellaneous(int downs, const QString& title) {
        ProgramDriver::xdotool({"mousemove", "500", "500"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+8"});
        if (!program.waitForPopup())
            return std::nullopt;
        for (int i = 0; i < downs; ++i)
            ProgramDriver::xdotool({"key", "Down"});
        ProgramDriver::xdotool({"key", "Return"});
        return program.waitForWindowTitled(title);
    }

    void click(const Window& window, int fromRight, int fromBottom) {
        ProgramDriver::xdotool({"mousemove", "--window", window.id,
                                QString::number(window.rect.width() - fromRight),
                                QString::number(window.rect.height() - fromBottom)});
        ProgramDriver::xdotool({"click", "1"});
    }

    ProgramDriver program;
};

TEST_F(CompareOnTheRealProgram, TwoListsFromTheClipboardGiveTheReportOnTheClipboard) {
    ASSERT_TRUE(ProgramDriver::setClipboardText("x\ny\nz"));
    const std::optional<Window> window = openFromMiscellaneous(3, "Compare Columns");
    ASSERT_TRUE(window) << "Compare Lists opened no window\n" << program.log().toStdString();
    // The notice that showed the entry's help line goes away on its own; until then it may cover the window.
    ASSERT_TRUE(program.noticeHidden());

    // The name box has the keyboard; Enter in it adds the list on the clipboard under that name.
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    ProgramDriver::xdotool({"type", "A"});
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(ProgramDriver::setClipboardText("y\nz\nw\n"));
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    ProgramDriver::xdotool({"type", "B"});
    ProgramDriver::xdotool({"key", "Return"});
    ProgramDriver::screenshot("compare-two-lists");
    // Analyse is the button in the bottom right corner.
    click(*window, 45, 22);

    const QString dashes(40, '-');
    const QString expected =
        "y\nz\nw\n"
        "Total Distinct Items :4\n" +
        dashes + "\nItems Common to all:\ny\nz\n\nTotal Common Items :2\n" + dashes +
        "\n\n\n\n\n"
        "Items Only found in :A\nx\n\nTotal Distinct Items for :A (1)\n" +
        dashes + "\nItems Only found in :B\nw\n\nTotal Distinct Items for :B (1)\n" + dashes + "\n" +
        QString(16, '\n') + "Items NOT Found in  :A\nw\n\nTotal Items Missing :A (1)\n" + dashes +
        "\nItems NOT Found in  :B\nx\n\nTotal Items Missing :B (1)\n" + dashes + "\n\n\n\n";
    EXPECT_TRUE(ProgramDriver::clipboardBecomes(expected, 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    EXPECT_TRUE(program.waitForWindowGone("Compare Columns")) << "the window stays after the report";
    ProgramDriver::screenshot("compare-report");
}

TEST_F(CompareOnTheRealProgram, ReplaceTurnsTabsIntoCommasAndStaysOpen) {
    ASSERT_TRUE(ProgramDriver::setClipboardText("a\tb\tc"));
    const std::optional<Window> window = openFromMiscellaneous(1, "Replace");
    ASSERT_TRUE(window) << "Find and Replace opened no window\n" << program.log().toStdString();
    // The notice that showed the entry's help line goes away on its own; until then it may cover the window.
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    // The find list has the keyboard; its ASCII box stays hidden, so Tab goes on to the replacement list.
    ProgramDriver::xdotool({"type", "{Tab}"});
    ProgramDriver::xdotool({"key", "Tab"});
    ProgramDriver::xdotool({"type", ","});
    ProgramDriver::screenshot("replace-window");
    // Replace comes next in the tab order; Space presses it.
    ProgramDriver::xdotool({"key", "Tab", "space"});
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("a,b,c", 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    EXPECT_TRUE(program.waitForWindowTitled("Replace", 1000)) << "Replace closed the window";
}

} // namespace
