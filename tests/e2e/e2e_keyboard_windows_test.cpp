#include "ProgramDriver.h"

#include <QRect>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;
using mivora::test::Window;

namespace {

/// The program after its login, driven with the keyboard alone (no click ever gives a window the focus) or
/// with the pointer alone.
class AfterLogin : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    /// The input form: a window of the program that is neither a menu nor the notice and too wide for the
    /// tray icon.
    std::optional<Window> inputForm() const {
        for (const Window& w : program.visibleWindows())
            if (!ProgramDriver::isMenu(w) && !ProgramDriver::isNotice(w) && w.rect.width() > 100)
                return w;
        return std::nullopt;
    }
    /// Opens the Insert Lines command's input form ("Skip Line:", holding 1) from its hot-key menu.
    bool openInputForm() {
        ProgramDriver::xdotool({"mousemove", "500", "500"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+4"});
        if (!program.waitForPopup())
            return false;
        ProgramDriver::xdotool({"key", "Down", "Return"});
        return waitUntil([&] { return inputForm().has_value(); }, 10000);
    }
    static QRect screen() {
        const QStringList size = ProgramDriver::xdotool({"getdisplaygeometry"}).trimmed().split(' ');
        return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
    }

    ProgramDriver program;
};

using KeyboardAlone = AfterLogin;
using PointerAlone = AfterLogin;

} // namespace

TEST_F(KeyboardAlone, TheInputFormTakesTypingAtOnceEnterRunsAndEscapeCancels) {
    ASSERT_TRUE(ProgramDriver::setClipboardText("a\nb\nc\nd"));
    ASSERT_TRUE(openInputForm()) << program.log().toStdString();
    ProgramDriver::screenshot("keyboard-input-form-opened");
    // No click: the box has the keyboard and its text is selected, so what is typed replaces it.
    ProgramDriver::xdotool({"type", "--delay", "30", "2"});
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("a\nb\n\nc\nd\n", 10000))
        << ProgramDriver::clipboardText().toStdString() << "\n"
        << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !inputForm().has_value(); }, 10000)) << "Enter closed the form";

    ASSERT_TRUE(ProgramDriver::setClipboardText("x\ny\nz"));
    ASSERT_TRUE(openInputForm());
    ProgramDriver::xdotool({"type", "--delay", "30", "1"});
    ProgramDriver::xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return !inputForm().has_value(); }, 10000)) << "Escape closed the form";
    EXPECT_FALSE(ProgramDriver::clipboardBecomes("x\n\ny\n\nz\n", 1500))
        << "a cancelled command changes nothing";
    EXPECT_EQ(ProgramDriver::clipboardText(), "x\ny\nz");
}

TEST_F(KeyboardAlone, TheAddWindowOpensBesideTheNoticeAndEnterAndEscapeFinishIt) {
    ASSERT_TRUE(ProgramDriver::setClipboardText("kept by the keyboard"));
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+a"});
    const auto add = program.waitForWindowTitled("Add New Item");
    ASSERT_TRUE(add) << program.log().toStdString();
    // The hot key's notice shows the clipboard for a moment, always on top in its corner.
    std::optional<Window> notice;
    for (const Window& w : program.visibleWindows())
        if (ProgramDriver::isNotice(w))
            notice = w;
    ProgramDriver::screenshot("add-window-and-notice");
    if (notice)
        EXPECT_FALSE(notice->rect.intersects(add->rect)) << "the notice covers the new window";
    const QRect whole = screen();
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_TRUE(whole.contains(add->rect)) << "the window opens wholly on the screen";

    // Escape leaves without saving anything.
    ProgramDriver::xdotool({"type", "--delay", "20", "Never saved"});
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForWindowGone("Add New Item")) << "Escape closes the window";
    EXPECT_EQ(program.queryPersonal("select count(*) from ClipboardItems where smenutext = 'Never saved'"),
              "0");

    // Title, Tab to the text, a line added to it, Ctrl+Enter: saved from the keyboard alone.
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+a"});
    ASSERT_TRUE(program.waitForWindowTitled("Add New Item"));
    ProgramDriver::xdotool({"type", "--delay", "20", "By keys"});
    ProgramDriver::xdotool({"key", "Tab", "ctrl+End", "Return"});
    ProgramDriver::xdotool({"type", "--delay", "20", "second line"});
    ProgramDriver::screenshot("add-window-typed");
    ProgramDriver::xdotool({"key", "ctrl+Return"});
    ASSERT_TRUE(program.waitForWindowGone("Add New Item")) << "Ctrl+Enter in the text saves and closes";
    EXPECT_EQ(program.queryPersonal("select m.musertext from ClipboardMemo m join ClipboardItems i on "
                                    "m.lmemokey = i.lclipkey where i.smenutext = 'By keys'"),
              "kept by the keyboard\r\nsecond line");
}

TEST_F(PointerAlone, AnEntryOfTheRootMenusLowerBandOpensWithAClick) {
    ASSERT_TRUE(program.openRootMenu()) << "the tray's right button opened no menu";
    const auto menu = program.popup();
    ASSERT_TRUE(menu);
    ProgramDriver::screenshot("root-menu-for-the-pointer");
    // The root menu's columns are wider than the screen, so its last ones wrap into a band below the
    // others; that band starts at the left with "Change Password...", one entry high.
    ASSERT_GT(menu->height(), 50) << "the root menu has a single band on this screen";
    const QString x = QString::number(menu->left() + 40);
    const QString y = QString::number(menu->bottom() - 12);
    ProgramDriver::xdotool({"mousemove", x, y});
    ProgramDriver::screenshot("root-menu-lower-band-highlighted");
    ProgramDriver::xdotool({"click", "1"});
    ASSERT_TRUE(program.waitForNoPopup()) << "the click chose nothing";
    const auto users = program.waitForWindowTitled("Change Password");
    ASSERT_TRUE(users) << program.log().toStdString();
    ProgramDriver::screenshot("change-password-by-pointer");
    ProgramDriver::xdotool({"windowactivate", "--sync", users->id});
    ProgramDriver::xdotool({"key", "Escape"});
    EXPECT_TRUE(program.waitForWindowGone("Change Password")) << "Escape closes the window";
}
