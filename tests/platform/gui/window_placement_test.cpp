#include "TestSupport.h"
#include "platform/SettingsStore.h"
#include "platform/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

using namespace mivora;
using platform::TwipRect;
using platform::WindowPlacement;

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

TEST(WindowPlacement, SavedWindowComesBackWhereItWasAndNothingStoredGivesTheDefaults) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    const WindowPlacement placement("frmTestWindow", 4800, 2400);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();

    QWidget first;
    placement.restore(first);
    EXPECT_EQ(first.pos(), QPoint(0, 0));
    EXPECT_EQ(first.size(),
              QSize(platform::twips::toPixels(4800, dpi), platform::twips::toPixels(2400, dpi)));

    first.move(40, 30);
    first.resize(300, 200);
    placement.save(first);
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmTestWindow", "Left"),
              QString::number(platform::twips::fromPixels(40, dpi)));
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmTestWindow", "Height"),
              QString::number(platform::twips::fromPixels(200, dpi)));

    QWidget second;
    placement.restore(second);
    EXPECT_EQ(second.pos(), QPoint(40, 30));
    EXPECT_EQ(second.size(), QSize(300, 200));
}

TEST(WindowPlacement, ScreenSizeIsInTwipsOfTheLogicalInch) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const qreal dpi = screen->logicalDotsPerInch();
    const platform::TwipSize size = WindowPlacement::screenSize();
    EXPECT_EQ(size.width, qRound(screen->geometry().width() * 1440 / dpi));
    EXPECT_EQ(size.height, qRound(screen->geometry().height() * 1440 / dpi));
}
