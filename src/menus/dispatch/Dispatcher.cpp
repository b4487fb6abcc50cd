/*
 * Routes hot keys, tray clicks and popup-menu events to menus, clipboard actions and item
 * execution. A hot key records the window in front and shows any clipboard text, then `ExecuteKey`
 * maps its key code to a program function: menu functions open a popup through `PopMenu`, and the
 * rest act directly. The tracker's signals drive the other handlers. A highlight shows help or
 * item text and remembers its popup in `m_lastBrowsed`, which `menuCommand` then checks before it
 * runs a built-in command or executes an item. `m_fromTray` and `m_previousForeground` carry the
 * popup's position and the focus to restore from the trigger to `PopMenu`.
 */
#include "menus/dispatch/Dispatcher.h"

#include "menus/construction/MenuBuilder.h"
#include "menus/hotkeys/KeyRegister.h"
#include "menus/execution/ItemExecution.h"
#include "menus/mainwindow/MainForm.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/x11/KeyTyping.h"
#include "platform/x11/TopMost.h"
#include "startup/ErrorLog.h"
#include "text/SimpleCommands.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTable.h"
#include "platform/WindowActivation.h"
#include "platform/menu/PopupMenuTracker.h"

#include <QCursor>
#include <algorithm>
#include <array>
#include <map>

