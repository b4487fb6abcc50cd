/*
 * Tests the X11 global hot-key service against a live X server: xdotool sends key presses, and a
 * QSignalSpy on hotKeyPressed counts what the service delivers. OtherClient, a second Xlib
 * connection, stands for another program; its grabs show which combinations the service still
 * holds and which it has released. LocksOn turns lock keys on around a press so that every mix of
 * lock modifiers is tried. The fixture skips without the xcb platform or xdotool, unless
 * MIVORA_REQUIRE_DISPLAY is set, which turns the skip into a failure.
 */
#include "X11TestSupport.h"
#include "platform/x11/GlobalHotKeys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

// X11 last: its macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using mivora::platform::GlobalHotKeys;
using mivora::platform::HotKeyService;

namespace {

// The service's own modifier flags, not X masks: used both to register and to compare with the
// signal's third argument.
constexpr quint32 kCtrlAlt = HotKeyService::kControl | HotKeyService::kAlt;

// True only when xdotool exits with 0, so a failed press shows up as -1 in signalsAfterPress
// instead of as a count of zero.
bool press(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// How many hot-key signals one press produced: waits for the first, then a little longer for strays.
int signalsAfterPress(QSignalSpy& spy, const QString& keys) {
    // Signals from earlier presses must not be counted for this one.
    spy.clear();
    if (!press(keys))
        return -1;
    // The signal may already have come while xdotool ran; waiting only when it has not avoids a
    // needless 2 s wait.
    if (spy.isEmpty())
        spy.wait(2000);
    // The extra 200 ms lets a second delivery of the same press arrive, so a doubled grab shows as
    // a count of 2 rather than passing.
    QTest::qWait(200);
    return static_cast<int>(spy.size());
}

// A second X client of our own, standing for another program that holds key combinations.
class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return m_display != nullptr; }

    /// Grabs the key with each of the masks; false when the server refused any of them.
    bool grab(KeySym symbol, std::initializer_list<unsigned> masks) {
        // Earlier requests are flushed first, so that an error they cause is not blamed on this
        // grab.
        XSync(m_display, False);
        s_failed = false;
        // The Xlib error handler is process-wide, so the previous one is put back afterwards.
        XErrorHandler previous = XSetErrorHandler(recordFailure);
        for (unsigned mask : masks)
            XGrabKey(m_display, XKeysymToKeycode(m_display, symbol), mask, DefaultRootWindow(m_display),
                     False, GrabModeAsync, GrabModeAsync);
        // XGrabKey reports BadAccess asynchronously; this sync makes the server answer every grab
        // while recordFailure is still installed.
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return !s_failed;
    }

    /// The modifier state the server keeps, lock modifiers included.
    unsigned modifierState() {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy, &mask);
        // Keeps the eight modifier bits, Shift, Lock, Control and Mod1 to Mod5, and drops the
        // pointer button bits from 0x100 up.
        return mask & 0xFF;
    }

private:
    static int recordFailure(Display*, XErrorEvent*) {
        s_failed = true;
        return 0;
    }
    // Static because the error handler is a plain function with no object to reach; all
    // OtherClient instances share it.
    static inline bool s_failed = false;
    Display* m_display;
};

// Turns lock keys on for a scope and off again, whatever the test's outcome.
class LocksOn {
public:
    // Lock keys toggle, so one press turns each on and the destructor's second press turns it off
    // again, even when an ASSERT leaves the scope early.
    explicit LocksOn(QStringList keys) : m_keys(std::move(keys)) {
        for (const QString& key : m_keys)
            press(key);
    }
    ~LocksOn() {
        for (const QString& key : m_keys)
            press(key);
    }
    LocksOn(const LocksOn&) = delete;
    LocksOn& operator=(const LocksOn&) = delete;

private:
    QStringList m_keys;
};

