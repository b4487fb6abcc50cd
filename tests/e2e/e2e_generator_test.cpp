#include "ProgramDriver.h"

#include <QFile>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;
using mivora::test::Window;

namespace {

class GeneratorOnTheRealProgram : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    // Puts `text` on the clipboard and pastes it over what the box at (x, y) of the window holds.
    static void pasteInto(const Window& window, int x, int y, const QString& text) {
        ASSERT_TRUE(ProgramDriver::setClipboardText(text));
        ProgramDriver::xdotool({"mousemove", "--window", window.id, QString::number(x), QString::number(y)});
        ProgramDriver::xdotool({"click", "1"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+a"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+v"});
    }

    QString output(const QString& name) const {
        return program.homePath() + "/profile/My Documents/mivora/CodeGenerator/" + name;
    }

    ProgramDriver program;
};

TEST_F(GeneratorOnTheRealProgram, TheWindowFromItsMenuWritesTheFilesOfWhatWasPastedIntoIt) {
    // The dispatcher reads the clipboard for this command as for every text command, and stops on an empty
    // one.
    ASSERT_TRUE(ProgramDriver::setClipboardText("any text"));
    // The Source Code menu; the generator is its fifth command.
    ProgramDriver::xdotool({"mousemove", "500", "400"});
    ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+b"});
    ASSERT_TRUE(program.waitForPopup()) << "the Source Code hot key opened no menu";
    ProgramDriver::xdotool({"key", "Down", "Down", "Down", "Down", "Down"});
    ProgramDriver::screenshot("generator-menu");
    ProgramDriver::xdotool({"key", "Return"});

    const auto window = program.waitForWindowTitled("Template Processor");
    if (!window) {
        ProgramDriver::screenshot("generator-no-window");
        QString seen;
        for (const Window& w : program.visibleWindows())
            seen += w.title + "\n";
        FAIL() << "the command opened no window; windows:\n"
               << seen.toStdString() << program.log().toStdString();
    }
    // The notice that showed the entry's help line goes away on its own; until then it may cover the window.
    ASSERT_TRUE(program.noticeHidden());
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    const int width = window->rect.width();
    const int height = window->rect.height();
    // The definitions fill the left half of the window, the template the right half.
    pasteInto(*window, width / 4, height / 2,
              "Public Structure typPTO\nDim ikey As Integer\nDim strName As String\nDim dtStart As Date\n"
              "End Structure\n");
    pasteInto(*window, width * 3 / 4, height / 2,
              "'cls%f\nPrivate mvar%d\nmvar%c = %y\nPublic Sub Init(%v) As cls%n\nserialize=%s\n"
              "ReDim a(%m) ' file **\n'%b\nGet%1 As %t\n'%b\n'%u\n");
    ProgramDriver::screenshot("generator-filled");
    // OK stands left of Cancel in the bottom right corner.
    ProgramDriver::xdotool(
        {"mousemove", "--window", window->id, QString::number(width - 137), QString::number(height - 27)});
    ProgramDriver::xdotool({"click", "1"});

    const auto message =
        program.waitForWindow([](const Window& w) { return w.title == "Mivora" && w.rect.width() > 100; });
    ASSERT_TRUE(message) << "no message after OK\n" << program.log().toStdString();
    ProgramDriver::screenshot("generator-done");
    ProgramDriver::xdotool({"windowactivate", "--sync", message->id});
    ProgramDriver::xdotool({"key", "Return"});
    EXPECT_TRUE(program.waitForWindowGone("Template Processor")) << "OK leaves the window open";

    QFile file(output("clsPTO.vb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(file.readAll(),
              QByteArray("Private mvarikey as Integer\r\n"
                         "Private mvarstrName as String\r\n"
                         "Private mvardtStart as Date\r\n"
                         "mvarikey = 0\r\n"
                         "mvarstrName = \"\"\r\n"
                         "mvardtStart = now\r\n"
                         "Public Sub Init(ikey as Integer, strName as String, dtStart as Date) As cls%n\r\n"
                         "serialize=CStr$(mvarikey) & FIELD_SEPARATOR  & mvarstrName & FIELD_SEPARATOR  & "
                         "CStr$(mvardtStart) & FIELD_SEPARATOR \r\n"
                         "ReDim a(3) ' file 1\r\n"
                         "Getikey As Integer\r\n"
                         "GetstrName As  String\r\n"
                         "GetdtStart As Date\r\n"));
}

} // namespace
