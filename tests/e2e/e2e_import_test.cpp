#include "ProgramDriver.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

class ImportOnTheRealProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    ProgramDriver program;
};

TEST_F(ImportOnTheRealProgram, ACopiedRangeBecomesFoldersAndItemsOfThePersonalMenu) {
    // Two folder columns, then key and value; a folder cell left empty continues the folder above. This
    // layout reads every row as data, so the range has no header row.
    ASSERT_TRUE(ProgramDriver::setClipboardText("Clients\tAcme\tFax\t555-0101\r\n"
                                                "\t\tPhone\t555-0100\r\n"
                                                "Suppliers\tBolt\tPhone\t555-0200\r\n"));
    ProgramDriver::xdotool({"mousemove", "400", "300"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+i"});
    const auto importWindow = program.waitForWindowTitled("Import");
    ASSERT_TRUE(importWindow) << "the import hot key opened no window\n" << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"windowactivate", "--sync", importWindow->id});

    // The layout list has the keyboard first and opens on the header layout; the one above it reads folder
    // columns. The picker opens on the folder picked last, which in a new installation is the Personal
    // knowledge root, and that is where the range goes.
    ProgramDriver::xdotool({"key", "Up"});
    ProgramDriver::screenshot("import-window");
    // OK stands left of Cancel in the bottom right corner.
    ProgramDriver::xdotool({"mousemove", "--window", importWindow->id,
                            QString::number(importWindow->rect.width() - 140),
                            QString::number(importWindow->rect.height() - 27)});
    ProgramDriver::xdotool({"click", "1"});

    // The count of items added comes in a message titled with the program's name, wider than the tray icon.
    const auto message =
        program.waitForWindow([](const Window& w) { return w.title == "Mivora" && w.rect.width() > 100; });
    ASSERT_TRUE(message) << "no message after OK\n" << program.log().toStdString();
    ProgramDriver::screenshot("import-message");
    ProgramDriver::xdotool({"windowactivate", "--sync", message->id});
    ProgramDriver::xdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForWindowGone("Import")) << "the window stays after the import";

    EXPECT_EQ(program.queryPersonal(
                  "select smenutext from ClipboardItems where lparentkey = 5 and bmenustyle = 3 order by "
                  "smenutext"),
              "Clients\nSuppliers");
    EXPECT_EQ(program.queryPersonal(
                  "select i.smenutext || '=' || m.musertext from ClipboardItems i, ClipboardItems f, "
                  "ClipboardItems c, ClipboardMemo m where i.lparentkey = f.lclipkey and f.lparentkey = "
                  "c.lclipkey and c.lparentkey = 5 and m.lmemokey = i.lclipkey and c.smenutext = 'Clients' "
                  "and f.smenutext = 'Acme' order by i.smenutext"),
              "Fax=555-0101\nPhone=555-0100");

    // Suppliers is the second folder of the Personal menu; in it Bolt, and in that the one item.
    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ProgramDriver::xdotool({"mousemove", "500", "400"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
    ASSERT_TRUE(program.waitForPopup());
    ProgramDriver::xdotool({"key", "Down", "Down", "Right"});
    ProgramDriver::xdotool({"key", "Down", "Right"});
    ProgramDriver::xdotool({"key", "Down"});
    ProgramDriver::screenshot("imported-folders-in-menu");
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("555-0200")) << ProgramDriver::clipboardText().toStdString();
}

} // namespace