class X11HotKeys : public testing::Test {
protected:
    void SetUp() override {
        QString missing;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            missing = QStringLiteral("no X display (DISPLAY is empty)");
        else if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            missing = QStringLiteral("xdotool is not installed");
        if (!missing.isEmpty()) {
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))
                FAIL() << "MIVORA_REQUIRE_DISPLAY is set, but " << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        // Connects through XOpenDisplay(nullptr), that is, to the display named in DISPLAY.
        ASSERT_TRUE(other.connected());
        hotKeys = std::make_unique<GlobalHotKeys>();
        spy = std::make_unique<QSignalSpy>(hotKeys.get(), &HotKeyService::hotKeyPressed);
    }

    // Asserts exactly one signal, then checks its arguments in the order id, virtual key,
    // modifiers.
    void expectPress(const QString& keys, int id, quint32 virtualKey, quint32 modifiers) {
        ASSERT_EQ(signalsAfterPress(*spy, keys), 1) << keys.toStdString();
        const QList<QVariant> arguments = spy->takeFirst();
        EXPECT_EQ(arguments.at(0).toInt(), id);
        EXPECT_EQ(arguments.at(1).toUInt(), virtualKey);
        EXPECT_EQ(arguments.at(2).toUInt(), modifiers);
    }

    OtherClient other;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(X11HotKeys, PressArrivesOnceWhicheverLockKeysAreOn) {
    QString error;
    ASSERT_TRUE(hotKeys->registerHotKey(0xC001, kCtrlAlt, 'L', &error)) << error.toStdString();
    // The state before any lock, against which each case's lock and later unlock are checked.
    const unsigned before = other.modifierState();
    for (const QStringList& locks : {QStringList{}, QStringList{"Num_Lock"}, QStringList{"Caps_Lock"},
                                     QStringList{"Num_Lock", "Caps_Lock"}}) {
        SCOPED_TRACE(locks.join('+').toStdString());
        {
            LocksOn on(locks);
            if (!locks.isEmpty()) {
                // Without a changed state the lock key locked nothing, and the case would prove
                // nothing.
                ASSERT_NE(other.modifierState(), before) << "the lock key did not lock a modifier";
            }
            expectPress("ctrl+alt+l", 0xC001, 'L', kCtrlAlt);
        }
        // LocksOn has just been destroyed, so the locks must be off again before the next case
        // starts.
        ASSERT_EQ(other.modifierState(), before);
    }
}

