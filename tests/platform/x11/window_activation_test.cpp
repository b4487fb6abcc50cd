/*
 * Checks X11WindowActivation against xdotool. It activates two windows of another program in turn,
 * waits for the X server's active window to change, and compares that window with
 * foregroundWindow(). Activating window id zero must be refused.
 */
#include "X11TestSupport.h"
#include "platform/x11/X11WindowActivation.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using mivora::platform::X11WindowActivation;
using mivora::test::OtherWindow;
using mivora::test::runProgram;

namespace {

QString xdotool(const QStringList& arguments) {
    // Only the first line of output is kept, which is the line that holds the window id
    // getactivewindow prints.
    return runProgram(QStringLiteral("xdotool"), arguments).section(QLatin1Char('\n'), 0, 0);
}

bool becomesActive(quint64 window) {
    // Makes up to 50 checks 100 ms apart, about five seconds in all; the wait runs only after a
    // check that failed.
    for (int i = 0; i < 50; ++i, QTest::qWait(100))
        if (xdotool({QStringLiteral("getactivewindow")}).toULongLong() == window)
            return true;
    return false;
}

} // namespace

TEST(X11WindowActivation, TellsAndChangesTheWindowInFront) {
    MIVORA_REQUIRE_X11();
    OtherWindow first(QStringLiteral("mivora-activation-first"));
    OtherWindow second(QStringLiteral("mivora-activation-second"));
    ASSERT_NE(first.id, 0u);
    ASSERT_NE(second.id, 0u);

    X11WindowActivation windows;
    for (quint64 window : {first.id, second.id, first.id}) {
        ASSERT_TRUE(windows.activate(window));
        EXPECT_TRUE(becomesActive(window)) << window;
        EXPECT_EQ(windows.foregroundWindow(), window);
    }
    EXPECT_FALSE(windows.activate(0));
}
