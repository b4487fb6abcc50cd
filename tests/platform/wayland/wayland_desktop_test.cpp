#include "FakeDesktop.h"
#include "platform/Clipboard.h"
#include "platform/gui/DesktopChoice.h"
#include "platform/wayland/VirtualKeyboardTyping.h"
#include "platform/wayland/WaylandDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <array>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

using namespace mivora;
using namespace mivora::platform;

// No key is ever taken, and the way out is said once, as the desktop's note on all its bindings.
TEST(WaylandDesktop, HotKeysAreRefusedAndTheWayOutIsTheOneNote) {
    WaylandHotKeys keys;
    for (int id = 1; id <= 3; ++id) {
        QString error;
        EXPECT_FALSE(keys.registerHotKey(id, HotKeyService::kControl, 'K', &error));
        EXPECT_EQ(error, "not taken");
    }
    EXPECT_FALSE(keys.registerHotKey(4, HotKeyService::kAlt, 'N', nullptr));
    EXPECT_FALSE(keys.unregisterHotKey(1)) << "nothing was registered";
    for (const char* way : {"mivora menu", "mivora run", "mivora-admin shortcuts install"})
        EXPECT_TRUE(keys.bindingNote().contains(way)) << way;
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

// The keymap for typing is compiled as the compositor and the receiving client compile it: each pressed key
// must give the character it stands for, the same character always the same key, and a text with more
// distinct characters than one keymap holds is split without losing any.
TEST(WaylandDesktop, TypingKeymapsGiveEveryCharacterOfTheText) {
    struct Case {
        const char* name;
        QString text;
        int keysPerMap;
        QString typed;  ///< what the keys give, a new line for each line end
        size_t keymaps; ///< how many keymaps the text needs
    };
    const Case cases[] = {
        {"ascii with repeats", QStringLiteral("Hello, World!"), 200, QStringLiteral("Hello, World!"), 1},
        {"other scripts and signs", QStringLiteral("Grüße ½€ 中文 😀"), 200, QStringLiteral("Grüße ½€ 中文 😀"),
         1},
        {"line ends and tabs", QStringLiteral("a\r\nb\nc\rd\te"), 200, QStringLiteral("a\nb\nc\nd\te"), 1},
        {"more characters than one keymap holds", QStringLiteral("abcabcdefgh"), 3,
         QStringLiteral("abcabcdefgh"), 3},
        {"nothing", QString(), 200, QString(), 0},
    };
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    for (const Case& c : cases) {
        const std::vector<TypingKeymap> runs = typingKeymaps(c.text, c.keysPerMap);
        EXPECT_EQ(runs.size(), c.keymaps) << c.name;
        QString typed;
        for (const TypingKeymap& run : runs) {
            xkb_keymap* keymap = xkb_keymap_new_from_string(
                context, run.keymap.constData(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            ASSERT_TRUE(keymap) << c.name << ":\n" << run.keymap.toStdString();
            EXPECT_LE(int(xkb_keymap_max_keycode(keymap) - xkb_keymap_min_keycode(keymap)), c.keysPerMap + 2);
            xkb_state* state = xkb_state_new(keymap);
            for (const int key : run.keys) {
                const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, xkb_keycode_t(key + 8));
                typed += keysym == XKB_KEY_Return ? QStringLiteral("\n")
                         : keysym == XKB_KEY_Tab
                             ? QStringLiteral("\t")
                             : QString::fromUcs4(std::array{char32_t(xkb_keysym_to_utf32(keysym))}.data(), 1);
            }
            xkb_state_unref(state);
            xkb_keymap_unref(keymap);
        }
        EXPECT_EQ(typed, c.typed) << c.name;
    }
    xkb_context_unref(context);
}
