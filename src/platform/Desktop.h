#pragma once

#include <QPoint>
#include <QString>
#include <memory>

namespace mivora::platform {

class Clipboard;
class HotKeyService;
class TextEditor;
class WindowActivation;
class WindowStacking;

/// Typing a text into the window that has the focus, as keystrokes.
class TextTyping {
public:
    virtual ~TextTyping() = default;
    /// False, with the reason in `error`, when the text could not be typed.
    virtual bool type(const QString& text, QString* error) = 0;
};

/// The one seam between the program and the desktop session it runs in: every service whose implementation
/// depends on the display server. One implementation is chosen at start-up (`openDesktop` in
/// `platform/gui/DesktopChoice.h`: X11 today); the tests use the shared fake in
/// `tests/support/FakeDesktop.h`. Everything above the platform layer reaches these services only through
/// this interface.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// A short name of the implementation for the log and the tests ("x11").
    virtual QString name() const = 0;
    /// System-wide hot keys.
    virtual HotKeyService& hotKeys() = 0;
    /// The clipboard other programs paste from.
    virtual Clipboard& clipboard() = 0;
    /// Typing into the window that has the focus.
    virtual TextTyping& typing() = 0;
    /// Which window is in front, and giving the focus back to one.
    virtual WindowActivation& windows() = 0;
    /// Keeping a window above the others.
    virtual WindowStacking& stacking() = 0;
    /// Opening a file in the user's text editor.
    virtual TextEditor& editor() = 0;
    /// Where a popup menu opens when no other place is asked for: the pointer, in global coordinates.
    virtual QPoint popupPosition() const = 0;
};

/// A desktop whose services are made once, each by the display server's own implementation, and kept for the
/// desktop's life; the implementations give their services and say where popups open.
class ComposedDesktop : public Desktop {
public:
    struct Services {
        std::unique_ptr<HotKeyService> hotKeys;
        std::unique_ptr<Clipboard> clipboard;
        std::unique_ptr<TextTyping> typing;
        std::unique_ptr<WindowActivation> windows;
        std::unique_ptr<WindowStacking> stacking;
        std::unique_ptr<TextEditor> editor;
    };

    ~ComposedDesktop() override;
    ComposedDesktop(const ComposedDesktop&) = delete;
    ComposedDesktop& operator=(const ComposedDesktop&) = delete;

    HotKeyService& hotKeys() override;
    Clipboard& clipboard() override;
    TextTyping& typing() override;
    WindowActivation& windows() override;
    WindowStacking& stacking() override;
    TextEditor& editor() override;

protected:
    explicit ComposedDesktop(Services services);

private:
    Services m_services;
};

} // namespace mivora::platform
