/*
 * Tests the notice window: its look, the timer intervals it reads from the settings, and how
 * ShowText fills, shows, fades and later hides the text box. It also covers the deferred timer's
 * pending-action codes, placement saved and restored in twips, closing and exiting, the refresh
 * timer and the tray icon. SetUp clears the program's INI settings. Each test then writes the
 * settings it needs and builds the window through makeWindow, which restores the saved placement.
 * Most tests drive the deferred timer by calling deferredTick themselves, with an interval the
 * real timer never reaches. A few use a 20 ms interval and wait for the real ticks.
 */
#include "TestSupport.h"
#include "common/Session.h"
#include "common/Version.h"
#include "common/clsOptionsRead.h"
#include "menus/gui/frmMainForm.h"
#include "platform/SettingsStore.h"
#include "platform/gui/TrayIcon.h"
#include "platform/gui/WindowPlacement.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <optional>

using namespace mivora;
using platform::SettingsStore;

namespace {

// Tests that run the clock themselves give the timer an interval it never reaches.
constexpr int kManualClock = 3600 * 1000;
// Short enough that six real ticks, and the later hide, finish well within kWaitMs.
constexpr int kFastTicks = 20;
// Upper bound for every qWaitFor and signal wait in this file.
constexpr int kWaitMs = 5000;

const QString kApp = QStringLiteral("Mivora");
// Settings keys are written under this prefix, for example "Left" and "Timer Master".
const QString kSection = QStringLiteral("frmMainForm.");

class MainWindowTest : public testing::Test {
protected:
    // Each test starts from missing settings. savedTwips then gives -1 for any key the test itself
    // did not cause to be saved.
    void SetUp() override { QSettings(QSettings::IniFormat, QSettings::UserScope, kApp, kApp).clear(); }

    // "Timer Master" is written before the window is built because it is read at construction. The
    // 777 in the look test shows up as Timer1's interval. The exit callback only counts its calls.
    std::unique_ptr<frmMainForm> makeWindow(int tickMs = kManualClock, int opacity = 255) {
        SettingsStore::write(kApp, kSection, "Timer Master", QString::number(tickMs));
        clsOptionsRead options;
        options.iopacity = qint16(opacity);
        auto window = std::make_unique<frmMainForm>(options, [this] { ++m_exitCalls; });
        window->restorePlacement();
        return window;
    }