TEST_F(X11HotKeys, VirtualKeyCodesReachTheirKeys) {
    struct Case {
        quint32 virtualKey;
        const char* xdotoolKeys;
    };
    const Case cases[] = {
        {116, "ctrl+F5"},          {13, "ctrl+Return"},       {32, "ctrl+space"},    {46, "ctrl+Delete"},
        {106, "ctrl+KP_Multiply"}, {109, "ctrl+KP_Subtract"}, {'7', "ctrl+7"},       {36, "ctrl+Home"},
        {45, "ctrl+Insert"},       {16, "ctrl+Shift_L"},      {8, "ctrl+BackSpace"}, {'/', "ctrl+slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotoolKeys);
        QString error;
        ASSERT_TRUE(hotKeys->registerHotKey(7, HotKeyService::kControl, c.virtualKey, &error))
            << error.toStdString();
        expectPress(c.xdotoolKeys, 7, c.virtualKey, HotKeyService::kControl);
        // The same id 7 serves every case, so each case must release it before the next one
        // registers.
        ASSERT_TRUE(hotKeys->unregisterHotKey(7));
    }
}

TEST_F(X11HotKeys, KeysThatCannotBeGrabbedAreRefusedWithAReason) {
    struct Case {
        quint32 modifiers;
        quint32 virtualKey;
        const char* reason;
    };
    // 136 is F25: a key symbol, but no key for it on this keyboard.
    const Case cases[] = {
        {kCtrlAlt, 1, "Mouse buttons"}, {kCtrlAlt, 2, "Mouse buttons"}, {kCtrlAlt, 0, "no key"},
        {kCtrlAlt, 'a', "no key"},      {kCtrlAlt, 136, "no key"},      {16, 'L', "modifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        QString error;
        EXPECT_FALSE(hotKeys->registerHotKey(3, c.modifiers, c.virtualKey, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        // A refused registration must leave no id behind to unregister.
        EXPECT_FALSE(hotKeys->unregisterHotKey(3));
    }
}

TEST_F(X11HotKeys, CombinationHeldByAnotherProgramIsRefusedAndLeavesNothingBehind) {
    // The other client takes Ctrl+Alt+R first, with Alt as Mod1, before the service tries.
    ASSERT_TRUE(other.grab(XK_r, {ControlMask | Mod1Mask}));
    QString error;
    EXPECT_FALSE(hotKeys->registerHotKey(1, kCtrlAlt, 'R', &error));
    EXPECT_TRUE(error.contains("Another program already uses this key combination")) << error.toStdString();
    EXPECT_TRUE(error.contains("BadAccess")) << error.toStdString();
    EXPECT_FALSE(hotKeys->unregisterHotKey(1));

    // The lock variants were granted to us before the plain one was refused; they must be gone again.
    EXPECT_TRUE(other.grab(XK_r, {ControlMask | Mod1Mask | LockMask, ControlMask | Mod1Mask | Mod2Mask,
                                  ControlMask | Mod1Mask | LockMask | Mod2Mask}));

    // After the refusal the service still registers and delivers other combinations.
    ASSERT_TRUE(hotKeys->registerHotKey(2, kCtrlAlt, 'X', &error)) << error.toStdString();
    expectPress("ctrl+alt+x", 2, 'X', kCtrlAlt);
}

TEST_F(X11HotKeys, UnregisterStopsDeliveryAndReleasesTheGrab) {
    QString error;
    ASSERT_TRUE(hotKeys->registerHotKey(5, kCtrlAlt, 'T', &error)) << error.toStdString();
    // While the service holds the grab, the server refuses the same combination to another client.
    EXPECT_FALSE(other.grab(XK_t, {ControlMask | Mod1Mask})) << "our grab must keep others out";
    expectPress("ctrl+alt+t", 5, 'T', kCtrlAlt);

    ASSERT_TRUE(hotKeys->unregisterHotKey(5));
    // Zero signals shows the grab is gone and not merely ignored.
    EXPECT_EQ(signalsAfterPress(*spy, "ctrl+alt+t"), 0);
    EXPECT_FALSE(hotKeys->unregisterHotKey(5));
    // The lock variant also becomes free, so unregistering released every grab for the
    // combination.
    EXPECT_TRUE(other.grab(XK_t, {ControlMask | Mod1Mask, ControlMask | Mod1Mask | LockMask}));
}

TEST_F(X11HotKeys, OneCombinationBelongsToOneId) {
    QString error;
    ASSERT_TRUE(hotKeys->registerHotKey(10, kCtrlAlt, 'D', &error)) << error.toStdString();
    // The first registration keeps Ctrl+Alt+D; error is reused for the next call.
    EXPECT_FALSE(hotKeys->registerHotKey(11, kCtrlAlt, 'D', &error));
    EXPECT_TRUE(error.contains("already registered")) << error.toStdString();

    // Registering an id again moves it to the new combination.
    ASSERT_TRUE(hotKeys->registerHotKey(10, kCtrlAlt, 'F', &error)) << error.toStdString();
    // The old combination D no longer delivers after id 10 moved to F.
    EXPECT_EQ(signalsAfterPress(*spy, "ctrl+alt+d"), 0);
    expectPress("ctrl+alt+f", 10, 'F', kCtrlAlt);
}

TEST_F(X11HotKeys, DestroyingTheServiceReleasesItsGrabs) {
    QString error;
    ASSERT_TRUE(hotKeys->registerHotKey(4, kCtrlAlt, 'L', &error)) << error.toStdString();
    // The spy is dropped first so that it never outlives the service whose signal it watches.
    spy.reset();
    hotKeys.reset();
    // Success shows the destructor released its grabs without any unregisterHotKey call.
    EXPECT_TRUE(other.grab(XK_l, {ControlMask | Mod1Mask, ControlMask | Mod1Mask | LockMask}));
}
