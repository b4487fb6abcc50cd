#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

/// A window of the program that is neither a menu nor the notice and too wide for the tray icon: the input
/// form, whose title is the program's name when the command gives it no caption (as the tray icon's is).
std::optional<Window> inputForm(const std::vector<Window>& windows) {
    for (const Window& w : windows)
        if (!ProgramDriver::isMenu(w) && !ProgramDriver::isNotice(w) && w.rect.width() > 100)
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

    const bool formOpened =
        program.waitForWindows([](const auto& windows) { return inputForm(windows).has_value(); }, 10000);
    ProgramDriver::screenshot("input-form-opened");
    QString seen;
    for (const Window& w : program.visibleWindows())
        seen += w.title + " " + QString::number(w.rect.width()) + "\n";
    ASSERT_TRUE(formOpened) << "the input form did not open; windows:\n"
                            << seen.toStdString() << program.log().toStdString();
    const Window form = *inputForm(program.visibleWindows());
    // The only box is "Skip Line:", holding 1, right below the prompt across the form; a click gives the
    // form and the box the keyboard, as a person would.
    ProgramDriver::xdotool({"mousemove", "--window", form.id, QString::number(form.rect.width() / 2), "46"});
    ProgramDriver::xdotool({"click", "1"});
    ProgramDriver::xdotool({"key", "ctrl+a"});
    ProgramDriver::xdotool({"type", "2"});
    ProgramDriver::screenshot("input-form-skip-line");
    // OK sits in the bottom right corner.
    ProgramDriver::xdotool({"mousemove", "--window", form.id, QString::number(form.rect.width() - 140),
                            QString::number(form.rect.height() - 28)});
    ProgramDriver::xdotool({"click", "1"});

    EXPECT_TRUE(ProgramDriver::clipboardBecomes("a\nb\n\nc\nd\n", 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    ProgramDriver::screenshot("input-form-result");
}
