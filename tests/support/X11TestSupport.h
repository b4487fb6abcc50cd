#pragma once

#include "WindowSearch.h"

#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

namespace mivora::test {

/// Tests that talk to the real X server need the xcb platform, which the window-test main would otherwise
/// replace with offscreen. Decided before main creates the application: xcb with a display, else offscreen so
/// that the tests can skip (or fail when a display was promised) instead of aborting in the application's
/// constructor.
inline bool chooseX11Platform() {
    const char* display = std::getenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
    return true;
}

inline const bool g_x11PlatformChosen = chooseX11Platform();

/// Runs a program to its end; its standard output, trimmed.
inline QString runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// Another program's window, mapped once the constructor returns and closed with the object.
class OtherWindow {
public:
    explicit OtherWindow(const QString& name) {
        m_process.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), name, name});
        m_process.waitForStarted(5000);
        const QStringList ids = searchWindows(
            {QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), name});
        id = ids.isEmpty() ? 0 : ids.first().toULongLong();
    }
    ~OtherWindow() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    quint64 id = 0;

private:
    QProcess m_process;
};

} // namespace mivora::test

/// Skips the test without an X display, or fails it when the test command promised one.
#define MIVORA_REQUIRE_X11()                                                                                 \
    do {                                                                                                     \
        ASSERT_TRUE(::mivora::test::g_x11PlatformChosen);                                                    \
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {                                       \
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))                                         \
                FAIL() << "MIVORA_REQUIRE_DISPLAY is set but there is no X display";                         \
            GTEST_SKIP() << "no X display";                                                                  \
        }                                                                                                    \
    } while (0)
