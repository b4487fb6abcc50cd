#pragma once

#include "platform/Desktop.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace mivora::platform {

class WaylandConnection;

/// One keymap for a run of text: every distinct character on a key of its own, and the keys to press in
/// order. Newlines are Return and tabs Tab; a CR before a LF is dropped, as the program's line ends are CR
/// LF.
struct TypingKeymap {
    QByteArray keymap;     ///< the XKB text of the keymap
    std::vector<int> keys; ///< evdev key codes, one press and release each
};
/// The text split into runs of at most `keysPerMap` distinct characters, each with its keymap.
std::vector<TypingKeymap> typingKeymaps(const QString& text, int keysPerMap = 200);

/// Typing through the compositor's virtual-keyboard protocol: for each text a keymap holding exactly its
/// characters is uploaded, and its keys are pressed and released in order. Any Unicode character can be
/// typed, whatever the user's own layout, and no modifier is needed.
class VirtualKeyboardTyping : public TextTyping {
public:
    /// `connection` must offer virtual keyboards (`WaylandConnection::virtualKeyboards`) and a seat.
    explicit VirtualKeyboardTyping(std::shared_ptr<WaylandConnection> connection);
    bool type(const QString& text, QString* error) override;

private:
    std::shared_ptr<WaylandConnection> m_connection;
};

} // namespace mivora::platform
