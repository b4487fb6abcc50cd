#include "X11TestSupport.h"
#include "platform/x11/KeyTyping.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>

using mivora::platform::KeyTyping;

namespace {

// Whether any key code of the server's current mapping gives the keysym.
bool serverMapsKeysym(unsigned long keysym) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11->display();
    int min = 0, max = 0, perCode = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &perCode);
    bool found = false;
    for (int i = 0; map && i < (max - min + 1) * perCode; ++i)
        found = found || map[i] == keysym;
    if (map)
        XFree(map);
    return found;
}

class KeyTypingOnX11 : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_X11();
        m_editor.setWindowTitle(QStringLiteral("mivora-key-typing"));
        m_editor.resize(400, 200);
        m_editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_editor));
        QProcess activate;
        activate.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                   QString::number(m_editor.winId())});
        // The window manager answers the activation only while our event loop runs.
        for (int i = 0; i < 500 && activate.state() != QProcess::NotRunning; ++i)
            QTest::qWait(10);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return m_editor.hasFocus() && m_editor.isActiveWindow(); }, 5000));
    }

    // What the editor holds once the keys have stopped coming.
    QString typed(const QString& expected) {
        static_cast<void>(QTest::qWaitFor([&] { return m_editor.toPlainText() == expected; }, 5000));
        return m_editor.toPlainText();
    }

    QPlainTextEdit m_editor;
    KeyTyping m_typing;
};

TEST_F(KeyTypingOnX11, TypesTextIntoTheFocusedWindow) {
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        // Shifted characters, characters no key of the keyboard has, and a line break.
        {QStringLiteral("Hello, World! äé 123\nline two"), QStringLiteral("Hello, World! äé 123\nline two")},
        // One Return for a CR LF, one for a lone CR; a tab is the Tab key.
        {QStringLiteral("a\r\nb\rc\td"), QStringLiteral("a\nb\nc\td")},
        // Beyond Latin-1, and more different characters than one key code could carry.
        {QStringLiteral("€ Ω ж ✓ ~{}"), QStringLiteral("€ Ω ж ✓ ~{}")},
    };
    for (const auto& c : cases) {
        m_editor.clear();
        QString error;
        EXPECT_TRUE(m_typing.type(c.text, &error)) << error.toStdString();
        EXPECT_EQ(typed(c.shown), c.shown) << c.text.toStdString();
    }
}

TEST_F(KeyTypingOnX11, BorrowedKeyCodesKeepTheirCharacterWhileInUseAndAreFreedAfterwards) {
    const unsigned long aUmlaut = 0xe4;
    const unsigned long omega = 0x01000000 + 0x3a9;
    ASSERT_FALSE(serverMapsKeysym(aUmlaut)) << "the keyboard has an ä key: the case shows nothing";
    ASSERT_TRUE(m_typing.type(QStringLiteral("äΩ")));
    EXPECT_TRUE(serverMapsKeysym(aUmlaut));
    EXPECT_EQ(typed(QStringLiteral("äΩ")), QStringLiteral("äΩ"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !serverMapsKeysym(aUmlaut) && !serverMapsKeysym(omega); }, 5000));

    // Texts right after each other: a code must not change its character while the window may still read it.
    ASSERT_TRUE(m_typing.type(QStringLiteral("Ωä")));
    ASSERT_TRUE(m_typing.type(QStringLiteral("ä")));
    EXPECT_EQ(typed(QStringLiteral("äΩΩää")), QStringLiteral("äΩΩää"));
}

bool capsLockOn(Display* display) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return mask & LockMask;
}

TEST_F(KeyTypingOnX11, CapsLockChangesNoCharacterAndStaysOn) {
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const KeyCode capsLock = XKeysymToKeycode(display, XK_Caps_Lock);
    ASSERT_NE(capsLock, 0);
    auto tapCapsLock = [&] {
        XTestFakeKeyEvent(display, capsLock, True, CurrentTime);
        XTestFakeKeyEvent(display, capsLock, False, CurrentTime);
        XSync(display, False);
    };
    tapCapsLock();
    ASSERT_TRUE(capsLockOn(display));
    EXPECT_TRUE(m_typing.type(QStringLiteral("aB äÄ")));
    EXPECT_EQ(typed(QStringLiteral("aB äÄ")), QStringLiteral("aB äÄ"));
    EXPECT_TRUE(capsLockOn(display));
    tapCapsLock();
    EXPECT_FALSE(capsLockOn(display));
}

TEST_F(KeyTypingOnX11, ModifiersStillHeldDoNotTurnCharactersIntoShortcuts) {
    m_editor.setPlainText(QStringLiteral("kept"));
    m_editor.moveCursor(QTextCursor::End);
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    // As after a hot key such as Ctrl+Alt+V whose keys are still down.
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, alt, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(m_typing.type(QStringLiteral(" aA")));
    EXPECT_EQ(typed(QStringLiteral("kept aA")), QStringLiteral("kept aA"));
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XTestFakeKeyEvent(display, alt, False, CurrentTime);
    XSync(display, False);
}

} // namespace
