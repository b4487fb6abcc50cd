#pragma once

#include "common/Session.h"
#include "menus/gui/DispatcherParts.h"
#include "platform/MenuStore.h"

#include <QObject>

namespace mivora {

/// The one object that receives what the original window procedure received — hot keys, menu highlights,
/// menu commands, the tray's right button, the end of a menu loop — and routes it.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    /// The notice shown for a command whose window or procedure is not built yet.
    static const QString kNotAvailable;

    explicit Dispatcher(DispatcherParts parts, QObject* parent = nullptr);

    /// Runs a built-in or System command chosen in a menu: reads the clipboard first and writes the working
    /// text back afterwards unless the key is in the no-clipboard set.
    void ExecuteCommand(qint32 key);
    static bool NoClipboardNeeded(qint32 key);

    /// Shows the popup of (key, mode) and returns after it has closed, the focus back with the window that
    /// had it; the chosen entry arrives as a command.
    void PopMenu(qint32 mode, qint32 key);
    /// Runs the program function bound to a hot key's key code.
    void ExecuteKey(quint32 keyCode);
    /// Runs a program function by its upper-case name; a name without an action does nothing.
    void ExecuteFunction(const QString& function);
    /// A program function asked for by name from outside the program (a desktop shortcut's command): what
    /// its hot key would do, the clipboard's notice included. Ignored while a menu is open.
    void functionRequested(const QString& function);
    /// Whether the dispatch has an action for a program function (any case), and whether that action pops up
    /// a menu.
    static bool hasAction(const QString& function);
    static bool isMenuFunction(const QString& function);
    /// True while a popup menu is open; hot keys and requests wait for it to close.
    bool isTracking() const;

    /// True while a menu opened from the tray icon is shown (it opens at the screen's top-left corner).
    bool openedFromTray() const { return m_fromTray; }
    /// The window that was in front when the last hot key or tray click arrived.
    quint64 previousForegroundWindow() const { return m_previousForeground; }

    /// The menu whose entry was highlighted last: a command counts only when it comes from that menu.
    platform::MenuHandle lastBrowsedMenu() const { return m_lastBrowsed; }
    /// The database mode of the key highlighted or chosen last.
    qint32 currentMode() const { return m_currentMode; }

public slots:
    /// An entry was highlighted: its help line, or its path and text, are shown in the notice window.
    void menuSelect(mivora::platform::MenuHandle menu, qint32 id);
    /// The right button was released over an entry: a knowledge item or template opens its properties once
    /// the menu has closed.
    void menuRightButtonUp(mivora::platform::MenuHandle menu, qint32 id);
    /// An entry was chosen.
    void menuCommand(qint32 id);
    /// A hot key arrived with its key code.
    void hotKeyPressed(int id, quint32 keyCode, quint32 modifiers);
    /// A right-button press on the tray icon opens the root menu.
    void trayRightButtonPressed();

private:
    /// What running a command came to.
    enum class Outcome {
        Ran,          ///< done; the working text goes back to the clipboard when the key asks for it
        RanKeepClip,  ///< done, and the clipboard keeps what it had
        NotAvailable, ///< its window or procedure is not built yet
        Nothing,      ///< nothing to do for this key
    };

    /// Writes the working text to "mivora temp.txt" in the documents folder and opens it in the text editor.
    void OpenInTextEditor();
    Outcome runCommand(qint32 key);
    void showTemporaryItemsMenu();
    /// Opens a window that is loaded once: shows it when it is open (if `showWhenOpen`), else loads and
    /// starts it.
    Outcome openOnce(const WindowEntry& window, bool showWhenOpen);
    void bringMainWindowToFront();
    void notAvailable();
    /// What every hot key does before its function runs.
    void rememberForegroundAndShowClipboard();

    DispatcherParts m_parts;
    quint64 m_previousForeground = 0;
    platform::MenuHandle m_lastBrowsed = 0;
    qint32 m_currentMode = kModeBuiltIn;
    bool m_fromTray = false;
};

} // namespace mivora
