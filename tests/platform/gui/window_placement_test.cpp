/*
 * Checks how a window's placement, stored in twips under the window's name in the user's settings,
 * becomes an on-screen position and size and is written back. WindowPlacement::checked decides,
 * one direction at a time, whether the stored values still fit the screen plus a margin.
 * visiblePlacement then moves and shrinks the result so the framed window lies inside the
 * available area. restore and save convert between twips and pixels at the primary screen's
 * logical DPI. keepPlacement ties these to a window's life: it restores at once and stores when
 * the window closes or a dialog finishes.
 */
#include "TestSupport.h"
#include "platform/SettingsStore.h"
#include "platform/gui/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

using namespace mivora;
using platform::TwipRect;
using platform::WindowPlacement;

// The screen is 19200 x 10800 twips and the margin is 300: 14500 + 5000 reaches 19500 and 6800 +
// 4300 reaches 11100, and both are kept. One twip more makes only that direction fall back, to 0
// and the default width 3000 or height 2000. The last case puts left + width beyond the range of a
// 32-bit int, yet it must still fall back like the others.
TEST(WindowPlacement, StoredPlacementIsUsedOnlyWithinTheScreenAndItsMargin) {
    const platform::TwipSize screen{19200, 10800};
    struct Case {
        const char* what;
        TwipRect stored;
        TwipRect expected;
    };
    const Case cases[] = {
        {"inside", {100, 200, 5000, 4000}, {100, 200, 5000, 4000}},
        {"reaching exactly the margin", {14500, 6800, 5000, 4300}, {14500, 6800, 5000, 4300}},
        {"one twip past it on the right", {14501, 200, 5000, 4000}, {0, 200, 3000, 4000}},
        {"one twip past it below", {100, 6801, 5000, 4300}, {100, 0, 5000, 2000}},
        {"saved on a larger screen", {30000, 20000, 5000, 4000}, {0, 0, 3000, 2000}},
        {"wider than the screen at the left edge", {0, 0, 19501, 4000}, {0, 0, 3000, 4000}},
        {"near the integer limit", {2147483000, 0, 2000, 100}, {0, 0, 3000, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::checked(c.stored, screen, 3000, 2000), c.expected) << c.what;
}

// The containment check treats the position as the frame's outer corner and the size as the client
// area, so a window needs 8 more pixels across and 34 more down. A wanted (0, 0) counts as nothing
// stored and is centred: x = (1280 - 408) / 2 = 436, y = 24 + (776 - 334) / 2 = 245. Past the
// right edge gives 1280 - 408 = 872, past the bottom 800 - 334 = 466, and too tall gives 776 - 34
// = 742 from the top 24.
TEST(WindowPlacement, AWindowOpensWhollyInsideTheAvailableAreaAndAwayFromTheCorner) {
    // 1280 x 800 with a panel of 24 pixels at the top; frames with a title bar of 30.
    const QRect available(0, 24, 1280, 776);
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* what;
        QRect wanted;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 200, 400, 300}, {100, 200, 400, 300}},
        {"nothing stored: centred, not under the notice", {0, 0, 400, 300}, {436, 245, 400, 300}},
        {"past the right edge moves in", {1100, 200, 400, 300}, {872, 200, 400, 300}},
        {"title above the screen moves down", {100, -50, 400, 300}, {100, 24, 400, 300}},
        {"past the bottom moves up", {100, 700, 400, 300}, {100, 466, 400, 300}},
        {"taller than the screen shrinks", {100, 100, 400, 1000}, {100, 24, 400, 742}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = platform::visiblePlacement(c.wanted, available, frame);
        EXPECT_EQ(placed, c.expected);
        // Adding the frame's total width and height at the right and bottom gives the whole outer
        // window, which must fit the available area in every case, not only match the expected
        // numbers.
        EXPECT_TRUE(available.contains(
            placed.adjusted(0, 0, frame.left() + frame.right(), frame.top() + frame.bottom())));
    }
}

TEST(WindowPlacement, SavedWindowComesBackWhereItWasAndNothingStoredGivesTheDefaults) {
    // Empties the user-scope INI store, so values left by an earlier run cannot decide the first
    // restore.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    const WindowPlacement placement("frmTestWindow", 4800, 2400);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();

    QWidget first;
    // Nothing is stored yet, so the window goes to the corner at the default 4800 x 2400 twips,
    // converted at the logical DPI.
    placement.restore(first);
    EXPECT_EQ(first.pos(), QPoint(0, 0));
    EXPECT_EQ(first.size(),
              QSize(platform::twips::toPixels(4800, dpi), platform::twips::toPixels(2400, dpi)));

    first.move(40, 30);
    first.resize(300, 200);
    // save writes twips converted by fromPixels at the same DPI, not the raw pixel values.
    placement.save(first);
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmTestWindow", "Left"),
              QString::number(platform::twips::fromPixels(40, dpi)));
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmTestWindow", "Height"),
              QString::number(platform::twips::fromPixels(200, dpi)));

    QWidget second;
    placement.restore(second);
    // A fresh widget gets back the exact pixels, so the round trip through twips must lose nothing
    // for these values.
    EXPECT_EQ(second.pos(), QPoint(40, 30));
    EXPECT_EQ(second.size(), QSize(300, 200));
}

TEST(WindowPlacement, ScreenSizeIsInTwipsOfTheLogicalInch) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const qreal dpi = screen->logicalDotsPerInch();
    const platform::TwipSize size = WindowPlacement::screenSize();
    // For example, a screen 1920 pixels wide at a logical 96 DPI is 1920 * 1440 / 96 = 28800
    // twips; the physical DPI plays no part.
    EXPECT_EQ(size.width, qRound(screen->geometry().width() * 1440 / dpi));
    EXPECT_EQ(size.height, qRound(screen->geometry().height() * 1440 / dpi));
}

