// The main window against a real X server with a window manager and a tray host (the test command runs
// Xvfb, openbox and trayer). Without a display the tests skip, unless MIVORA_REQUIRE_DISPLAY says one was
// promised.

#include "TestSupport.h"
#include "WindowSearch.h"
#include "common/clsOptionsRead.h"
#include "menus/gui/frmMainForm.h"
#include "platform/SettingsStore.h"
#include "platform/gui/TrayIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace mivora;
using platform::SettingsStore;

namespace {

// Runs before the test program's main creates the application: with a display at hand the application talks
// to it instead of the offscreen platform.
const bool kEnvironmentReady = [] {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

#define MIVORA_REQUIRE_X()                                                                                   \
    do {                                                                                                     \
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {                                       \
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))                                         \
                FAIL() << "MIVORA_REQUIRE_DISPLAY is set but the application is not on an X display";        \
            GTEST_SKIP() << "no X display (DISPLAY is empty)";                                               \
        }                                                                                                    \
    } while (false)

const QString kApp = QStringLiteral("Mivora");
const QString kSection = QStringLiteral("frmMainForm.");
constexpr int kTickMs = 150;
constexpr int kWaitMs = 10000;

/// Runs an X tool and returns what it printed; empty when it failed.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool mappedOnScreen(const QWidget& window) {
    return test::searchWindows({"--onlyvisible", "--name", "Mivora"})
        .contains(QString::number(window.winId()));
}

class MainWindowX11Test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironmentReady);
        QSettings(QSettings::IniFormat, QSettings::UserScope, kApp, kApp).clear();
        SettingsStore::write(kApp, kSection, "Timer Master", QString::number(kTickMs));
    }

    test::TempProfile m_profile;
};

TEST_F(MainWindowX11Test, NoticeIsMappedFadesInAndIsGoneAfterTheSixthTick) {
    MIVORA_REQUIRE_X();
    clsOptionsRead options;
    options.iopacity = 230;
    frmMainForm window(options);
    window.restoreAndShowSummary(QStringLiteral("Shared knowledge items    [Ctrl+Alt+K]\r\n"
                                                "Personal knowledge items  [Ctrl+Alt+P]\r\n"
                                                "Text manipulation         [Ctrl+Alt+T]"));
    const qreal target = 230 / 255.0;

    // The fade rises from transparent to the options' opacity.
    QList<qreal> samples{window.windowOpacity()};
    QElapsedTimer clock;
    clock.start();
    while (samples.last() < target && clock.elapsed() < kWaitMs) {
        QTest::qWait(15);
        samples << window.windowOpacity();
    }
    EXPECT_LT(samples.first(), target / 2);
    EXPECT_DOUBLE_EQ(samples.last(), qRound(target * 255) / 255.0);
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end())) << "opacity went down while fading in";
    EXPECT_GT(samples.size(), 3) << "no fade: the window appeared at once";

    EXPECT_TRUE(QTest::qWaitFor([&] { return mappedOnScreen(window); }, kWaitMs))
        << "xdotool does not see the notice window";
    const QString artifacts = qEnvironmentVariable("MIVORA_ARTIFACTS");
    if (!artifacts.isEmpty()) {
        QDir().mkpath(artifacts);
        const QString file = artifacts + QStringLiteral("/notice-window.png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    }

    // Still there when the fifth tick has passed; gone after the sixth.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tickCounter() == 5; }, kWaitMs));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(mappedOnScreen(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mappedOnScreen(window); }, kWaitMs))
        << "the window was hidden but is still mapped";
}

// A notice the window manager minimised is on screen again with the next one.
TEST_F(MainWindowX11Test, MinimisedNoticeIsMappedAgainByTheNextNotice) {
    MIVORA_REQUIRE_X();
    clsOptionsRead options;
    options.iopacity = 255;
    frmMainForm window(options);
    window.restorePlacement();
    window.ShowText(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mappedOnScreen(window); }, kWaitMs));

    // The window manager may minimise a window that shows no button for it.
    runTool("xdotool", {"windowminimize", "--sync", QString::number(window.winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized() && !mappedOnScreen(window); }, kWaitMs))
        << "not minimised";

    window.ShowText(QStringLiteral("second"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mappedOnScreen(window); }, kWaitMs))
        << "the second notice stayed minimised";
}

TEST_F(MainWindowX11Test, RightButtonOnTheTrayIconIsReportedLeftButtonIsNot) {
    MIVORA_REQUIRE_X();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))
            FAIL() << "MIVORA_REQUIRE_DISPLAY is set but no tray host runs on the display";
        GTEST_SKIP() << "no system tray on this display";
    }
    SettingsStore::write(kApp, "SystemMessages", "Options.Dat", "Right click for the items");
    clsOptionsRead options;
    options.iopacity = 255;
    frmMainForm window(options);
    QSignalSpy pressed(&window, &frmMainForm::trayRightButtonPressed);

    ASSERT_TRUE(window.SystemTrayAddIcon());
    EXPECT_EQ(window.trayIcon().toolTip(), "Right click for the items");
    // Until the tray host has embedded the icon its rectangle is reported at the origin; the test command's
    // tray sits at the top right.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect icon = window.trayIcon().geometry();
            return icon.width() > 0 && icon.topLeft() != QPoint(0, 0);
        },
        kWaitMs))
        << "the tray host did not take the icon";
    // The tray host may still be packing its icons (one of an earlier program just left), so the icon can
    // move after it was first placed: the right button is pressed at where the icon is now until a press
    // lands. Only then is the left button's silence worth anything, at a place known to be the icon's.
    auto clickIcon = [&](const char* button) {
        const QPoint centre = window.trayIcon().geometry().center();
        runTool("xdotool",
                {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", button});
    };
    for (int attempt = 0; attempt < 10 && pressed.isEmpty(); ++attempt) {
        clickIcon("3");
        static_cast<void>(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 1000));
    }
    ASSERT_EQ(pressed.count(), 1) << "no right button press on the icon was reported";

    clickIcon("1");
    QTest::qWait(300);
    EXPECT_EQ(pressed.count(), 1) << "the left button was reported as the right";

    clickIcon("3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.count() == 2; }, kWaitMs));

    EXPECT_TRUE(window.SystemTrayDeleteIcon());
    EXPECT_FALSE(window.SystemTrayDeleteIcon());
    EXPECT_TRUE(m_profile.logText().contains("Win32.SystemTrayDeleteIcon"));
}

} // namespace
