#include "TestSupport.h"
#include "X11TestSupport.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/x11/GlobalHotKeys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <memory>

// X11 last: its macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace mivora;

namespace {} // namespace

// The key file's road to the X server: a combination another program holds is logged with the combination,
// the entries after it still register, and a press comes back as the key code the file's function is
// looked up by.
TEST(KeyRegisterOnX11, RefusedCombinationIsLoggedAndTheRestStillWork) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))
            FAIL() << "MIVORA_REQUIRE_DISPLAY is set, but there is no X display or no xdotool";
        GTEST_SKIP() << "needs an X display (DISPLAY) and xdotool";
    }
    // Another program, holding CTRL+ALT+R for as long as the test runs.
    const std::unique_ptr<Display, int (*)(Display*)> otherClient(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(otherClient, nullptr);
    Display* other = otherClient.get();
    XGrabKey(other, XKeysymToKeycode(other, XK_r), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    test::TempProfile profile;
    profile.writeDataFile("systemkeys.dat", "Organizer=CTRL+ALT+R\nSearch=ctrl+alt+x\n");
    platform::GlobalHotKeys hotKeys;
    QSignalSpy spy(&hotKeys, &platform::HotKeyService::hotKeyPressed);
    clsKeyRegister keys(hotKeys);
    ASSERT_EQ(keys.init(), clsKeyRegister::InitResult::Done);

    const QString log = profile.logText();
    EXPECT_TRUE(log.startsWith("Win32.RegisterGlobalKeys\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(": Another program already uses this key combination (X error: BadAccess"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(": ORGANIZER=CTRL+ALT+R DLL:")) << log.toStdString();
    EXPECT_EQ(log.count("Win32."), 1) << log.toStdString();

    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+x"}), 0);
    ASSERT_TRUE(spy.wait(2000));
    QTest::qWait(200);
    ASSERT_EQ(spy.size(), 1);
    const QList<QVariant> press = spy.takeFirst();
    EXPECT_EQ(press.at(0).toInt(), keys.entry(2).hotKeyId);
    EXPECT_EQ(keys.getProgramFunction(static_cast<qint32>(press.at(1).toUInt())), "SEARCH");

    keys.unregisterhotkeys();
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+x"}), 0);
    QTest::qWait(300);
    EXPECT_EQ(spy.size(), 0) << "unregistered at exit";
}
