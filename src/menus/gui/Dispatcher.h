#pragma once

#include "menus/gui/CommandEntryPoints.h"
#include "platform/MenuStore.h"

#include <QObject>
#include <QPoint>
#include <functional>

namespace mivora {

class ItemDatabase;
class ItemExecution;
class ItemTables;
class MenuBuilder;
class WindowFront;
class clsKeyRegister;
class frmMainForm;
namespace platform {
class Clipboard;
class KeyTyping;
class PopupMenuTracker;
class TextEditor;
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

    /// What highlights and right clicks in menus show and open: the items, their statements and the notice window.
    void setItems(ItemTables* tables, ItemDatabase* database) {
        m_tables = tables;
        m_database = database;
    }
    void setMainWindow(frmMainForm* main, std::function<QString()> hotKeySummary) {
        m_main = main;
        m_hotKeySummary = std::move(hotKeySummary);
    }

    /// Running items and commands: the working text and the clipboard, typing.
    void setExecution(ItemExecution* execution, platform::Clipboard* clipboard, platform::KeyTyping* typing) {
        m_execution = execution;
        m_clipboard = clipboard;
        m_typing = typing;
    }

    /// The windows and procedures of the other parts that commands and hot keys open and run.
    void setEntryPoints(CommandEntryPoints entries) { m_entries = std::move(entries); }
    /// Bringing windows to the front and keeping them there: the main window (`mainWindow`, 0 when there is none)
    /// before a window of the program opens, the window in front for the top-most hot keys.
    void setWindowFront(WindowFront* front, quint64 mainWindow) {
        m_front = front;
        m_mainWindowId = mainWindow;
    }
    /// The text editor that shows the working text, and the folder of the file it is written to.
    void setTextEditor(platform::TextEditor* editor, QString documentsFolder) {
        m_editor = editor;
        m_documentsFolder = std::move(documentsFolder);
    }

    /// Runs a built-in or System command chosen in a menu: reads the clipboard first and writes the working text
    /// back afterwards unless the key is in the no-clipboard set.
    void ExecuteCommand(qint32 key);
    static bool NoClipboardNeeded(qint32 key);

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

    /// The menu whose entry was highlighted last: a command counts only when it comes from that menu.
    platform::MenuHandle lastBrowsedMenu() const { return m_lastBrowsed; }
    /// The database mode of the key highlighted or chosen last.
    qint32 currentMode() const { return m_currentMode; }

public slots:
    /// An entry was highlighted: its help line, or its path and text, are shown in the notice window.
    void menuSelect(mivora::platform::MenuHandle menu, qint32 id);
    /// The right button was released over an entry: a knowledge item or template opens its properties once the
    /// menu has closed.
    void menuRightButtonUp(mivora::platform::MenuHandle menu, qint32 id);
    /// An entry was chosen.
    void menuCommand(qint32 id);
    /// A hot key arrived with its key code.
    void hotKeyPressed(int id, quint32 keyCode, quint32 modifiers);
    /// A right-button press on the tray icon opens the root menu.
    void trayRightButtonPressed();

private:
    /// Writes the working text to "mivora temp.txt" in the documents folder and opens it in the text editor.
    void OpenInTextEditor();
    /// Runs the command of `key`; false when there is none (yet), so nothing is written back.
    bool runCommand(qint32 key, bool& writeBack);
    void showTemporaryItemsMenu();
    /// Opens a window that is loaded once: shows it when it is open, else loads and starts it. False when
    /// nothing was there to open.
    bool openOnce(const WindowEntry& window, bool showWhenOpen);
    void bringMainWindowToFront();
    void showText(const QString& text);

    MenuBuilder& m_menus;
    platform::PopupMenuTracker& m_tracker;
    const clsKeyRegister& m_keys;
    platform::WindowActivation* m_windows;
    std::function<QPoint()> m_pointer;
    quint64 m_previousForeground = 0;
    ItemTables* m_tables = nullptr;
    ItemDatabase* m_database = nullptr;
    frmMainForm* m_main = nullptr;
    ItemExecution* m_execution = nullptr;
    platform::Clipboard* m_clipboard = nullptr;
    platform::KeyTyping* m_typing = nullptr;
    std::function<QString()> m_hotKeySummary;
    CommandEntryPoints m_entries;
    WindowFront* m_front = nullptr;
    quint64 m_mainWindowId = 0;
    platform::TextEditor* m_editor = nullptr;
    QString m_documentsFolder;
    platform::MenuHandle m_lastBrowsed = 0;
    qint32 m_currentMode = 0;
    bool m_fromTray = false;
};

} // namespace mivora