namespace mivora {
namespace {

// Program functions that pop up one menu, with the key of that menu.
const std::map<QString, qint32>& menuFunctions() {
    // Built once on first call and matched by exact name; a name missing here falls through to the
    // other branches of `ExecuteKey`.
    static const std::map<QString, qint32> functions = {
        {QStringLiteral("SHAREDKXMENU"), 2},
        {QStringLiteral("SHAREDTEMPLATEMENU"), 3},
        {QStringLiteral("PERSONALKXMENU"), 5},
        {QStringLiteral("PERSONALTEMPLATEMENU"), 6},
        {QStringLiteral("LASTSEARCHRESULTS"), 11},
        {QStringLiteral("TEMPORARYITEMSMENU"), 15},
        {QStringLiteral("TEXTMANIPULATION"), 24},
        {QStringLiteral("TEXTMANIPULATION_APPEND"), 719},
        {QStringLiteral("TEXTMANIPULATION_EXTRACTCOLUMN"), 604},
        {QStringLiteral("TEXTMANIPULATION_ENUMERATION"), 595},
        {QStringLiteral("TEXTMANIPULATION_CASECHANGE"), 693},
        {QStringLiteral("TEXTMANIPULATION_INSERT"), 616},
        {QStringLiteral("TEXTMANIPULATION_WIN_EXPLORER_PATH"), 650},
        {QStringLiteral("TEXTMANIPULATION_REMOVELINE"), 660},
        {QStringLiteral("TEXTMANIPULATION_COMMADELIMETED"), 589},
        {QStringLiteral("TEXTMANIPULATION_TRIM"), 673},
        {QStringLiteral("TEXTMANIPULATION_VISUALBASIC"), 683},
        {QStringLiteral("TEXTMANIPULATION_WORDS"), 624},
        {QStringLiteral("TEXTMANIPULATION_MISCELLANEOUS"), 637},
    };
    return functions;
}

} // namespace

Dispatcher::Dispatcher(MenuBuilder& menus, platform::PopupMenuTracker& tracker, const clsKeyRegister& keys,
                       platform::WindowActivation* windows, QObject* parent)
    : QObject(parent), m_menus(menus), m_tracker(tracker), m_keys(keys), m_windows(windows),
      m_pointer([] { return QCursor::pos(); }) {
    // Highlights must reach `menuSelect` before a command reaches `menuCommand`, because the
    // command is accepted only from the last highlighted popup.
    connect(&m_tracker, &platform::PopupMenuTracker::highlighted, this, &Dispatcher::menuSelect);
    connect(&m_tracker, &platform::PopupMenuTracker::rightButtonUp, this, &Dispatcher::menuRightButtonUp);
    connect(&m_tracker, &platform::PopupMenuTracker::commandChosen, this, &Dispatcher::menuCommand);
}

void Dispatcher::PopMenu(qint32 mode, qint32 key) {
    // The popup is created on the first request for this key and reused on later ones.
    const platform::MenuHandle menu = m_menus.CreateMenuHandle(key, mode);
    // A tray-opened menu goes to the screen's top-left corner; otherwise the position callback
    // decides, which by default reads the pointer.
    const QPoint at = m_fromTray ? QPoint(0, 0) : m_pointer();
    // The popup takes keyboard and pointer itself while it is open, so the hidden main window need not come
    // to the front first; afterwards the window the user worked in gets the focus back.
    m_tracker.track(menu, at);
    // Reset so the next popup, opened by a hot key, goes to the pointer again.
    m_fromTray = false;
    // Focus is restored only when a window was recorded (non-zero).
    if (m_windows && m_previousForeground != 0)
        m_windows->activate(m_previousForeground);
}

void Dispatcher::ExecuteKey(quint32 keyCode) {
    // The key register turns the key code into a function name, which is then looked up among the
    // menu functions.
    const QString function = m_keys.getProgramFunction(static_cast<qint32>(keyCode));
    const auto menu = menuFunctions().find(function);
    if (menu != menuFunctions().end()) {
        // For example, PERSONALKXMENU opens the popup of key 5 with mode 0.
        PopMenu(0, menu->second);
        return;
    }
    // Failures of the direct actions are reported through `HandleError` instead of leaving the
    // slot.
    try {
        if (function == QLatin1String("VIRTUALTYPE")) {
            // Typing happens only when the clipboard text was fetched into `workingText`.
            if (m_execution && m_typing && m_execution->GetFromClip())
                m_typing->type(m_execution->workingText);
        } else if (function == QLatin1String("HELP")) {
            if (m_execution && m_hotKeySummary) {
                m_execution->workingText = m_hotKeySummary();
                m_execution->SaveToClipboard();
            }
        } else if (function == QLatin1String("UNDO")) {
            if (m_execution) {
                // Puts the saved undo copy back on the clipboard.
                m_execution->workingText = m_execution->undoCopy;
                m_execution->SaveToClipboard();
            }
        } else if (function == QLatin1String("MAKETOPWINDOW") || function == QLatin1String("REMOVETOPWINDOW")) {
            if (m_topMost && m_windows)
                m_topMost->set(m_windows->foregroundWindow(), function == QLatin1String("MAKETOPWINDOW"));
        } else if (function == QLatin1String("EXPORT")) {
            if (m_main)
                m_main->requestDataExport();
        }
        // The other functions open windows that are not built yet; until then their keys do nothing.
    } catch (const std::exception& error) {
        HandleError(QStringLiteral("Execute."), QStringLiteral("ExecuteKey"), 0, QString::fromUtf8(error.what()), 0);
    }
}

bool Dispatcher::NoClipboardNeeded(qint32 key) {
    // Commands with these keys neither read the clipboard before running nor write it back
    // afterwards; the search is linear over 30 keys.
    static constexpr std::array<qint32, 30> kKeys = {0,   8,   10,  11,  13,  15,  17,  21,  22,  27,
                                                     32,  33,  100, 102, 104, 653, 654, 703, 704, 708,
                                                     709, 710, 714, 715, 900, 903, 904, 905, 906, 907};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

void Dispatcher::ExecuteCommand(qint32 key) {
    // Same values as `menukeys::kExit` and `menukeys::kClearClipboard`.
    constexpr qint32 kExit = 27;
    constexpr qint32 kClearClipboard = 715;
    if (key == kExit) {
        if (m_main)
            m_main->requestExit();
        return;
    }
    if (key == kClearClipboard) {
        if (m_clipboard)
            m_clipboard->clear();
        return;
    }
    // Only these seven text commands run here; any other key returns without effect.
    static constexpr std::array<qint32, 7> kTextCommands = {640, 641, 648, 649, 696, 697, 698};
    if (!m_execution || std::find(kTextCommands.begin(), kTextCommands.end(), key) == kTextCommands.end())
        return; // commands whose windows and procedures come later do nothing until then
    // The clipboard text is read into `workingText` first; if the read fails, the command is
    // dropped.
    if (!NoClipboardNeeded(key) && !m_execution->GetFromClip())
        return;
    // An empty result leaves `workingText` as it was, and that text is still saved back below.
    if (const auto result = RunSimpleCommand(key, m_execution->workingText))
        m_execution->workingText = *result;
    // Nothing is written to the clipboard while the main window is exiting.
    if (!NoClipboardNeeded(key) && !(m_main && m_main->isExiting()))
        m_execution->SaveToClipboard();
}

void Dispatcher::hotKeyPressed(int, quint32 keyCode, quint32) {
    // The signal is emitted before the tracking check, so listeners see every hot key, even while
    // a menu is open.
    emit hotKeyReceived(keyCode);
    // No second popup opens while one is being tracked.
    if (m_tracker.isTracking())
        return;
    // Recorded before anything else so that `PopMenu` can give this window the focus back.
    if (m_windows)
        m_previousForeground = m_windows->foregroundWindow();
    if (m_clipboard && m_main) {
        // Only text content is shown; other clipboard kinds are ignored.
        const platform::ClipboardContent content = m_clipboard->read();
        if (content.kind == platform::ClipboardContent::Kind::Text)
            m_main->ShowText(content.text);
    }
    ExecuteKey(keyCode);
}

void Dispatcher::trayRightButtonPressed() {
    if (m_tracker.isTracking())
        return;
    if (m_main)
        m_main->stopDeferredTimer();
    if (m_windows)
        m_previousForeground = m_windows->foregroundWindow();
    // Makes `PopMenu` open the root menu at (0, 0).
    m_fromTray = true;
    if (m_main && m_hotKeySummary)
        m_main->ShowText(m_hotKeySummary());
    // -1 is the root menu's key.
    PopMenu(0, -1);
}

void Dispatcher::menuSelect(platform::MenuHandle menu, qint32 id) {
    // The identifier is narrowed to a signed 16-bit value; for example, 0x10005 becomes key 5.
    const qint32 key = static_cast<qint16>(id);
    if (m_menus.menus().indexOf(menu, key) < 0)
        return;
    // This popup is now the only one whose commands `menuCommand` accepts.
    m_lastBrowsed = menu;
    m_currentMode = GetDBModeFromKey(key);
    if (!m_main || !m_tables)
        return;
    // Mode 0 is a built-in entry: its help text is shown if it has any.
    if (m_currentMode == 0) {
        const QString help = m_tables->helpFor(key);
        if (!help.isEmpty())
            m_main->ShowText(help);
        return;
    }
    if (m_currentMode != 1 && m_currentMode != 2)
        return;
    const qint32 index = m_tables->GetIndexFromClipKey(key, m_currentMode);
    if (index < 0)
        return;
    ClipRecord& item = m_tables->ClipTable[index];
    // An item's memo text is loaded on its first highlight and not again once it is cached.
    if (!item.bCached && m_database)
        m_database->DBGetMemoData(item);
    // Shows the full name, a blank line, then the item's text, with CRLF line breaks.
    m_main->ShowText(item.fullyQualifiedName + QStringLiteral("\r\n\r\n") + item.mUserText);
}

void Dispatcher::menuRightButtonUp(platform::MenuHandle, qint32 id) {
    // Only database keys qualify, and properties open only for knowledge or template items.
    if (!IsDBKey(id) || !m_tables || !m_main)
        return;
    const qint32 mode = GetDBModeFromKey(id);
    const qint32 index = m_tables->GetIndexFromClipKey(id, mode);
    if (index < 0)
        return;
    const qint32 category = m_tables->ClipTable[index].iTextOrTemplate;
    if (category == kCategoryKnowledge || category == kCategoryTemplate)
        m_main->requestItemProperties(id, mode);
}

void Dispatcher::menuCommand(qint32 id) {
    if (m_menus.menus().indexOf(m_lastBrowsed, id) < 0)
        return;
    m_currentMode = GetDBModeFromKey(id);
    m_fromTray = false;
    // Built-in keys, and temporary-menu keys up to 908 (its last built-in entry), are commands;
    // only the built-in ones run here, and the temporary ones are only signalled.
    if (m_currentMode == 0 || (m_currentMode == 3 && id <= 908)) {
        emit commandReceived(id);
        if (m_currentMode == 0)
            ExecuteCommand(id);
        return;
    }
    // Modes 1 and 2 are stored items: listeners hear of the choice before the item executes.
    if ((m_currentMode == 1 || m_currentMode == 2) && m_tables) {
        const qint32 index = m_tables->GetIndexFromClipKey(id, m_currentMode);
        if (index < 0)
            return;
        emit itemChosen(index, m_currentMode);
        if (!m_execution)
            return;
        // An execution failure is reported and the dispatcher keeps running.
        try {
            const ClipRecord& item = m_tables->ClipTable[index];
            m_execution->ExecuteItem(index, id, item.iTextOrTemplate, m_currentMode, m_tables->ClipTable);
        } catch (const std::exception& error) {
            HandleError(QStringLiteral("Execute."), QStringLiteral("WindowProcExecute"), 0,
                        QString::fromUtf8(error.what()), 0);
        }
    }
}

} // namespace mivora