    /// ShowText, then let the platform settle: some platforms activate a window they map, and the focus
    /// entering the text box restarts the notice's ticks.
    static void showNotice(frmMainForm& window, const QString& notice = QStringLiteral("notice")) {
        window.ShowText(notice);
        QCoreApplication::processEvents();
    }
    // Finds the text box by object name. It is null if the window has no such child.
    static QTextEdit* text(frmMainForm& window) {
        return window.findChild<QTextEdit*>(QStringLiteral("RichTextBox1"));
    }
    static void tick(frmMainForm& window, int times) {
        for (int i = 0; i < times; ++i)
            window.deferredTick();
    }
    // Hiding may play a shrinking effect, so the test waits for it instead of checking visibility
    // once.
    static bool waitHidden(frmMainForm& window) {
        return QTest::qWaitFor([&] { return !window.isVisible(); }, kWaitMs);
    }
    // -1 stands for a key that was never saved.
    static qint32 savedTwips(const char* key) { return SettingsStore::readInt(kApp, kSection, key, -1); }
    // These convert between the twips stored in the settings and the pixel geometry Qt reports, at
    // the primary screen's logical DPI.
    static int px(qint32 twips) {
        return platform::twips::toPixels(twips, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    }
    static qint32 twips(int pixels) {
        return platform::twips::fromPixels(pixels, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    }

    test::TempProfile m_profile;
    int m_exitCalls = 0;
};

TEST_F(MainWindowTest, LookCaptionAndTimerIntervals) {
    SettingsStore::write(kApp, kSection, "Timer Online User Check", "4321");
    // Timer1 takes its interval from "Timer Master" and Timer2 from "Timer Online User Check".
    // Neither timer is running before a notice.
    auto window = makeWindow(777);
    EXPECT_EQ(window->objectName(), "frmMainForm");
    EXPECT_EQ(window->windowTitle(), VersionText());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_FALSE(window->isVisible());

    QTextEdit* box = text(*window);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_DOUBLE_EQ(box->font().pointSizeF(), 8.5);
    // Courier New is expected where it is installed. Otherwise the system's fixed-width font is
    // expected.
    const QString expectedFamily = QFontDatabase::families().contains("Courier New", Qt::CaseInsensitive)
                                       ? QStringLiteral("Courier New")
                                       : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(box->font().family(), expectedFamily);

    EXPECT_EQ(window->findChild<QTimer*>("Timer1")->interval(), 777);
    EXPECT_EQ(window->findChild<QTimer*>("Timer2")->interval(), 4321);
    EXPECT_FALSE(window->deferredTimerActive());
    EXPECT_FALSE(window->refreshTimerActive());
}

// A minimised notice counts as shown, so the next notice must bring it back itself; nor is it offered a
// minimise button to get there.
TEST_F(MainWindowTest, NoticeComesBackFromMinimisedAndOffersNoMinimise) {
    auto window = makeWindow();
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    showNotice(*window, "first");
    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMinimized());

    showNotice(*window, "second");
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text(*window)->toPlainText(), "second");
}

// Neither "Timer Master", which SetUp cleared, nor the non-numeric "soon" can be used, so the
// defaults of 1000 and 15000 ms apply.
TEST_F(MainWindowTest, TimersDefaultWhenTheSettingsAreMissingOrNotNumbers) {
    SettingsStore::write(kApp, kSection, "Timer Online User Check", "soon");
    clsOptionsRead options;
    frmMainForm window(options);
    EXPECT_EQ(window.findChild<QTimer*>("Timer1")->interval(), 1000);
    EXPECT_EQ(window.findChild<QTimer*>("Timer2")->interval(), 15000);
}

TEST_F(MainWindowTest, ShowTextShowsTheFirstTenThousandCharacters) {
    auto window = makeWindow();
    // 9999 'a's and one 'b' make exactly 10000 characters. A cut at 10000 therefore ends on the
    // 'b' and drops every 'c'.
    const QString longText = QString(9999, 'a') + 'b' + QString(2000, 'c');
    window->ShowText(longText);

    EXPECT_TRUE(window->isVisible());
    const QString shown = text(*window)->toPlainText();
    EXPECT_EQ(shown.size(), 10000);
    EXPECT_TRUE(shown.endsWith('b'));
    // A fresh notice waits to be hidden, with its tick count at 0 and the deferred timer running.
    EXPECT_EQ(window->pendingAction(), kPendingHideNotice);
    EXPECT_EQ(window->tickCounter(), 0);
    EXPECT_TRUE(window->deferredTimerActive());
}

// CR LF, a lone CR and a lone LF each become one line break. The angle-bracket markup stays
// literal text.
TEST_F(MainWindowTest, ShowTextBreaksLinesAtCrLfAndCrAndKeepsMarkupAsText) {
    auto window = makeWindow();
    window->ShowText("one\r\ntwo\rthree\n<b>four</b>");
    EXPECT_EQ(text(*window)->toPlainText(), "one\ntwo\nthree\n<b>four</b>");
}

TEST_F(MainWindowTest, NoticeHidesOnTheSixthTickNotBeforeAndKeepsItsPlace) {
    auto window = makeWindow();
    showNotice(*window);
    const QPoint place = window->pos();
    const QSize size = window->size();

    // Ticks 1 to 5 leave the notice up and the timer running. The sixth stops the timer, resets
    // the count and starts hiding.
    for (int i = 1; i <= 5; ++i) {
        window->deferredTick();
        EXPECT_TRUE(window->isVisible()) << "tick " << i;
        EXPECT_TRUE(window->deferredTimerActive()) << "tick " << i;
    }
    window->deferredTick();
    EXPECT_FALSE(window->deferredTimerActive());
    EXPECT_EQ(window->tickCounter(), 0);
    ASSERT_TRUE(waitHidden(*window));
    // The shrinking effect must not leave its last size behind for the next notice.
    showNotice(*window, "next");
    EXPECT_EQ(window->pos(), place);
    EXPECT_EQ(window->size(), size);
}

TEST_F(MainWindowTest, RealTicksHideTheNotice) {
    auto window = makeWindow(kFastTicks);
    window->ShowText("notice");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitHidden(*window));
}

