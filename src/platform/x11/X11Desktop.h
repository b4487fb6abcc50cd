#pragma once

#include "platform/Desktop.h"

#include <memory>

namespace mivora::platform {

class DesktopTextEditor;
class GlobalHotKeys;
class KeyTyping;
class QtClipboard;
class TopMost;
class X11WindowActivation;

/// The desktop services of an X11 session, all on the X connection Qt opened. Creating them asks the server
/// for nothing: a hot key is grabbed only when it is registered, and the clipboard is read only when asked.
/// Without a QGuiApplication on the "xcb" platform each service fails softly, saying that there is no X
/// display.
class X11Desktop : public Desktop {
public:
    X11Desktop();
    /// Releases the hot keys still grabbed.
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    QString name() const override;
    HotKeyService& hotKeys() override;
    Clipboard& clipboard() override;
    TextTyping& typing() override;
    WindowActivation& windows() override;
    WindowStacking& stacking() override;
    TextEditor& editor() override;
    QPoint popupPosition() const override;

private:
    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    std::unique_ptr<QtClipboard> m_clipboard;
    std::unique_ptr<KeyTyping> m_typing;
    std::unique_ptr<X11WindowActivation> m_windows;
    std::unique_ptr<TopMost> m_stacking;
    std::unique_ptr<DesktopTextEditor> m_editor;
};

} // namespace mivora::platform