namespace {

/// A window kept by `keepPlacement` under "frmKept", opened and closed the way the program's windows are.
class KeepPlacementTest : public testing::Test {
protected:
    // Each test starts from an empty store, so windows closed in one test never feed the next.
    void SetUp() override {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    }

    static WindowPlacement placement() { return WindowPlacement("frmKept", 4800, 2400); }
    // Uses the primary screen's logical DPI, the same one the expectations in the other tests use,
    // so the expected pixels match exactly.
    static int px(qint32 twips) {
        return platform::twips::toPixels(twips, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    }
    static QString stored(const char* key) { return platform::SettingsStore::read("Mivora", "frmKept", key); }

    /// Opens a new window, moves and sizes it and closes it again.
    template <typename Window = QWidget> static void leaveAt(QPoint where, QSize size) {
        Window window;
        platform::keepPlacement(window, placement());
        window.show();
        window.move(where);
        window.resize(size);
        // Closing is what stores the placement; the window is destroyed only afterwards, at the
        // end of this scope.
        window.close();
    }
};

TEST_F(KeepPlacementTest, AWindowOpensAgainWhereItWasClosed) {
    leaveAt({40, 30}, {300, 200});
    QWidget again;
    platform::keepPlacement(again, placement());
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_EQ(again.size(), QSize(300, 200));
}

// accept() finishes the dialog without a call to close(); the position read back shows that
// finishing also stores it.
TEST_F(KeepPlacementTest, ADialogIsKeptWhenItIsFinishedAsWell) {
    QDialog dialog;
    platform::keepPlacement(dialog, placement());
    dialog.show();
    dialog.move(50, 20);
    dialog.accept();
    QWidget again;
    platform::keepPlacement(again, placement());
    EXPECT_EQ(again.pos(), QPoint(50, 20));
}

// Left is the screen's full width in twips, so left + width lies 3000 past the edge, beyond the
// 300 margin. Left falls back to 0 and width to the default 4800, while Top 100 and Height 2000
// are kept.
TEST_F(KeepPlacementTest, APlacementOffTheScreenFallsBackToTheCornerAndTheDefaultSize) {
    const platform::TwipSize screen = WindowPlacement::screenSize();
    platform::SettingsStore::write("Mivora", "frmKept", "Left", QString::number(screen.width));
    platform::SettingsStore::write("Mivora", "frmKept", "Width", "3000");
    platform::SettingsStore::write("Mivora", "frmKept", "Top", "100");
    platform::SettingsStore::write("Mivora", "frmKept", "Height", "2000");
    QWidget window;
    platform::keepPlacement(window, placement());
    EXPECT_EQ(window.pos(), QPoint(0, px(100))) << "only the direction that is off the screen falls back";
    EXPECT_EQ(window.size(), QSize(px(4800), px(2000)));
}

// The stored height is 300 twips taller than the whole screen and the top is 600 twips above it.
// The window must therefore be moved down and cut to fit, while the stored left of 150 is kept.
TEST_F(KeepPlacementTest, AWindowStoredTallerThanTheScreenOpensWhollyOnIt) {
    const platform::TwipSize screen = WindowPlacement::screenSize();
    platform::SettingsStore::write("Mivora", "frmKept", "Left", "150");
    platform::SettingsStore::write("Mivora", "frmKept", "Width", "3000");
    platform::SettingsStore::write("Mivora", "frmKept", "Top", "-600");
    platform::SettingsStore::write("Mivora", "frmKept", "Height", QString::number(screen.height + 300));
    QWidget window;
    platform::keepPlacement(window, placement());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(window.y(), available.top()) << "the title bar stays on the screen";
    EXPECT_LT(window.height(), available.height());
    EXPECT_EQ(window.x(), px(150));
}

// A window moved while minimized must not overwrite what the earlier window stored.
TEST_F(KeepPlacementTest, AMinimizedWindowLeavesTheStoredPlacementAlone) {
    leaveAt({40, 30}, {300, 200});
    const QString left = stored("Left");
    QWidget window;
    platform::keepPlacement(window, placement());
    window.show();
    window.move(90, 90);
    window.setWindowState(Qt::WindowMinimized);
    window.close();
    EXPECT_EQ(stored("Left"), left);
}

TEST_F(KeepPlacementTest, LoadingTheWindowAgainRestoresAgainAndStoresOnce) {
    leaveAt({40, 30}, {300, 200});
    QWidget window;
    platform::keepPlacement(window, placement());
    window.move(70, 70);
    // A second call with the Err prefix takes over: from here the window reads and writes keys
    // such as ErrTop, where nothing is stored yet.
    platform::keepPlacement(window, placement().withKeyPrefix("Err"));
    // Nothing is stored under the new keys yet: the window opens away from the corner, inside the screen.
    EXPECT_NE(window.pos(), QPoint(0, 0));
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(window.pos(), window.size())));
    window.move(10, 20);
    window.close();
    // Closing stores under the new keys only, so Top still holds what leaveAt left there.
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmKept", "ErrTop"),
              QString::number(
                  platform::twips::fromPixels(20, QGuiApplication::primaryScreen()->logicalDotsPerInch())));
    EXPECT_NE(stored("Top").toInt(),
              platform::twips::fromPixels(20, QGuiApplication::primaryScreen()->logicalDotsPerInch()))
        << "the placement of the earlier call is not stored as well";
    // The window has no children of its own, so this single direct child shows that the second
    // call did not add another beside the first.
    EXPECT_EQ(window.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
