#include "FakeDesktop.h"
#include "platform/Clipboard.h"
#include "platform/gui/DesktopChoice.h"
#include "platform/wayland/WaylandDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace mivora;
using namespace mivora::platform;

// The start-up notice lists every key that was not taken with its reason: the way out must stand there once,
// not once per key, and again after the key file was read anew.
TEST(WaylandDesktop, HotKeysAreRefusedWithOneExplanationPerRound) {
    WaylandHotKeys keys;
    QStringList reasons;
    for (int id = 1; id <= 3; ++id) {
        QString error;
        EXPECT_FALSE(keys.registerHotKey(id, HotKeyService::kControl, 'K', &error));
        EXPECT_FALSE(error.isEmpty());
        reasons << error;
    }
    EXPECT_TRUE(reasons[0].contains("mivora menu"));
    EXPECT_TRUE(reasons[0].contains("mivora run"));
    EXPECT_FALSE(reasons[1].contains("mivora menu"));
    EXPECT_EQ(reasons[1], reasons[2]);

    EXPECT_FALSE(keys.unregisterHotKey(1)) << "nothing was registered";
    QString again;
    EXPECT_FALSE(keys.registerHotKey(1, HotKeyService::kAlt, 'M', &again));
    EXPECT_EQ(again, reasons[0]);
    EXPECT_FALSE(keys.registerHotKey(2, HotKeyService::kAlt, 'N', nullptr));
}

TEST(WaylandDesktop, TypingLeavesTheTextOnTheClipboardAndSaysSo) {
    struct Case {
        const char* name;
        bool clipboardFails;
        const char* said;
        QString left;
    };
    const Case cases[] = {
        {"clipboard takes it", false, "is on the clipboard", QStringLiteral("typed text äé")},
        {"clipboard refuses", true, "could not be put on the clipboard", QStringLiteral("before")},
    };
    for (const Case& c : cases) {
        test::FakeClipboard clipboard;
        clipboard.holdText(QStringLiteral("before"));
        clipboard.failWrites = c.clipboardFails;
        ClipboardInsteadOfTyping typing(clipboard);
        QString error;
        EXPECT_FALSE(typing.type(QStringLiteral("typed text äé"), &error)) << c.name;
        EXPECT_TRUE(error.contains(c.said)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(clipboard.read().text, c.left) << c.name;
    }
}

TEST(WaylandDesktop, OnlyLettingAWindowGoBackAmongTheOthersSucceeds) {
    CompositorStacking stacking;
    QString error;
    EXPECT_FALSE(stacking.setTopMost(7, true, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_TRUE(stacking.setTopMost(7, false, &error));
    EXPECT_TRUE(error.isEmpty());
}

TEST(WaylandDesktop, OnlyOurOwnShownWindowsCanBeActivated) {
    OwnWindowActivation windows;
    QWindow shown;
    shown.resize(100, 80);
    shown.show();
    QWindow hidden;
    hidden.create();

    EXPECT_TRUE(windows.activate(static_cast<quint64>(shown.winId())));
    EXPECT_FALSE(windows.activate(static_cast<quint64>(hidden.winId())));
    EXPECT_FALSE(windows.activate(0));
    EXPECT_FALSE(windows.activate(static_cast<quint64>(shown.winId()) + 12345));
    QGuiApplication::processEvents();
    // The offscreen platform may keep the focus from a window; when it gives it, the window must be named.
    if (QGuiApplication::focusWindow() == &shown) {
        EXPECT_EQ(windows.foregroundWindow(), static_cast<quint64>(shown.winId()));
    }
}

// Chosen by the session, not by the test: a test process that sees a compositor named must get the Wayland
// services, with a clipboard that really holds what the program writes.
TEST(WaylandDesktop, OpensForAWaylandSessionWithAWorkingClipboardAndCentredPopups) {
    const QByteArray before = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    const std::unique_ptr<Desktop> desktop = openDesktop();
    if (before.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", before);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->name(), "wayland");

    ASSERT_TRUE(desktop->clipboard().setText(QStringLiteral("chosen item\r\nline two")));
    EXPECT_EQ(desktop->clipboard().read().text, QStringLiteral("chosen item\r\nline two"));

    ASSERT_TRUE(QGuiApplication::primaryScreen());
    EXPECT_EQ(desktop->popupPosition(), QGuiApplication::primaryScreen()->availableGeometry().center());
}
