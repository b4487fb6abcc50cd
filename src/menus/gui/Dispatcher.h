#pragma once

#include "menus/gui/DispatcherParts.h"

#include <QObject>

namespace mivora {

/// The one object that receives what reaches the program from the desktop — hot keys, menu highlights, menu
/// choices, the tray's right button, functions asked for by `mivora run` — and routes each to its command in
/// the registry, applying the command's clipboard policy around it.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    /// The notice shown for a command whose window or procedure cannot run here.
    static const QString kNotAvailable;

    explicit Dispatcher(DispatcherParts parts, QObject* parent = nullptr);

    /// The dispatcher's own commands: the menus it pops up, typing, undo, the text editor, top-most, exit.
    void registerCommands(CommandRegistry& registry);

    /// Runs the command of a menu key (a built-in or System key); a key without a command does nothing.
    void ExecuteCommand(qint32 key);
    /// Runs the command bound to a hot key's key code.
    void ExecuteKey(quint32 keyCode);
    /// Runs the command of a hot-key function, any case; a function without a command does nothing.
    void ExecuteFunction(const QString& function);
    /// A program function asked for by name from outside the program (a desktop shortcut's command): what
    /// its hot key would do, the clipboard's notice included. Ignored while a menu is open.
    void functionRequested(const QString& function);
    /// The hot-key overview changed (the desktop assigned other triggers): the tray's menu and "HELP" show
    /// the new one.
    void setHotKeySummary(const QString& summary) { m_parts.hotKeySummary = summary; }
    /// Shows the popup of a folder key and returns after it has closed, the focus back with the window that
    /// had it; the chosen entry arrives as a command.
    void PopMenu(qint32 key);
    /// True while a popup menu is open; hot keys and requests wait for it to close.
    bool isTracking() const;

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
    void run(const CommandRow& row, Trigger trigger);
    /// Writes the working text to "mivora temp.txt" in the documents folder and opens it in the text editor.
    void OpenInTextEditor();
    void showTemporaryItemsMenu();
    void bringMainWindowToFront();
    /// What every hot key does before its function runs.
    void rememberForegroundAndShowClipboard();

    DispatcherParts m_parts;
    quint64 m_previousForeground = 0;
    platform::MenuHandle m_lastBrowsed = 0;
    bool m_fromTray = false;
};

} // namespace mivora
