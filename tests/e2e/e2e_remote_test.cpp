/*
 * Drives the command-line client against an installed copy. Before any start, it must fail without
 * opening a window. After login, `menu`, `run` and `item` must reach the running program, and the
 * program's own hot key must keep working beside them.
 */
#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::CommandRun;
using mivora::test::ProgramDriver;

// Where no global key can be grabbed, the desktop's own shortcut runs `mivora menu ...` instead: the running
// program opens the menu at the pointer, as the hot key would.
TEST(CommandInterface, MenuRunAndItemReachTheRunningProgramAndNeverStartOne) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.addPersonalItem(1001, "Greeting", "Hello from the knowledge base"));
    ASSERT_TRUE(program.addPersonalItem(1002, "Letter", "Dear %1 from %2 (##)", 6, 16));

    // Before the start the client exits with 1 and a not-running message, and no window appears.
    const CommandRun none = program.runMivora({"menu", "PersonalKXMenu"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("Mivora is not running")) << none.err.toStdString();
    EXPECT_TRUE(program.visibleWindows().empty()) << "the command started a program";

    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());

    ProgramDriver::xdotool({"mousemove", "420", "310"});
    const CommandRun menu = program.runMivora({"menu", "PersonalKXMenu"});
    EXPECT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    ASSERT_TRUE(program.waitForPopup()) << "no menu opened";
    // The pointer was moved to 420,310 first, so the popup's top-left must be exactly that point.
    EXPECT_EQ(program.popup()->topLeft(), QPoint(420, 310)) << "the menu opens at the pointer";
    ProgramDriver::screenshot("menu-from-the-command-line");

    // While a menu is open, `run` is refused with exit code 3.
    const CommandRun whileOpen = program.runMivora({"run", "Help"});
    EXPECT_EQ(whileOpen.exitCode, 3);
    EXPECT_TRUE(whileOpen.err.contains("menu is open")) << whileOpen.err.toStdString();
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());

    // One letter off the valid name; an unknown function also gives exit code 3.
    const CommandRun unknown = program.runMivora({"menu", "PersonalKXMenus"});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_TRUE(unknown.err.contains("Unknown function")) << unknown.err.toStdString();

    // Any hot-key function runs: Help puts the hot-key overview on the clipboard.
    ASSERT_TRUE(ProgramDriver::setClipboardText("before"));
    const CommandRun help = program.runMivora({"run", "Help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(mivora::test::waitUntil(
        [] { return ProgramDriver::clipboardText().contains("Show all Personal KX"); }, 5000));

    const CommandRun text = program.runMivora({"item", "Personal Knowledge Base > Greeting"});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_EQ(text.out, "Hello from the knowledge base");
    // Each stdin line is split at the comma into %1 and %2, and ## becomes the line's index from
    // 0, so "Ann,Bob" gives "Dear Ann from Bob (0)".
    const CommandRun expanded =
        program.runMivora({"item", "Personal Templates > Letter"}, "Ann,Bob\nCy,Di\n");
    EXPECT_EQ(expanded.exitCode, 0) << expanded.err.toStdString();
    EXPECT_EQ(expanded.out, "Dear Ann from Bob (0)\nDear Cy from Di (1)\n");

    program.xdotool({"key", "--clearmodifiers", "ctrl+alt+p"}); // the hot key still works beside it
    ASSERT_TRUE(program.waitForPopup());
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());
}
