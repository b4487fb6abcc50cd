/*
 * Tests how the program picks between an X11 and a Wayland desktop and how it reads the request
 * for one. chooseDesktop weighs a command-line option first, then an options-file value, then the
 * session's environment variables. desktopFromArguments and desktopFromOptions pull those requests
 * out of raw text. qtPlatformFor turns the chosen kind into a Qt platform plugin name.
 * Environments are built from "NAME=value" strings, so each case stands apart from the real
 * process environment. The last test checks that with no X connection and no Wayland session the
 * opened desktop still names itself x11, and each service refuses with a non-empty reason.
 */
#include "platform/Clipboard.h"
#include "platform/HotKeyService.h"
#include "platform/WindowActivation.h"
#include "platform/gui/DesktopChoice.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace mivora;
using platform::DesktopKind;
using platform::DesktopRequest;

namespace {

// Splits each entry at its first '=', so "WAYLAND_DISPLAY=" yields a set but empty variable rather
// than none, which the empty-display cases rely on; any further '=' stays in the value, e.g.
// "A=b=c" gives A with value "b=c".
QProcessEnvironment environmentOf(const QStringList& variables) {
    QProcessEnvironment environment;
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    return environment;
}

} // namespace

TEST(DesktopChoice, TheSessionDecidesUnlessTheUserAsks) {
    struct Case {
        const char* name;
        QStringList variables;
        DesktopRequest request;
        DesktopKind expected;
    };
    const QStringList x11 = {"DISPLAY=:0", "XDG_SESSION_TYPE=x11"};
    const QStringList xwayland = {"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"};
    // Each request is {command-line option, options-file value}. The expectations show the option
    // beats the file, names match regardless of case ("X11", "Wayland"), an unknown name falls
    // through to the next source, a set but empty WAYLAND_DISPLAY counts as no Wayland, and X11 is
    // the answer when nothing is named.
    const Case cases[] = {
        {"an X session", x11, {}, DesktopKind::X11},
        {"Wayland with XWayland", xwayland, {}, DesktopKind::Wayland},
        {"Wayland alone", {"WAYLAND_DISPLAY=wayland-1"}, {}, DesktopKind::Wayland},
        {"an empty WAYLAND_DISPLAY", {"DISPLAY=:0", "WAYLAND_DISPLAY="}, {}, DesktopKind::X11},
        {"an empty DISPLAY", {"DISPLAY="}, {}, DesktopKind::X11},
        {"no display named", {}, {}, DesktopKind::X11},
        {"the option asks for X11 on Wayland", xwayland, {"x11", {}}, DesktopKind::X11},
        {"options.dat asks for X11 on Wayland", xwayland, {{}, "X11"}, DesktopKind::X11},
        {"options.dat asks for Wayland", x11, {{}, "wayland"}, DesktopKind::Wayland},
        {"the option wins over options.dat", x11, {"Wayland", "x11"}, DesktopKind::Wayland},
        {"an unknown option leaves it to options.dat", x11, {"mir", "wayland"}, DesktopKind::Wayland},
        {"unknown names leave it to the session", xwayland, {"mir", "quartz"}, DesktopKind::Wayland},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::chooseDesktop(environmentOf(c.variables), c.request), c.expected) << c.name;
}

TEST(DesktopChoice, TheRequestIsReadFromTheArgumentsAndTheOptionsFile) {
    // The last --desktop=value wins and an unknown flag is passed over; the split "--desktop
    // wayland" form and a bare "desktop=wayland" are not read, giving an empty request.
    EXPECT_EQ(platform::desktopFromArguments({"--desktop=wayland", "-x", "--desktop=x11"}), "x11");
    EXPECT_EQ(platform::desktopFromArguments({"--desktop", "wayland", "desktop=wayland"}), "");

    // Keys match regardless of case, spaces around key and value are trimmed, CRLF endings are
    // accepted, a '#' line is skipped, and a line whose key is another name is ignored even though
    // its value contains "desktop=".
    const QString options = QStringLiteral("Indent=2\r\n"
                                           "# Desktop=x11\r\n"
                                           "  desktop = Wayland \r\n"
                                           "PersonalDatabase=desktop=x11\r\n");
    EXPECT_EQ(platform::desktopFromOptions(options), "Wayland");
    // Of two desktop lines the later, empty one decides, so the result is empty.
    EXPECT_EQ(platform::desktopFromOptions(QStringLiteral("DESKTOP=x11\nDesktop=\n")), "");
    EXPECT_EQ(platform::desktopFromOptions(QStringLiteral("Indent=2\n")), "");
}

TEST(DesktopChoice, QtGetsThePluginOfTheKindUnlessItWasToldOne) {
    // Wayland maps to the "wayland" plugin and X11 to "xcb"; a QT_QPA_PLATFORM already in the
    // environment makes the result empty, leaving that choice in place.
    EXPECT_EQ(platform::qtPlatformFor(DesktopKind::Wayland, environmentOf({})), "wayland");
    EXPECT_EQ(platform::qtPlatformFor(DesktopKind::X11, environmentOf({"DISPLAY=:0"})), "xcb");
    EXPECT_EQ(platform::qtPlatformFor(DesktopKind::Wayland, environmentOf({"QT_QPA_PLATFORM=offscreen"})),
              "");
}

// Window tests and a session whose display went away run without an X connection; the program must still
// start, and each service must say why it cannot serve instead of reaching for a display it does not have.
TEST(DesktopChoice, WithoutAnXConnectionEveryServiceFailsWithAReason) {
    // Skipped wherever an X connection or a Wayland display exists, because there the services
    // could succeed.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the application has an X connection";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "the session is a Wayland one";
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    ASSERT_TRUE(desktop);
    // With no Wayland display the desktop opened is the X11 one, even though it has no connection.
    EXPECT_EQ(desktop->name(), "x11");

    QString error;
    // Each refusal must fill error; it is cleared between calls so an earlier message cannot
    // satisfy a later check.
    EXPECT_FALSE(desktop->hotKeys().registerHotKey(1, platform::HotKeyService::kControl, 'K', &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(desktop->typing().type(QStringLiteral("text"), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(desktop->stacking().setTopMost(1, true, &error));
    EXPECT_FALSE(error.isEmpty());
    // The window service takes no error out-parameter; it reports failure as window 0 and a false
    // activation.
    EXPECT_EQ(desktop->windows().foregroundWindow(), 0u);
    EXPECT_FALSE(desktop->windows().activate(1));
}
