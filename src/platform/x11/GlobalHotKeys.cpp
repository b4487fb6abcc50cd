#include "platform/x11/GlobalHotKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <xcb/xcb.h>

// X11 last: its macros (None, Bool, Status, ...) would break the Qt headers above.
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace mivora::platform {
namespace {

using x11::asDisplay;
using x11::ErrorTrap;

QString errorText(Display* display, int code) {
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text - 1);
    return QString::fromLocal8Bit(text);
}

// The modifier bit Num Lock sets in key events: whichever of Mod1..Mod5 the key is mapped to, 0 when none.
unsigned numLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (numLock == 0)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                mask = 1u << modifier;
                break;
            }
    XFreeModifiermap(map);
    // Num Lock sitting on Shift, Lock or Control would make the lock variants swallow real combinations.
    return mask & ~unsigned(ShiftMask | LockMask | ControlMask);
}

// Every subset of the lock modifiers, so that a hot key works whichever lock is on.
template <typename Fn> void forEachLockVariant(unsigned ignored, Fn fn) {
    for (unsigned subset = ignored;; subset = (subset - 1) & ignored) {
        fn(subset);
        if (subset == 0)
            break;
    }
}

constexpr unsigned kModifierBits = 0xFF; // Shift, Lock, Control, Mod1..Mod5; above are buttons and group

} // namespace

unsigned long GlobalHotKeys::keySymbolFor(quint32 vk) {
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 112 && vk <= 135)
        return XK_F1 + (vk - 112);
    switch (vk) {
    case 8:
        return XK_BackSpace;
    case 9:
        return XK_Tab;
    case 13:
        return XK_Return;
    case 16:
        return XK_Shift_L;
    case 27:
        return XK_Escape;
    case 32:
        return XK_space;
    case 35:
        return XK_End;
    case 36:
        return XK_Home;
    case 37:
        return XK_Left;
    case 38:
        return XK_Up;
    case 39:
        return XK_Right;
    case 40:
        return XK_Down;
    case 45:
        return XK_Insert;
    case 46:
        return XK_Delete;
    case 106:
        return XK_KP_Multiply;
    case 109:
        return XK_KP_Subtract;
    default:
        break;
    }
    // The key file turns any other single character into its character code; such a code means the key that
    // types the character. Lower-case letters cannot come from the file (it is upper-cased), and in the
    // virtual-key set these codes are keypad keys, so they are not guessed at.
    if ((vk > 32 && vk < 127 && !(vk >= 'a' && vk <= 'z')) || (vk >= 0xA0 && vk <= 0xFF))
        return vk; // Latin-1 key symbols are the character codes
    if (vk > 0xFF && vk <= 0x10FFFF)
        return 0x01000000 | vk; // Unicode key symbols
    return 0;
}

GlobalHotKeys::GlobalHotKeys(QObject* parent) : HotKeyService(parent) {
    const x11::X11Display x = x11::applicationDisplay();
    m_display = x.display;
    m_root = x.root;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotKeys::~GlobalHotKeys() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : std::as_const(m_grabs))
        releaseGrab(grab);
    if (m_display)
        XFlush(asDisplay(m_display));
}

bool GlobalHotKeys::registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_grabs.contains(id))
        unregisterHotKey(id);
    if (!m_display)
        return fail(
            QStringLiteral("Global hot keys need an X11 display; the program runs on another platform"));
    Display* display = asDisplay(m_display);

    if (modifiers & ~(kAlt | kControl | kShift | kWin))
        return fail(QStringLiteral("Unknown modifier value %1").arg(modifiers));
    if (virtualKey == 1 || virtualKey == 2)
        return fail(QStringLiteral("Mouse buttons cannot be used as hot keys (key code %1)").arg(virtualKey));
    const unsigned long symbol = keySymbolFor(virtualKey);
    if (symbol == 0)
        return fail(QStringLiteral("Key code %1 stands for no key that can be grabbed").arg(virtualKey));
    const KeyCode keyCode = XKeysymToKeycode(display, symbol);
    if (keyCode == 0)
        return fail(QStringLiteral("This keyboard has no key for key code %1 (%2)")
                        .arg(virtualKey)
                        .arg(QString::fromLatin1(XKeysymToString(symbol))));

    Grab grab;
    grab.virtualKey = virtualKey;
    grab.modifiers = modifiers;
    grab.keyCode = keyCode;
    grab.keyMask = ((modifiers & kAlt) ? Mod1Mask : 0) | ((modifiers & kControl) ? ControlMask : 0) |
                   ((modifiers & kShift) ? ShiftMask : 0) | ((modifiers & kWin) ? Mod4Mask : 0);
    grab.ignoredMask = (LockMask | numLockMask(display)) & ~grab.keyMask;

    // The server would accept a second grab of the same combination from us and deliver it once; two ids
    // could then not be told apart.
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
        if (it->keyCode == grab.keyCode && it->keyMask == grab.keyMask)
            return fail(QStringLiteral("This program has already registered the key combination (id %1)")
                            .arg(it.key()));

    ErrorTrap trap(display);
    forEachLockVariant(grab.ignoredMask, [&](unsigned locks) {
        XGrabKey(display, keyCode, grab.keyMask | locks, m_root, False, GrabModeAsync, GrabModeAsync);
    });
    const int code = trap.finish();
    if (code != 0) {
        // Some variants may have been granted before one was refused; a half-registered hot key would work
        // only with some lock keys on.
        releaseGrab(grab);
        const QString xText = errorText(display, code);
        if (code == BadAccess)
            return fail(
                QStringLiteral("Another program already uses this key combination (X error: %1)").arg(xText));
        return fail(QStringLiteral("The X server refused the key grab (X error: %1)").arg(xText));
    }
    m_grabs.insert(id, grab);
    return true;
}

bool GlobalHotKeys::unregisterHotKey(int id) {
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.cend())
        return false;
    const Grab grab = *it;
    m_grabs.erase(it);
    releaseGrab(grab);
    XFlush(asDisplay(m_display));
    return true;
}

void GlobalHotKeys::releaseGrab(const Grab& grab) {
    if (!m_display)
        return;
    Display* display = asDisplay(m_display);
    // Ungrabbing a variant we never got is harmless: the server only drops grabs of this client.
    ErrorTrap trap(display);
    forEachLockVariant(grab.ignoredMask, [&](unsigned locks) {
        XUngrabKey(display, grab.keyCode, grab.keyMask | locks, m_root);
    });
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != m_root)
        return false;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        const Grab& grab = *it;
        if (press->detail != grab.keyCode ||
            (press->state & kModifierBits & ~grab.ignoredMask) != grab.keyMask)
            continue;
        const int id = it.key();
        // Queued: the receiver opens menus with their own event loops, which must not run inside the
        // platform's event handling.
        QMetaObject::invokeMethod(
            this, [this, id, grab] { emit hotKeyPressed(id, grab.virtualKey, grab.modifiers); },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

} // namespace mivora::platform
