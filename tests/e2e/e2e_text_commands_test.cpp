#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

/// A window of the program that is neither a menu, the notice nor the tray icon: the input form.
std::optional<Window> inputForm(const std::vector<Window>& windows) {
    for (const Window& w : windows)
        if (!ProgramDriver::isMenu(w) && !ProgramDriver::isNotice(w) && !ProgramDriver::isTrayIcon(w) &&
            w.rect.width() > 100)
            return w;
    return std::nullopt;
}

} // namespace

TEST(TextCommandsOnTheRealProgram, ACommandAsksItsParameterInTheInputFormAndChangesTheClipboard) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());

    ASSERT_TRUE(ProgramDriver::setClipboardText("a\nb\nc\nd"));
    // The Insert Lines menu; its first entry inserts an empty line every N lines.
    ProgramDriver::xdotool({"mousemove", "500", "500"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+4"});
    ASSERT_TRUE(program.waitForPopup()) << "the Insert Lines hot key opened no menu";
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Return"});

    ASSERT_TRUE(
        program.waitForWindows([](const auto& windows) { return inputForm(windows).has_value(); }, 10000))
        << "the input form did not open\n"
        << program.log().toStdString();
    const Window form = *inputForm(program.visibleWindows());
    ProgramDriver::xdotool({"windowactivate", "--sync", form.id});
    // The only box is "Skip Line:", holding 1.
    ProgramDriver::xdotool({"key", "ctrl+a"});
    ProgramDriver::xdotool({"type", "2"});
    ProgramDriver::screenshot("input-form-skip-line");
    ProgramDriver::xdotool({"key", "Return"});

    EXPECT_TRUE(ProgramDriver::clipboardBecomes("a\nb\n\nc\nd\n", 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    ProgramDriver::screenshot("input-form-result");
}
