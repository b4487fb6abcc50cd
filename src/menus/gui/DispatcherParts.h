#pragma once

#include "common/CommandRegistry.h"
#include "common/DbMode.h"
#include "menus/construction/MenuSource.h"
#include "menus/hotkeys/KeyBindings.h"

#include <QString>

namespace mivora {

class ItemChoices;
class ItemExecution;
class WindowFront;
namespace platform {
class Desktop;
class PopupMenuTracker;
} // namespace platform

/// What the dispatcher asks of the main window: notices, and what runs once a menu has closed.
class NoticeWindow {
public:
    virtual ~NoticeWindow() = default;
    /// Shows a text in the notice window, which hides itself again a few seconds later.
    virtual void ShowText(const QString& text) = 0;
    virtual void stopDeferredTimer() = 0;
    /// The item's properties open after the menu has closed.
    virtual void requestItemProperties(qint32 key, DbMode mode) = 0;
    /// The program shuts down at the next tick.
    virtual void requestExit() = 0;
    virtual bool isExiting() const = 0;
    /// The window's id while it is on the screen, else 0: a hidden window cannot come to the front.
    virtual quint64 shownWindowId() const = 0;
};

/// Everything the dispatcher works with, handed over whole when it is made.
struct DispatcherParts {
    MenuSource& menus;
    platform::PopupMenuTracker& tracker;
    const KeyBindings& keys;
    const CommandRegistry& commands;
    /// The items of the menus: previews, running a chosen one, properties.
    ItemChoices& items;
    ItemExecution& execution;
    platform::Desktop& desktop;
    WindowFront& front;
    NoticeWindow& notices;
    /// Where the working text is written for the text editor.
    QString documentsFolder;
    /// The overview of the hot keys, shown when the tray icon opens the root menu and put on the clipboard by
    /// the "HELP" hot key.
    QString hotKeySummary;
};

} // namespace mivora
