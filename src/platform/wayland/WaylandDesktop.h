#pragma once

#include "platform/Desktop.h"
#include "platform/HotKeyService.h"
#include "platform/WindowActivation.h"

namespace mivora::platform {

/// A Wayland compositor keeps every key to itself: no client may take a combination for the whole desktop.
/// Every registration is refused as "not taken"; the way out (bind the key in the desktop's own shortcut
/// settings to a `mivora` command) is the one binding note, so the start-up says it once and not once per
/// key.
class WaylandHotKeys : public HotKeyService {
    Q_OBJECT

public:
    using HotKeyService::HotKeyService;

    bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) override;
    /// Nothing is ever registered, so always false.
    bool unregisterHotKey(int id) override;
    QString bindingNote() const override;
};

/// No client may send keys to another client's window; the text goes to the clipboard instead, so the user
/// can paste it where the typing was meant to go.
class ClipboardInsteadOfTyping : public TextTyping {
public:
    explicit ClipboardInsteadOfTyping(Clipboard& clipboard) : m_clipboard(clipboard) {}
    bool type(const QString& text, QString* error) override;

private:
    Clipboard& m_clipboard;
};

/// The compositor tells a client about its own windows only: the foreground window is ours or unknown (0),
/// and only our own windows can ask for the focus (the compositor may still refuse to give it).
class OwnWindowActivation : public WindowActivation {
public:
    quint64 foregroundWindow() const override;
    bool activate(quint64 window) override;
};

/// Stacking order is the compositor's alone: keeping a window on top is refused with a reason; letting one go
/// back among the others asks for nothing and succeeds.
class CompositorStacking : public WindowStacking {
public:
    bool setTopMost(quint64 window, bool topMost, QString* error = nullptr) override;
};

/// The desktop services of a Wayland session. Where the compositor offers them, the clipboard and typing go
/// through its data-control and virtual-keyboard protocols on a connection of our own (no focus needed);
/// elsewhere the clipboard is Qt's, which serves while one of our windows has the focus (the menu has it when
/// an item is chosen), and typing leaves the text on it. Without a QGuiApplication the services that need one
/// fail softly.
class WaylandDesktop : public ComposedDesktop {
public:
    WaylandDesktop();
    ~WaylandDesktop() override;

    QString name() const override;
    /// The centre of the screen the user works on (the one of our focused window, else the primary one): a
    /// client learns the pointer's place only while the pointer is over one of its own surfaces, so outside
    /// them there is no pointer place to open at.
    QPoint popupPosition() const override;
};

} // namespace mivora::platform
