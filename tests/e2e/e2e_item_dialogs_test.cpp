#include "ProgramDriver.h"

#include <QProcess>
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
        ProgramDriver::xdotool({"mousemove", "--window", w.id, QString::number(w.rect.width() - dx),
                                QString::number(w.rect.height() - dy)});
        ProgramDriver::xdotool({"click", "1"});
    }

    std::optional<Window> window(const QString& title, int timeoutMs = 5000) {
        std::optional<Window> found;
        program.waitForWindows(
            [&](const std::vector<Window>& windows) {
                for (const Window& w : windows)
                    if (w.title == title)
                        found = w;
                return found.has_value();
            },
            timeoutMs);
        return found;
    }
    bool gone(const QString& title) {
        return program.waitForWindows(
            [&](const std::vector<Window>& windows) {
                return std::none_of(windows.begin(), windows.end(),
                                    [&](const Window& w) { return w.title == title; });
            },
            5000);
    }
    /// Opens the Personal knowledge menu at the pointer.
    bool openPersonalMenu() {
        ProgramDriver::xdotool({"mousemove", "500", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
        return program.waitForPopup();
    }
    QString query(const QString& sql) {
        QProcess sqlite;
        sqlite.start("sqlite3", {program.personalDatabase(), sql});
        sqlite.waitForFinished(5000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    ProgramDriver program;
};

} // namespace

TEST_F(ItemDialogs, TheAddHotKeySavesTheClipboardAsAnItemThatItsMenuGivesBack) {
    begin();
    ASSERT_TRUE(ProgramDriver::setClipboardText("Saved from the clipboard"));
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+a"});
    const auto add = window("Add New Item");
    ASSERT_TRUE(add) << program.log().toStdString();
    ProgramDriver::xdotool({"windowactivate", "--sync", add->id});
    ProgramDriver::xdotool({"type", "--delay", "20", "Clip note"});
    // The notice of the hot key shows the clipboard for a moment; the picture is of the window alone.
    EXPECT_TRUE(program.noticeHidden());
    ProgramDriver::screenshot("add-item-window");
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(gone("Add New Item")) << "Enter with a title and a folder saves and closes";
    EXPECT_EQ(query("select smenutext from ClipboardItems where lparentkey = 5 and itemDeleted is null"),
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
    const auto update = window("Update");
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
    ASSERT_TRUE(gone("Update")) << "OK saves and closes";
    EXPECT_EQ(query("select smenutext from ClipboardItems where lclipkey = 1001"), "After");
    EXPECT_EQ(query("select musertext from ClipboardMemo where lmemokey = 1001"), "new text");

    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ASSERT_TRUE(openPersonalMenu());
    ProgramDriver::xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("new text")) << ProgramDriver::clipboardText().toStdString();
}
