#include "platform/x11/KeyTyping.h"

#include <QGuiApplication>
#include <algorithm>
#include <unistd.h>

// X11 last: its macros (None, Bool, Status, ...) would break the Qt headers above.
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mivora::platform {
namespace {

using x11::asDisplay;

// Clients read a changed keyboard mapping when they see the server's notice, which comes before the keys
// typed with it; freeing a borrowed code earlier would let a slow window read the key with the mapping
// already gone.
constexpr int kMappingKeptMs = 1000;

KeySym keysymOf(char32_t character) {
    switch (character) {
    case U'\r':
    case U'\n':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    default:
        break;
    }
    // Latin-1 keysyms equal their code points; every other character has its Unicode keysym.
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return character;
    return 0x01000000 + character;
}

struct Key {
    KeyCode code = 0;
    bool shifted = false;
};

// The keyboard mapping as the server has it now. Xlib's own copy is refreshed only when Xlib reads the
// mapping notices, and Qt reads the events itself, so a copy from an earlier text could still show borrowed
// codes.
class KeyboardMap {
public:
    explicit KeyboardMap(Display* display) : m_display(display) {
        XDisplayKeycodes(display, &m_min, &m_max);
        m_map = XGetKeyboardMapping(display, static_cast<KeyCode>(m_min), m_max - m_min + 1, &m_perCode);
    }
    ~KeyboardMap() {
        if (m_map)
            XFree(m_map);
    }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // The key giving the keysym on the first or the shifted level of the first group, the levels XTest
    // reaches with at most Shift held; code 0 when none does.
    Key find(KeySym keysym) const {
        for (int level = 0; level < qMin(m_perCode, 2); ++level)
            for (int i = 0; m_map && i <= m_max - m_min; ++i)
                if (m_map[i * m_perCode + level] == keysym)
                    return {static_cast<KeyCode>(m_min + i), level == 1};
        return {};
    }

    // The next key code without any keysym, mapped to the keysym on both levels so that a held Shift does not
    // matter; 0 when none is left.
    KeyCode borrow(KeySym keysym) {
        for (; m_map && m_next <= m_max - m_min; ++m_next) {
            KeySym* row = m_map + m_next * m_perCode;
            if (std::any_of(row, row + m_perCode, [](KeySym k) { return k != NoSymbol; }))
                continue;
            std::fill(row, row + m_perCode, NoSymbol);
            row[0] = keysym;
            if (m_perCode > 1)
                row[1] = keysym;
            const int code = m_min + m_next++;
            XChangeKeyboardMapping(m_display, code, m_perCode, row, 1);
            XSync(m_display, False);
            return static_cast<KeyCode>(code);
        }
        return 0;
    }

private:
    Display* m_display;
    int m_min = 0;
    int m_max = 0;
    int m_perCode = 0;
    KeySym* m_map = nullptr;
    int m_next = 0;
};

void tap(Display* display, Key key, KeyCode shift) {
    if (key.shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, key.code, True, CurrentTime);
    XTestFakeKeyEvent(display, key.code, False, CurrentTime);
    if (key.shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// The hot key that asks for the typing is usually still held: with its Control or Alt down every character
// would arrive as a shortcut. Caps Lock is a state, not a held key, and stays.
void releaseHeldModifiers(Display* display) {
    char pressed[32] = {};
    XQueryKeymap(display, pressed);
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    if (!modifiers)
        return;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex)
            continue;
        for (int i = 0; i < modifiers->max_keypermod; ++i) {
            const KeyCode code = modifiers->modifiermap[modifier * modifiers->max_keypermod + i];
            if (code != 0 && (pressed[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
    XFreeModifiermap(modifiers);
}

// A hot key that asks for typing holds the keyboard until its key is let go: keys sent before then would come
// back to this program instead of reaching the window. Waits (at most two seconds) until only modifiers are
// down.
void waitForKeysUp(Display* display) {
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    auto isModifier = [modifiers](int code) {
        if (!modifiers)
            return false;
        for (int i = 0; i < 8 * modifiers->max_keypermod; ++i)
            if (modifiers->modifiermap[i] == code)
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 200; ++attempt) {
        char pressed[32] = {};
        XQueryKeymap(display, pressed);
        bool held = false;
        for (int code = 8; code < 256 && !held; ++code)
            held = (pressed[code / 8] & (1 << (code % 8))) && !isModifier(code);
        if (!held)
            break;
        usleep(10000);
    }
    if (modifiers)
        XFreeModifiermap(modifiers);
}

bool capsLockOn(Display* display) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return mask & LockMask;
}

} // namespace

KeyTyping::KeyTyping(QObject* parent) : QObject(parent) {
    m_restore.setSingleShot(true);
    connect(&m_restore, &QTimer::timeout, this, &KeyTyping::restoreBorrowedKeys);
    m_display = x11::applicationDisplay().display;
}

KeyTyping::~KeyTyping() {
    restoreBorrowedKeys();
}

void KeyTyping::restoreBorrowedKeys() {
    if (m_borrowed.isEmpty() || !m_display)
        return;
    Display* display = asDisplay(m_display);
    // One keysym per code is enough to say "none"; the server fills the remaining levels with NoSymbol.
    KeySym none = NoSymbol;
    for (int code : std::as_const(m_borrowed))
        XChangeKeyboardMapping(display, code, 1, &none, 1);
    m_borrowed.clear();
    m_restore.stop();
    XSync(display, False);
}

bool KeyTyping::type(const QString& text, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_display)
        return fail(QStringLiteral("no X display"));
    Display* display = asDisplay(m_display);
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor))
        return fail(QStringLiteral("the X server has no XTest extension"));
    // Codes borrowed for an earlier text stay as they are: its keys may still wait in the window's queue, and
    // the mapping read below finds them for the same characters again.
    waitForKeysUp(display);
    releaseHeldModifiers(display);
    KeyboardMap keyboard(display);
    const KeyCode shift = keyboard.find(XK_Shift_L).code;
    // Caps Lock would turn the letters and the borrowed characters to capitals; it is off while the text goes
    // out and on again after it.
    const Key capsLock = capsLockOn(display) ? keyboard.find(XK_Caps_Lock) : Key{};
    if (capsLock.code != 0)
        tap(display, {capsLock.code, false}, shift);
    const QList<uint> characters = text.toUcs4();
    bool ok = true;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        if (character == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n')
            continue; // the LF of this CR LF types the one Return
        if (character < 0x20 && character != U'\r' && character != U'\n' && character != U'\t')
            continue; // no key types the other control characters
        const KeySym keysym = keysymOf(character);
        Key key = keyboard.find(keysym);
        if (key.code == 0 || (key.shifted && shift == 0)) {
            key = {keyboard.borrow(keysym), false};
            if (key.code == 0) {
                ok = fail(QStringLiteral("no spare key code is left to type U+%1")
                              .arg(static_cast<uint>(character), 4, 16, QLatin1Char('0'))
                              .toUpper());
                break;
            }
            m_borrowed << key.code;
        }
        tap(display, key, shift);
    }
    if (capsLock.code != 0)
        tap(display, {capsLock.code, false}, shift);
    XFlush(display);
    if (!m_borrowed.isEmpty())
        m_restore.start(kMappingKeptMs);
    return ok;
}

} // namespace mivora::platform
