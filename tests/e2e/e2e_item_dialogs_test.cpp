#include "ProgramDriver.h"

#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::waitUntil;
using mivora::test::Window;

namespace {

/// The program with an empty Personal knowledge base, so that what the add window saves is the one entry of
/// its menu.
class ItemDialogs : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
    }
    /// Starts the program with the items added so far and waits until its start-up notice has gone.
    void begin() {
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }
    /// Clicks a point of a window, given from its bottom-right corner. Relative to the window itself: where
    /// the window manager put its frame does not matter.
    static void clickFromBottomRight(const Window& w, int dx, int dy) {
        clickAt(w, w.rect.width() - dx, w.rect.height() - dy);
    }
    static void clickFromBottomLeft(const Window& w, int dx, int dy) { clickAt(w, dx, w.rect.height() - dy); }
    static void clickAt(const Window& w, int x, int y) {
        ProgramDriver::xdotool({"mousemove", "--window", w.id, QString::number(x), QString::number(y)});
        ProgramDriver::xdotool({"click", "1"});
    }

    /// Opens the Personal knowledge menu at the pointer.
    bool openPersonalMenu() {
        ProgramDriver::xdotool({"mousemove", "500", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
        return program.waitForPopup();
    }

    /// Ends the program with "Exit" of the root menu, the only entry starting with E.
    bool quit() {
        if (!program.openRootMenu())
            return false;
        ProgramDriver::xdotool({"key", "e", "Return"});
        return program.waitForExit(15000);
    }

    static constexpr const char* kNewPassword = "An0ther one";
    ProgramDriver program;
};

} // namespace

TEST_F(ItemDialogs, TheAddHotKeySavesTheClipboardAsAnItemThatItsMenuGivesBack) {
    begin();
    ASSERT_TRUE(ProgramDriver::setClipboardText("Saved from the clipboard"));
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+a"});
    const auto add = program.waitForWindowTitled("Add New Item");
    ASSERT_TRUE(add) << program.log().toStdString();
    ProgramDriver::xdotool({"windowactivate", "--sync", add->id});
    ProgramDriver::xdotool({"type", "--delay", "20", "Clip note"});
    // The notice of the hot key shows the clipboard for a moment; the picture is of the window alone.
    EXPECT_TRUE(program.noticeHidden());
    ProgramDriver::screenshot("add-item-window");
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForWindowGone("Add New Item"))
        << "Enter with a title and a folder saves and closes";
    EXPECT_EQ(program.queryPersonal(
                  "select smenutext from ClipboardItems where lparentkey = 5 and itemDeleted is null"),
              "Clip note");

    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ASSERT_TRUE(openPersonalMenu());
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("Saved from the clipboard"))
        << ProgramDriver::clipboardText().toStdString();
}

TEST_F(ItemDialogs, ARightClickOnAnItemOpensItsPropertiesAndTheChangeReachesMenuAndDatabase) {
    ASSERT_TRUE(program.addPersonalItem(1001, "Before", "old text"));
    begin();
    ASSERT_TRUE(openPersonalMenu());
    const QRect menu = *program.popup();
    // The folder's header breaks the column: the item stands beside it, at the menu's right end.
    ProgramDriver::xdotool(
        {"mousemove", QString::number(menu.right() - 20), QString::number(menu.center().y())});
    ProgramDriver::xdotool({"click", "3"});
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());
    const auto update = program.waitForWindowTitled("Update");
    ASSERT_TRUE(update) << "the right click opened no properties";
    // The item's preview, shown while it was highlighted, stays on top a moment longer.
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"windowactivate", "--sync", update->id});
    // The caption has the focus; two tabs on, past the tab strip, is the text.
    ProgramDriver::xdotool({"key", "ctrl+a"});
    ProgramDriver::xdotool({"type", "--delay", "20", "After"});
    ProgramDriver::xdotool({"key", "Tab", "Tab", "ctrl+a"});
    ProgramDriver::xdotool({"type", "--delay", "20", "new text"});
    ProgramDriver::screenshot("update-window");
    clickFromBottomRight(*update, 140, 27);
    ASSERT_TRUE(program.waitForWindowGone("Update")) << "OK saves and closes";
    EXPECT_EQ(program.queryPersonal("select smenutext from ClipboardItems where lclipkey = 1001"), "After");
    EXPECT_EQ(program.queryPersonal("select musertext from ClipboardMemo where lmemokey = 1001"), "new text");

    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ASSERT_TRUE(openPersonalMenu());
    ProgramDriver::xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("new text")) << ProgramDriver::clipboardText().toStdString();
}

