#include "platform/Clipboard.h"
#include "platform/HotKeyService.h"
#include "platform/WindowActivation.h"
#include "platform/gui/DesktopChoice.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace mivora;
using platform::DesktopKind;

namespace {

QProcessEnvironment environmentOf(const QStringList& variables) {
    QProcessEnvironment environment;
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    return environment;
}

} // namespace

TEST(DesktopChoice, EverySessionGetsTheX11Services) {
    struct Case {
        const char* name;
        QStringList variables;
    };
    const Case cases[] = {
        {"an X session", {"DISPLAY=:0", "XDG_SESSION_TYPE=x11"}},
        {"Wayland with XWayland", {"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}},
        {"an empty DISPLAY", {"DISPLAY="}},
        {"no display named", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::chooseDesktop(environmentOf(c.variables)), DesktopKind::X11) << c.name;
}

// Window tests and a session whose display went away run without an X connection; the program must still
// start, and each service must say why it cannot serve instead of reaching for a display it does not have.
TEST(DesktopChoice, WithoutAnXConnectionEveryServiceFailsWithAReason) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the application has an X connection";
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->name(), "x11");

    QString error;
    EXPECT_FALSE(desktop->hotKeys().registerHotKey(1, platform::HotKeyService::kControl, 'K', &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(desktop->typing().type(QStringLiteral("text"), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(desktop->stacking().setTopMost(1, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(desktop->windows().foregroundWindow(), 0u);
    EXPECT_FALSE(desktop->windows().activate(1));
}