// After four ticks, any of these ways of reading resets the count to 0. Five more ticks keep the
// notice, and only the sixth hides it.
TEST_F(MainWindowTest, ReadingTheTextStartsTheSixTicksAgain) {
    struct Case {
        const char* name;
        std::function<void(QTextEdit&)> read;
    };
    const std::vector<Case> cases = {
        {"click", [](QTextEdit& box) { QTest::mouseClick(box.viewport(), Qt::LeftButton); }},
        {"double click", [](QTextEdit& box) { QTest::mouseDClick(box.viewport(), Qt::LeftButton); }},
        {"focus in",
         [](QTextEdit& box) {
             QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
             QCoreApplication::sendEvent(&box, &focus);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        showNotice(*window);
        tick(*window, 4);
        ASSERT_EQ(window->tickCounter(), 4);
        c.read(*text(*window));
        EXPECT_EQ(window->tickCounter(), 0);
        tick(*window, 5);
        EXPECT_TRUE(window->isVisible());
        window->deferredTick();
        EXPECT_TRUE(waitHidden(*window));
    }
}

// A click every two ticks, over about thirty ticks, keeps resetting the count so it never reaches
// six. Once the clicks stop, the notice hides.
TEST_F(MainWindowTest, ClickingRepeatedlyKeepsTheNoticeOpen) {
    auto window = makeWindow(kFastTicks);
    window->ShowText("notice");
    QElapsedTimer clock;
    clock.start();
    // Far longer than six ticks, with a click every two.
    while (clock.elapsed() < 30 * kFastTicks) {
        QTest::mouseClick(text(*window)->viewport(), Qt::LeftButton);
        QTest::qWait(2 * kFastTicks);
        ASSERT_TRUE(window->isVisible()) << "after " << clock.elapsed() << " ms";
    }
    EXPECT_TRUE(waitHidden(*window));
}

TEST_F(MainWindowTest, ResizeSavesOnlyRightAfterTheNoticeStarted) {
    struct Case {
        qint16 ticksBeforeResize;
        bool saved;
        qint16 pendingAfter;
        bool tickingAfter;
    };
    // In these cases, a resize after exactly one tick is saved at the next tick, and the notice
    // goes back to waiting to hide. A resize after no ticks or after two ticks is not saved.
    // Instead the pending resize stays and the timer stops.
    for (const Case& c : {Case{1, true, kPendingHideNotice, true}, Case{2, false, kPendingResized, false},
                          Case{0, false, kPendingResized, false}}) {
        SCOPED_TRACE(testing::Message() << "resized after " << c.ticksBeforeResize << " ticks");
        // Settings are cleared per case, so Width reads -1 unless this case saved it.
        QSettings(QSettings::IniFormat, QSettings::UserScope, kApp, kApp).clear();
        auto window = makeWindow();
        showNotice(*window);
        tick(*window, c.ticksBeforeResize);
        window->resize(window->width() + 60, window->height() + 30);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->pendingAction(), kPendingResized);
        EXPECT_TRUE(window->deferredTimerActive());

        window->deferredTick();
        EXPECT_EQ(window->pendingAction(), c.pendingAfter);
        EXPECT_EQ(window->deferredTimerActive(), c.tickingAfter);
        EXPECT_EQ(savedTwips("Width"), c.saved ? twips(window->width()) : -1);
        EXPECT_TRUE(window->isVisible());
        if (!c.tickingAfter) {
            // Stopped: the notice stays until the next one, whatever else the clock does.
            tick(*window, 12);
            EXPECT_TRUE(window->isVisible());
        }
    }
}

// Without exiting, close is refused, the window only hides and no placement is saved. Once
// exiting, close is accepted and saves the position in twips. Close itself never calls the exit
// callback.
TEST_F(MainWindowTest, ClosingOnlyHidesUnlessExiting) {
    auto window = makeWindow();
    window->ShowText("notice");
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(savedTwips("Left"), -1);

    window->move(30, 45);
    window->setExiting();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(savedTwips("Left"), twips(30));
    EXPECT_EQ(savedTwips("Top"), twips(45));
    EXPECT_EQ(m_exitCalls, 0);
}

// With real ticks, the shutdown callback runs at a tick after requestExit. It hides the window,
// stops the timer and saves the placement. Ten more ticks check that it never runs twice.
TEST_F(MainWindowTest, ExitRunsTheShutdownOnceAtTheNextTickAndCloses) {
    auto window = makeWindow(kFastTicks);
    window->ShowText("notice");
    window->requestExit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCalls > 0; }, kWaitMs));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->deferredTimerActive());
    EXPECT_NE(savedTwips("Width"), -1);
    QTest::qWait(10 * kFastTicks);
    EXPECT_EQ(m_exitCalls, 1);
}

