/*
 * Checks the X11 always-on-top switch against what the window manager reports, not against
 * TopMost's own answer alone. Each test sets the state through TopMost and then polls
 * _NET_WM_STATE with xprop until it matches. The tests cover a window owned by another program, a
 * window set before it is mapped, and a window id that is zero or already destroyed.
 */
#include "X11TestSupport.h"
#include "platform/x11/TopMost.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using mivora::platform::TopMost;
using mivora::test::OtherWindow;
using mivora::test::runProgram;

namespace {

// The state as another program sees it.
bool xpropSaysAbove(quint64 window) {
    const QStringList arguments = {QStringLiteral("-id"), QString::number(window),
                                   QStringLiteral("_NET_WM_STATE")};
    return runProgram(QStringLiteral("xprop"), arguments).contains(QLatin1String("_NET_WM_STATE_ABOVE"));
}

// The window manager answers a request in its own time.
bool becomes(quint64 window, bool above) {
    // Polls for up to 5000 ms, and qWaitFor keeps processing events between checks.
    return QTest::qWaitFor([&] { return xpropSaysAbove(window) == above; }, 5000);
}

class TopMostOnX11 : public testing::Test {
protected:
    void SetUp() override { MIVORA_REQUIRE_X11(); }
    TopMost m_topMost;
};

TEST_F(TopMostOnX11, AnotherProgramsWindowGoesOnTopAndBack) {
    OtherWindow window(QStringLiteral("mivora-top-most"));
    ASSERT_NE(window.id, 0u);
    ASSERT_FALSE(xpropSaysAbove(window.id));
    // The repeated true checks that setting a state that is already set still succeeds and keeps
    // it. The sequence also runs through both transitions, to above and back.
    for (bool above : {true, true, false, true, false}) {
        QString error;
        ASSERT_TRUE(m_topMost.set(window.id, above, &error)) << error.toStdString();
        EXPECT_TRUE(becomes(window.id, above)) << above;
        EXPECT_EQ(m_topMost.isTopMost(window.id), above);
    }
}

TEST_F(TopMostOnX11, AWindowNotYetShownKeepsTheStateWhenItAppears) {
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("mivora-top-most-unmapped"));
    const quint64 id = widget.winId();
    // winId() has created the native window, but it is not mapped until show(), so the state set
    // here must survive the mapping.
    ASSERT_TRUE(m_topMost.set(id, true));
    EXPECT_TRUE(m_topMost.isTopMost(id));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_TRUE(becomes(id, true));

    ASSERT_TRUE(m_topMost.set(id, false));
    EXPECT_TRUE(becomes(id, false));
}

TEST_F(TopMostOnX11, AWindowThatDoesNotExistIsRefusedWithAReason) {
    auto* gone = new QWidget;
    const quint64 id = gone->winId();
    delete gone;
    QTest::qWait(100); // the window's end reaches the server with the next flush
    // Both zero and the id of a destroyed window must fail, give a non-empty error, and read back
    // as not top-most.
    for (const quint64 window : {quint64{0}, id}) {
        QString error;
        EXPECT_FALSE(m_topMost.set(window, true, &error)) << window;
        EXPECT_FALSE(error.isEmpty()) << window;
        EXPECT_FALSE(m_topMost.isTopMost(window));
    }
}

} // namespace
