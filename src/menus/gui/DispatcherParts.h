#pragma once

#include "menus/gui/CommandEntryPoints.h"

#include <QPoint>
#include <QString>
#include <functional>

namespace mivora {

class ItemDatabase;
class ItemExecution;
class ItemTables;
class MenuBuilder;
class WindowFront;
class clsKeyRegister;
namespace platform {
class Clipboard;
class PopupMenuTracker;
class TextEditor;
class WindowActivation;
} // namespace platform

/// What the dispatcher asks of the main window: notices, and the actions its deferred-action timer runs once
/// a menu has closed.
class NoticeWindow {
public:
    virtual ~NoticeWindow() = default;
    /// Shows a text in the notice window, which hides itself again a few seconds later.
    virtual void ShowText(const QString& text) = 0;
    virtual void stopDeferredTimer() = 0;
    /// The item's properties open after the menu has closed.
    virtual void requestItemProperties(qint32 key, qint32 mode) = 0;
    /// The data export runs after the menu has closed.
    virtual void requestDataExport() = 0;
    /// The program shuts down at the next tick.
    virtual void requestExit() = 0;
    virtual bool isExiting() const = 0;
    /// The window's id while it is on the screen, else 0: a hidden window cannot come to the front.
    virtual quint64 shownWindowId() const = 0;
};

/// Typing a text into the window that has the focus, as keystrokes.
class TextTyping {
public:
    virtual ~TextTyping() = default;
    /// False, with the reason in `error`, when the text could not be typed.
    virtual bool type(const QString& text, QString* error) = 0;
};

/// Everything the dispatcher works with, handed over whole when it is made.
struct DispatcherParts {
    MenuBuilder& menus;
    platform::PopupMenuTracker& tracker;
    const clsKeyRegister& keys;
    ItemTables& tables;
    ItemDatabase& database;
    ItemExecution& execution;
    platform::Clipboard& clipboard;
    TextTyping& typing;
    /// Tells and changes the window in front, so the focus goes back after a menu.
    platform::WindowActivation& windows;
    WindowFront& front;
    NoticeWindow& notices;
    /// Shows the working text in a file of `documentsFolder`.
    platform::TextEditor& editor;
    QString documentsFolder;
    /// The overview of the hot keys, shown when the tray icon opens the root menu and put on the clipboard by
    /// the "HELP" hot key.
    QString hotKeySummary;
    /// The windows and procedures of the other parts of the program; an empty one is not built yet.
    CommandEntryPoints entries;
    /// Where a popup opens when it is not opened from the tray; empty: the mouse pointer (X11 tells no
    /// caret).
    std::function<QPoint()> pointer;
};

} // namespace mivora