TEST_F(MainWindowTest, PendingActionsRunAtTheTickAndStayCodedAfterwards) {
    struct Case {
        qint16 code;
        int propertiesRequests;
        bool visibleAfter;
    };
    // Code 3 has no action, but unlike kPendingNone it still counts the tick. This is why the
    // expected tick count is 3 for every code except kPendingNone, which stays at 2.
    const std::vector<Case> cases = {
        // The right-clicked item's preview would cover the properties window: it goes.
        {kPendingItemProperties, 1, false},
        {kPendingDisplayChanged, 0, false},
        {kPendingNone, 0, true},
        {3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        auto window = makeWindow();
        showNotice(*window);
        tick(*window, 2);
        QSignalSpy properties(window.get(), &frmMainForm::openItemProperties);
        if (c.code == kPendingItemProperties) {
            // This request sets its own pending code and starts the timer. The other codes are set
            // and started directly.
            window->requestItemProperties(-1234, kModeShared);
        } else {
            window->setPendingAction(c.code);
            window->startDeferredTimer();
        }
        EXPECT_TRUE(window->deferredTimerActive());

        window->deferredTick();
        ASSERT_EQ(properties.count(), c.propertiesRequests);
        if (c.propertiesRequests) {
            EXPECT_EQ(properties.first(), (QVariantList{-1234, QVariant::fromValue(kModeShared)}));
        }
        if (c.visibleAfter)
            EXPECT_TRUE(window->isVisible());
        else
            EXPECT_TRUE(waitHidden(*window));
        EXPECT_FALSE(window->deferredTimerActive());
        EXPECT_EQ(window->pendingAction(), c.code);
        // Code 0 does nothing at all, not even count the tick.
        EXPECT_EQ(window->tickCounter(), c.code == kPendingNone ? 2 : 3);
    }
}

TEST_F(MainWindowTest, DisplayChangeHidesAShownNoticeAtItsNextTickOnly) {
    auto window = makeWindow();
    window->ShowText("notice");
    // The change hides a notice that is shown, but only at the next tick and not at once.
    window->displayChanged();
    EXPECT_EQ(window->pendingAction(), kPendingDisplayChanged);
    window->deferredTick();
    EXPECT_FALSE(window->isVisible());

    // With the clock stopped nothing is started: the change waits for whatever starts it next.
    window->displayChanged();
    EXPECT_FALSE(window->deferredTimerActive());
}

TEST_F(MainWindowTest, OpacityComesFromTheOptions) {
    struct Case {
        int iopacity;
        int alpha; ///< the window's opacity × 255 afterwards
        bool valid;
    };
    // Values from 0 to 255 are used as the alpha directly. 256 and -1 are out of range, so they
    // leave the window fully opaque and log a "Win32.SetOpacity" entry.
    for (const Case& c : {Case{0, 0, true}, Case{128, 128, true}, Case{255, 255, true}, Case{256, 255, false},
                          Case{-1, 255, false}}) {
        SCOPED_TRACE(testing::Message() << "iopacity " << c.iopacity);
        // Only log text written after this point is checked, so an earlier case's log entry cannot
        // count for this one.
        const QString logBefore = m_profile.logText();
        auto window = makeWindow(kManualClock, c.iopacity);

        window->SetWindowEffects(1);
        EXPECT_EQ(qRound(window->windowOpacity() * 255), c.alpha);
        EXPECT_EQ(m_profile.logText().mid(logBefore.size()).contains("Win32.SetOpacity"), !c.valid);

        // Effect 0 drops the opacity back to fully opaque, whatever the options say.
        window->SetWindowEffects(0);
        EXPECT_EQ(window->windowOpacity(), 1.0);

        // The notice fades in to the same opacity.
        window->ShowText("notice");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return qRound(window->windowOpacity() * 255) == c.alpha; }, kWaitMs));
        // Waiting a further two show durations checks that the fade stops at the options' alpha
        // and does not overshoot.
        QTest::qWait(2 * frmMainForm::kShowMilliseconds);
        EXPECT_EQ(qRound(window->windowOpacity() * 255), c.alpha);
    }
}

