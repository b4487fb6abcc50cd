/*
 * Runs only when the Qt platform is Wayland. It checks that openDesktop picks the Wayland desktop,
 * that popups go to the center of the primary screen's available area, and that activation
 * succeeds for a window this process has shown and fails for another id.
 */
#include "platform/WindowActivation.h"
#include "platform/gui/DesktopChoice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace mivora;

// Skips the test off Wayland, or fails it when MIVORA_REQUIRE_WAYLAND is set. FAIL and GTEST_SKIP
// return from the enclosing function, so this must be used directly in a test body.
#define MIVORA_REQUIRE_COMPOSITOR()                                                                          \
    do {                                                                                                     \
        if (QGuiApplication::platformName() != QLatin1String("wayland")) {                                   \
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_WAYLAND"))                                         \
                FAIL() << "MIVORA_REQUIRE_WAYLAND is set but no Wayland compositor was reached";             \
            GTEST_SKIP() << "no Wayland compositor (tools/test.sh starts a headless sway)";                  \
        }                                                                                                    \
    } while (false)

namespace {

// Polls the condition for up to 5 seconds, processing events in 20 ms slices so the compositor's
// events get handled.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

// On a real compositor: the session's variables choose the Wayland services, our window is mapped and can ask
// for the focus, and popups are placed on the output the compositor reports, not at a pointer place it keeps
// from us.
TEST(WaylandCompositor, TheProgramIsAClientThatPlacesPopupsOnTheOutput) {
    MIVORA_REQUIRE_COMPOSITOR();
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->name(), "wayland");

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->geometry().size(), QSize(1920, 1080)) << "the headless output of tools/lib/sway.sh";
    // The popup position must be the center of the available geometry, not a pointer position.
    EXPECT_EQ(desktop->popupPosition(), screen->availableGeometry().center());

    QWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); })) << "the compositor never showed the window";
    EXPECT_TRUE(desktop->windows().activate(static_cast<quint64>(window.winId())));
    // An id offset by 1000 from ours is expected to match no window, so activating it must fail.
    EXPECT_FALSE(desktop->windows().activate(static_cast<quint64>(window.winId()) + 1000));
}
