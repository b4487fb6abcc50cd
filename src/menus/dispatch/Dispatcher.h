#pragma once

#include "platform/menu/MenuStore.h"

#include <QObject>
#include <QPoint>
#include <functional>

namespace mivora {

class MenuBuilder;
class clsKeyRegister;
namespace platform {
class PopupMenuTracker;
class WindowActivation;
} // namespace platform

/// The one object that receives what the original window procedure received — hot keys, menu highlights,
/// menu commands, the tray's right button, the end of a menu loop — and routes it.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    /// `windows` (may be null) tells and changes the window in front, so the focus goes back after a menu.
    Dispatcher(MenuBuilder& menus, platform::PopupMenuTracker& tracker, const clsKeyRegister& keys,
               platform::WindowActivation* windows = nullptr, QObject* parent = nullptr);

    /// Where a popup opens when it is not opened from the tray: the pointer (the caret is not known on X11).
    void setPointerPosition(std::function<QPoint()> position) { m_pointer = std::move(position); }

    /// Shows the popup of (key, mode) and returns after it has closed, the focus back with the window that had it;
    /// the chosen entry arrives as a command.
    void PopMenu(qint32 mode, qint32 key);
    /// Runs the program function bound to a hot key's key code.
    void ExecuteKey(quint32 keyCode);

    /// True while a menu opened from the tray icon is shown (it opens at the screen's top-left corner).
    bool openedFromTray() const { return m_fromTray; }
    /// The window that was in front when the last hot key or tray click arrived.
    quint64 previousForegroundWindow() const { return m_previousForeground; }

public slots:
    /// A hot key arrived with its key code.
    void hotKeyPressed(int id, quint32 keyCode, quint32 modifiers);
    /// A right-button press on the tray icon opens the root menu.
    void trayRightButtonPressed();

signals:
    /// The key code of every hot key that reached the dispatcher.
    void hotKeyReceived(quint32 keyCode);
    /// A menu command (an entry's identifier) to run.
    void commandReceived(qint32 id);

private:
    MenuBuilder& m_menus;
    platform::PopupMenuTracker& m_tracker;
    const clsKeyRegister& m_keys;
    platform::WindowActivation* m_windows;
    std::function<QPoint()> m_pointer;
    quint64 m_previousForeground = 0;
    bool m_fromTray = false;
};

} // namespace mivora
