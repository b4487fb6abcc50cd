#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::ProgramDriver;

// A copied source text, the window opened from the Source Code menu, two procedures picked, Start: the text
// with the default header and footer around both bodies is on the clipboard.
TEST(ErrorHandlingOnTheRealProgram, TwoPickedProceduresGetTheHeaderAndFooterOnTheClipboard) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());

    ASSERT_TRUE(ProgramDriver::setClipboardText("Option Explicit\n"
                                                "Sub One()\n"
                                                "  x = 1\n"
                                                "End Sub\n"
                                                "Function Two() As Long\n"
                                                "  Two = 2\n"
                                                "End Function\n"
                                                "Sub Three()\n"
                                                "End Sub"));
    ProgramDriver::xdotool({"mousemove", "500", "500"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+b"});
    ASSERT_TRUE(program.waitForPopup()) << "the Source Code hot key opened no menu";
    // The fourth entry, after the align, names and trace commands.
    for (int i = 0; i < 4; ++i)
        ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::screenshot("error-handling-menu");
    ProgramDriver::xdotool({"key", "Return"});

    const auto window = program.waitForWindowTitled("Add Error Handling");
    ASSERT_TRUE(window) << "the window did not open\n" << program.log().toStdString();
    // The notice that showed the entry's help line goes away on its own; until then it may cover the window.
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    // Opening the window leaves the clipboard as it was.
    EXPECT_TRUE(ProgramDriver::clipboardText().startsWith("Option Explicit\n"));

    // The list is at the left of the first page, below the tab strip and the row of its two buttons; a click
    // picks the first procedure, and with the keyboard on the list Down and Space pick the next one too.
    ProgramDriver::xdotool({"mousemove", "--window", window->id, "40", "68"});
    ProgramDriver::xdotool({"click", "1"});
    ProgramDriver::xdotool({"key", "Down", "space"});
    ProgramDriver::screenshot("error-handling-picked");

    // The second tab, which fills the right half of the strip, holds the texts and the buttons; Start is left
    // of Cancel in the bottom right corner.
    ProgramDriver::xdotool(
        {"mousemove", "--window", window->id, QString::number(window->rect.width() * 3 / 4), "18"});
    ProgramDriver::xdotool({"click", "1"});
    ProgramDriver::screenshot("error-handling-texts");
    ProgramDriver::xdotool({"mousemove", "--window", window->id, QString::number(window->rect.width() - 132),
                            QString::number(window->rect.height() - 22)});
    ProgramDriver::xdotool({"click", "1"});

    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Option Explicit\n"
                                                "Sub One()\n"
                                                "Top Header\n"
                                                "  x = 1\n"
                                                "Bottom Header\n"
                                                "End Sub\n"
                                                "Function Two() As Long\n"
                                                "Top Header\n"
                                                "  Two = 2\n"
                                                "Bottom Header\n"
                                                "End Function\n"
                                                "Sub Three()\n"
                                                "End Sub\n",
                                                10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    ProgramDriver::screenshot("error-handling-result");
    EXPECT_TRUE(program.waitForWindowGone("Add Error Handling")) << "Start closes the window";
}
