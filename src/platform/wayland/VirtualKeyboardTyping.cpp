#include "platform/wayland/VirtualKeyboardTyping.h"

#include "platform/wayland/WaylandConnection.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMap>
#include <chrono>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace mivora::platform {
namespace {

// X keycodes are evdev codes plus 8, and the first evdev code is 1 (Escape on a real keyboard; here it is
// whatever the keymap says).
constexpr int kFirstKeycode = 9;
constexpr std::chrono::milliseconds kKeymapSettles{50};

xkb_keysym_t keysymOf(char32_t character) {
    if (character == U'\n')
        return XKB_KEY_Return;
    if (character == U'\t')
        return XKB_KEY_Tab;
    return xkb_utf32_to_keysym(character);
}

QByteArray keymapText(const std::vector<xkb_keysym_t>& keysyms) {
    QByteArray codes;
    QByteArray symbols;
    for (size_t i = 0; i < keysyms.size(); ++i) {
        const int keycode = kFirstKeycode + int(i);
        char name[64];
        xkb_keysym_get_name(keysyms[i], name, sizeof name);
        codes += "<K" + QByteArray::number(keycode) + "> = " + QByteArray::number(keycode) + ";\n";
        symbols += "key <K" + QByteArray::number(keycode) + "> {[ " + name + " ]};\n";
    }
    return "xkb_keymap {\nxkb_keycodes \"mivora\" {\nminimum = 8;\nmaximum = " +
           QByteArray::number(kFirstKeycode + int(keysyms.size())) + ";\n" + codes +
           // One symbol per key needs no types and no modifiers: the keymap stays small and quick to read.
           "};\nxkb_types \"mivora\" {};\n"
           "xkb_compatibility \"mivora\" {};\n"
           "xkb_symbols \"mivora\" {\n" +
           symbols + "};\n};\n";
}

// The keymap goes to the compositor as a file it maps; a memory file needs no place on disk.
int keymapFile(const QByteArray& keymap) {
    const int fd = memfd_create("mivora-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // The compositor reads it as a C string: the terminating zero is part of it.
    const qsizetype size = keymap.size() + 1;
    if (::write(fd, keymap.constData(), size_t(size)) != ssize_t(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint32 nowMs() {
    return quint32(QDeadlineTimer::current().deadline());
}

// Keys pressed while one of our windows still has the focus would land there: the menu that chose the text
// closes on Qt's connection, the keys go on ours, and the compositor may see the keys first.
void waitUntilOurWindowsLetGo() {
    if (!QGuiApplication::instance())
        return;
    QDeadlineTimer deadline(500);
    while (QGuiApplication::focusWindow() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

} // namespace

std::vector<TypingKeymap> typingKeymaps(const QString& text, int keysPerMap) {
    std::vector<TypingKeymap> runs;
    std::vector<xkb_keysym_t> keysyms;
    QMap<char32_t, int> keyOf;
    const auto finish = [&] {
        if (!keysyms.empty())
            runs.back().keymap = keymapText(keysyms);
        keysyms.clear();
        keyOf.clear();
    };
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        if (character == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n')
            continue;
        const char32_t typed = character == U'\r' ? U'\n' : character;
        if (!keyOf.contains(typed)) {
            if (int(keysyms.size()) == keysPerMap)
                finish();
            if (keysyms.empty())
                runs.emplace_back();
            keyOf.insert(typed, int(keysyms.size()) + kFirstKeycode - 8);
            keysyms.push_back(keysymOf(typed));
        }
        runs.back().keys.push_back(keyOf.value(typed));
    }
    finish();
    return runs;
}

VirtualKeyboardTyping::VirtualKeyboardTyping(std::shared_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection)) {
}

bool VirtualKeyboardTyping::type(const QString& text, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_connection->alive())
        return fail(m_connection->brokenReason());
    const std::vector<TypingKeymap> runs = typingKeymaps(text);
    if (runs.empty())
        return true;
    waitUntilOurWindowsLetGo();
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        m_connection->virtualKeyboards(), m_connection->seat());
    for (const TypingKeymap& run : runs) {
        const int fd = keymapFile(run.keymap);
        if (fd < 0) {
            zwp_virtual_keyboard_v1_destroy(keyboard);
            return fail(QStringLiteral("no keymap could be made for the text"));
        }
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       uint32_t(run.keymap.size() + 1));
        ::close(fd);
        // The compositor hands a client the keymap of the keyboard that last sent something; a modifier state
        // with nothing held makes ours that keyboard before its first key, which would otherwise be read with
        // the keymap before.
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        if (!m_connection->roundTrip())
            break;
        // Nothing tells when the focused client has read the new keymap; keys it gets before that are lost.
        std::this_thread::sleep_for(kKeymapSettles);
        for (const int key : run.keys) {
            zwp_virtual_keyboard_v1_key(keyboard, nowMs(), uint32_t(key), WL_KEYBOARD_KEY_STATE_PRESSED);
            if (!m_connection->roundTrip())
                break;
            zwp_virtual_keyboard_v1_key(keyboard, nowMs(), uint32_t(key), WL_KEYBOARD_KEY_STATE_RELEASED);
            if (!m_connection->roundTrip())
                break;
        }
        if (!m_connection->roundTrip())
            break;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    if (!m_connection->roundTrip())
        return fail(m_connection->brokenReason());
    return true;
}

} // namespace mivora::platform