TEST_F(MainWindowTest, NoticeFadesInFromTransparent) {
    auto window = makeWindow(kManualClock, 255);
    window->ShowText("notice");
    // The fade starts below half opacity. A second notice while the window is already fully shown
    // does not restart the fade.
    EXPECT_LT(window->windowOpacity(), 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowOpacity() == 1.0; }, kWaitMs));
    // A second notice while the first is in view does not start from transparent again.
    window->ShowText("another");
    EXPECT_EQ(window->windowOpacity(), 1.0);
}

TEST_F(MainWindowTest, EveryShowEffectEndsInPlaceAndVisible) {
    // Effects 0 to 6 all end at the window's resting place and size. Only effects other than 0 are
    // checked for the options' alpha of 200.
    for (int effect = 0; effect <= 6; ++effect) {
        SCOPED_TRACE(testing::Message() << "effect " << effect);
        auto window = makeWindow(kManualClock, 200);
        const QPoint place = window->pos();
        const QSize size = window->size();
        window->MainWindowShow(effect);
        QTest::qWait(frmMainForm::kShowMilliseconds + 150);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pos(), place);
        EXPECT_EQ(window->size(), size);
        if (effect != 0) {
            EXPECT_EQ(qRound(window->windowOpacity() * 255), 200);
        }
    }
}

