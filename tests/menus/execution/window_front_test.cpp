#include "FakeDesktop.h"
#include "TestSupport.h"
#include "menus/execution/WindowFront.h"
#include "platform/WaitEvent.h"

#include <QTimer>

using namespace mivora;

namespace {

class WindowFrontTest : public testing::Test {
protected:
    // Another window is in front when the program starts asking.
    void SetUp() override { windows.foreground = 1; }

    test::TempProfile profile;
    test::FakeWindows windows;
    WindowFront front{windows, windows};
};

} // namespace

TEST_F(WindowFrontTest,
       PrepWindowLetsTheWindowDownBeforeBringingItForwardAndNothingIsAskedForTheWindowInFront) {
    front.PrepWindow(7);
    EXPECT_EQ(windows.journal, (QStringList{"among 7", "activate 7"}));
    windows.journal.clear();
    EXPECT_TRUE(front.EnsureTop(7));
    EXPECT_TRUE(front.ForceForeGroundWindow(7));
    EXPECT_TRUE(windows.journal.isEmpty()) << "already in front: nothing to ask for";
}

TEST_F(WindowFrontTest, FailuresAreLoggedUnderTheirOwnNames) {
    windows.refusal = "No such window";
    EXPECT_FALSE(front.ForceForeGroundWindow(7));
    front.SetTopMostWindow(7, true);
    EXPECT_TRUE(front.EnsureTop(7)) << "EnsureTop reports success whatever happened";
    const QString log = profile.logText();
    EXPECT_EQ(log.count("Library.ForceForeGroundWindow"), 2);
    EXPECT_TRUE(log.contains("Library.SetTopMostWindow")) << log.toStdString();
    EXPECT_TRUE(log.contains("No such window DLL:")) << log.toStdString();
}

// While the program waits for its input window, its timers (and so its hot keys and menus) keep running; the
// wait ends when the event is set, not before, and the window then stays above the others.
TEST_F(WindowFrontTest, FormWaitRunsEventsUntilTheEventIsSetThenKeepsTheWindowOnTop) {
    platform::WaitEvent event;
    event.set(); // left set by an earlier wait: FormWait starts afresh
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            windows.journal << "closing";
            event.set();
        }
    });
    ticker.start(1);
    front.FormWait(event, 9);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(event.isSet());
    EXPECT_EQ(windows.journal, (QStringList{"closing", "above 9"}));
}