TEST_F(ItemDialogs, DeletingAFolderWithReAssignMovesItWithItsChildrenIntoThePickedFolder) {
    ASSERT_TRUE(program.addPersonalItem(1001, "Old", ""));
    ASSERT_TRUE(program.addPersonalItem(1002, "Child", "text of the child", 1001));
    ASSERT_TRUE(program.addPersonalItem(1003, "New", ""));
    program.queryPersonal("update ClipboardItems set bmenustyle = 3 where lclipkey in (1001, 1003);"
                          "update ClipboardItems set ilevel = 2 where lclipkey = 1002");
    ASSERT_EQ(program.queryPersonal("select count(*) from ClipboardItems where bmenustyle = 3"), "2");
    begin();

    ASSERT_TRUE(openPersonalMenu());
    const QRect menu = *program.popup();
    ProgramDriver::screenshot("personal-menu-two-folders");
    // Beside the header the two folders stand one above the other in the order of their captions: "Old" is
    // the lower one.
    ProgramDriver::xdotool({"mousemove", QString::number(menu.right() - 20),
                            QString::number(menu.top() + menu.height() * 3 / 4)});
    ProgramDriver::xdotool({"click", "3"});
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());
    const auto update = program.waitForWindowTitled("Update");
    ASSERT_TRUE(update) << "the right click opened no properties";
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::screenshot("update-window-folder");
    clickFromBottomLeft(*update, 40, 27);
    const auto remove = program.waitForWindowTitled("Delete - Old");
    ASSERT_TRUE(remove) << "Delete on a folder with children opened no delete window";
    EXPECT_TRUE(program.waitForWindowGone("Update"));
    ProgramDriver::xdotool({"windowactivate", "--sync", remove->id});
    // The focus starts on the chosen option, "Delete Items"; the arrow moves to "Re-Assign Items" below it
    // and chooses it. Four tabs on, past the folder shown and the two lists, is the search box of the picker.
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::xdotool({"key", "Tab", "Tab", "Tab", "Tab"});
    ProgramDriver::xdotool({"type", "--delay", "20", "New"});
    ProgramDriver::xdotool({"key", "Return"});
    ProgramDriver::screenshot("delete-window-reassign");
    clickFromBottomRight(*remove, 140, 27);
    ASSERT_TRUE(program.waitForWindowGone("Delete - Old")) << "OK with a folder picked moves and closes";

    EXPECT_EQ(program.queryPersonal("select lparentkey from ClipboardItems where lclipkey = 1001"), "1003");
    EXPECT_EQ(program.queryPersonal("select lparentkey from ClipboardItems where lclipkey = 1002"), "1001");
    EXPECT_EQ(program.queryPersonal("select count(*) from ClipboardItems where itemDeleted is not null"),
              "0");

    // Personal now holds "New" alone; in it "Old", and in that the child.
    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ASSERT_TRUE(openPersonalMenu());
    ProgramDriver::xdotool({"key", "Down", "Right"});
    ProgramDriver::xdotool({"key", "Down", "Right"});
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::screenshot("moved-folder-in-menu");
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("text of the child"))
        << ProgramDriver::clipboardText().toStdString();
}

TEST_F(ItemDialogs, AChangedPasswordIsTheOneTheNextLoginTakes) {
    begin();
    ASSERT_TRUE(program.openRootMenu()) << "the tray's right button opened no menu";
    // The second entry starting with C, after "Copy To Notepad".
    ProgramDriver::xdotool({"key", "c", "c"});
    ProgramDriver::screenshot("root-menu-change-password");
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForNoPopup());
    const auto users = program.waitForWindowTitled("Change Password");
    ASSERT_TRUE(users) << program.log().toStdString();
    ProgramDriver::xdotool({"windowactivate", "--sync", users->id});
    // The database list has the focus; two tabs on, past the user's name, is the password it shows.
    ProgramDriver::xdotool({"key", "Tab", "Tab", "ctrl+a"});
    ProgramDriver::xdotool({"type", "--delay", "20", kNewPassword});
    ProgramDriver::screenshot("change-password-window");
    ProgramDriver::xdotool({"key", "Tab", "space"});
    ASSERT_TRUE(program.waitForWindowGone("Change Password")) << "Save stores and closes";

    ASSERT_TRUE(quit()) << "Exit did not end the program";
    ASSERT_TRUE(program.start()) << "the login window did not appear the second time";
    EXPECT_FALSE(program.logInWithPassword(ProgramDriver::password(), 3)) << "the old password logged in";
    EXPECT_TRUE(program.loginWindowShown());
    ProgramDriver::screenshot("login-old-password-refused");
    ASSERT_TRUE(program.logInWithPassword(kNewPassword)) << program.log().toStdString();
}