TEST_F(MainWindowTest, PlacementFallsBackPerAxisWhenItWouldLeaveTheScreen) {
    const ScreenSize screen = frmMainForm::GetScreenCoordinates();
    ASSERT_GT(screen.width, 0);
    const qint32 w = frmMainForm::kDefaultWidthTwips;
    const qint32 h = frmMainForm::kDefaultHeightTwips;
    struct Case {
        const char* name;
        std::optional<QRect> saved; ///< left, top, width, height in twips
        QRect expected;
    };
    // Each axis is checked on its own. If the right edge lies more than 300 twips past the screen
    // width, left falls back to 0 and width to the default, while top and height stay. With the
    // right edge exactly 300 past, the saved values are kept. A bottom edge 2000 twips past resets
    // top and height the same way.
    const std::vector<Case> cases = {
        {"nothing saved", std::nullopt, QRect(0, 0, w, h)},
        {"fits", QRect(1500, 750, 6000, 3000), QRect(1500, 750, 6000, 3000)},
        {"right edge exactly 300 past", QRect(screen.width + 300 - 6000, 750, 6000, 3000),
         QRect(screen.width + 300 - 6000, 750, 6000, 3000)},
        {"right edge 301 past", QRect(screen.width + 301 - 6000, 750, 6000, 3000), QRect(0, 750, w, 3000)},
        {"bottom edge past", QRect(1500, screen.height - 1000, 6000, 3000), QRect(1500, 0, 6000, h)},
        {"saved on a larger screen", QRect(screen.width, screen.height, 9000, 4500), QRect(0, 0, w, h)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(QSettings::IniFormat, QSettings::UserScope, kApp, kApp).clear();
        if (c.saved) {
            SettingsStore::write(kApp, kSection, "Left", QString::number(c.saved->x()));
            SettingsStore::write(kApp, kSection, "Top", QString::number(c.saved->y()));
            SettingsStore::write(kApp, kSection, "Width", QString::number(c.saved->width()));
            SettingsStore::write(kApp, kSection, "Height", QString::number(c.saved->height()));
        }
        auto window = makeWindow();
        EXPECT_EQ(window->pos(), QPoint(px(c.expected.x()), px(c.expected.y())));
        EXPECT_EQ(window->size(), QSize(px(c.expected.width()), px(c.expected.height())));
    }
}

// The placement is saved half-way through the shrinking hide. Yet the restored window has the
// resting size set before the notice, not the shrunken one.
TEST_F(MainWindowTest, PlacementRoundTripsAndIgnoresTheHideEffectsSizes) {
    {
        auto window = makeWindow();
        window->move(120, 80);
        window->resize(500, 210);
        window->ShowText("notice");
        tick(*window, 6);
        // Half-way through the shrinking effect the window is smaller than it rests.
        QTest::qWait(frmMainForm::kHideMilliseconds / 2);
        ASSERT_TRUE(window->isVisible());
        window->savePlacement();
    }
    auto restored = makeWindow();
    EXPECT_EQ(restored->pos(), QPoint(120, 80));
    EXPECT_EQ(restored->size(), QSize(500, 210));
}

// The refresh timer fires once, signals, and stops itself. Five more intervals bring no second
// signal.
TEST_F(MainWindowTest, RefreshTimerStopsAtItsTickAndSignals) {
    SettingsStore::write(kApp, kSection, "Timer Online User Check", QString::number(kFastTicks));
    auto window = makeWindow();
    QSignalSpy ticks(window.get(), &frmMainForm::refreshTick);
    window->startRefreshTimer();
    ASSERT_TRUE(ticks.wait(kWaitMs));
    EXPECT_FALSE(window->refreshTimerActive());
    QTest::qWait(5 * kFastTicks);
    EXPECT_EQ(ticks.count(), 1);
}

TEST_F(MainWindowTest, DeletingATrayIconThatIsNotThereOnlyLogs) {
    auto window = makeWindow();
    // With no icon shown, deleting reports failure and logs under "Win32.SystemTrayDeleteIcon".
    EXPECT_FALSE(window->SystemTrayDeleteIcon());
    EXPECT_FALSE(window->trayIcon().isShown());
    EXPECT_TRUE(m_profile.logText().contains("Win32.SystemTrayDeleteIcon"));
}

TEST_F(MainWindowTest, ProgramIconIsDrawnAtTraySizes) {
    const QIcon icon = platform::TrayIcon::programIcon();
    for (const int size : {16, 22, 32}) {
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.width(), size);
        // Transparent corners, painted middle.
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

} // namespace
