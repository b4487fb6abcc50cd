#pragma once

#include "platform/Desktop.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace mivora::platform {

/// Types a text into the window that has the focus, as keystrokes through the XTest extension, without
/// waiting for the window to take them. A line break (CR LF, LF or CR) is one Return, a tab the Tab key;
/// characters on a key's shifted level are typed with Shift. Modifier keys still held (those of the hot key
/// that asked for the typing) are let go first; Caps Lock is off while the text is typed. A character no key
/// produces is given a spare key code for a while: the mapping stays until no text has been typed for a while
/// (the window may still be reading the keys), then the code is freed again.
class KeyTyping : public QObject, public TextTyping {
    Q_OBJECT
public:
    explicit KeyTyping(QObject* parent = nullptr);
    ~KeyTyping() override;

    /// False, with the reason in `error`, when there is no X display, the server lacks XTest, or a character
    /// needs a spare key code and none is left; what was typed before stays typed.
    bool type(const QString& text, QString* error = nullptr) override;

private:
    void restoreBorrowedKeys();
    void* m_display = nullptr;
    QList<int> m_borrowed; // spare key codes mapped for the last text, to be freed
    QTimer m_restore;
};

} // namespace mivora::platform
