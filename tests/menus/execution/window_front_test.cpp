#include "TestSupport.h"
#include "menus/execution/WindowFront.h"
#include "platform/WaitEvent.h"
#include "platform/WindowActivation.h"

#include <QTimer>

using namespace mivora;

namespace {

/// Windows as the desktop would keep them, with a journal of what the program asked for.
class FakeDesktop : public platform::WindowActivation, public platform::WindowStacking {
public:
    quint64 foregroundWindow() const override { return front; }
    bool activate(quint64 window) override {
        journal << QString("activate %1").arg(window);
        if (refuse)
            return false;
        front = window;
        return true;
    }
    bool setTopMost(quint64 window, bool topMost, QString* error) override {
        journal << QString("%1 %2").arg(topMost ? "above" : "among").arg(window);
        if (refuse && error)
            *error = "No such window";
        return !refuse;
    }

    quint64 front = 1;
    bool refuse = false;
    QStringList journal;
};

class WindowFrontTest : public testing::Test {
protected:
    test::TempProfile profile;
    FakeDesktop desktop;
    WindowFront front{desktop, desktop};
};

} // namespace

TEST_F(WindowFrontTest,
       PrepWindowLetsTheWindowDownBeforeBringingItForwardAndNothingIsAskedForTheWindowInFront) {
    front.PrepWindow(7);
    EXPECT_EQ(desktop.journal, (QStringList{"among 7", "activate 7"}));
    desktop.journal.clear();
    EXPECT_TRUE(front.EnsureTop(7));
    EXPECT_TRUE(front.ForceForeGroundWindow(7));
    EXPECT_TRUE(desktop.journal.isEmpty()) << "already in front: nothing to ask for";
}

TEST_F(WindowFrontTest, FailuresAreLoggedUnderTheirOwnNames) {
    desktop.refuse = true;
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
            desktop.journal << "closing";
            event.set();
        }
    });
    ticker.start(1);
    front.FormWait(event, 9);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(event.isSet());
    EXPECT_EQ(desktop.journal, (QStringList{"closing", "above 9"}));
}
