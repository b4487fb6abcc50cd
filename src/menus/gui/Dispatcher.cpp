/*
 * Routes hot keys, tray clicks, named function requests and popup-menu signals to commands. Hot
 * keys and functions find their CommandRow by function name, and menu choices find theirs by key.
 * Run reads the clipboard according to the row's ClipboardUse, calls the command on the shared
 * working text, and writes it back when the policy and outcome allow. Item entries go to
 * ItemChoices instead. The foreground window is remembered before each hot key, function or tray
 * click, and PopMenu hands the focus back once the popup closes. A menu choice is accepted only
 * from the menu last highlighted.
 */
#include "menus/gui/Dispatcher.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/MenuItems.h"
#include "menus/execution/WindowFront.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"
#include "platform/gui/PopupMenuTracker.h"
#include "store/table/ItemTables.h"
#include "text/CommandKeys.h"

#include <QDir>
#include <QFile>

namespace mivora {

using namespace menukeys;

const QString Dispatcher::kNotAvailable = QStringLiteral("This command is not available yet.");

namespace {

const QString kModule = QStringLiteral("Execute.");

/// A hot-key function that pops up one folder's menu.
struct MenuFunction {
    const char* function;
    qint32 key;
};

// The Text Manipulation folders are System-database folders; the others are built-in.
constexpr MenuFunction kMenuFunctions[] = {
    {"SharedKXMenu", kSharedKnowledge},
    {"SharedTemplateMenu", kSharedTemplates},
    {"PersonalKXMenu", kPersonalKnowledge},
    {"PersonalTemplateMenu", kPersonalTemplates},
    {"LastSearchResults", kSearchResults},
    {"TextManipulation", kTextManipulation},
    {"TextManipulation_Append", textkeys::kMenuAppend},
    {"TextManipulation_ExtractColumn", textkeys::kMenuExtractColumn},
    {"TextManipulation_Enumeration", textkeys::kMenuEnumeration},
    {"TextManipulation_CaseChange", textkeys::kMenuCaseChange},
    {"TextManipulation_Insert", textkeys::kMenuInsert},
    {"TextManipulation_Win_Explorer_Path", textkeys::kMenuExplorerPath},
    {"TextManipulation_RemoveLine", textkeys::kMenuRemoveLine},
    {"TextManipulation_CommaDelimeted", textkeys::kMenuCommaDelimited},
    {"TextManipulation_Trim", textkeys::kMenuTrim},
    {"TextManipulation_VisualBasic", textkeys::kMenuVisualBasic},
    {"TextManipulation_Words", textkeys::kMenuWords},
    {"TextManipulation_Miscellaneous", textkeys::kMenuMiscellaneous},
};

// Converts the Latin-1 names to QString. Opens defaults to Opens::Nothing for commands that open
// neither a menu nor a window.
CommandRow row(qint32 key, const char* function, const char* procedure, ClipboardUse clipboard,
               std::function<CommandOutcome(CommandCall&)> run, Opens opens = Opens::Nothing) {
    return {key,           QString::fromLatin1(function), QString::fromLatin1(procedure), clipboard, opens,
            std::move(run)};
}

} // namespace

Dispatcher::Dispatcher(DispatcherParts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) {
    // All three popup signals are wired here. menuCommand relies on menuSelect having recorded
    // which menu is being browsed.
    connect(&m_parts.tracker, &platform::PopupMenuTracker::highlighted, this, &Dispatcher::menuSelect);
    connect(&m_parts.tracker, &platform::PopupMenuTracker::rightButtonUp, this,
            &Dispatcher::menuRightButtonUp);
    connect(&m_parts.tracker, &platform::PopupMenuTracker::commandChosen, this, &Dispatcher::menuCommand);
}

void Dispatcher::registerCommands(CommandRegistry& registry) {
    // Each folder of kMenuFunctions gets a hot-key function that pops up that folder's menu
    // without reading the clipboard.
    for (const MenuFunction& menu : kMenuFunctions)
        registry.add(row(menu.key, menu.function, "PopMenu", ClipboardUse::None,
                         doing([this, key = menu.key] { PopMenu(key); }), Opens::Menu));
    // The root menu, as the tray's right button opens it: the way to every menu where the desktop has no
    // tray.
    registry.add(row(0, "Root", "PopMenu", ClipboardUse::None, doing([this] {
                         m_parts.notices.ShowText(m_parts.hotKeySummary);
                         PopMenu(kRoot);
                     }),
                     Opens::Menu));
    // The hot key opens the temporary menu as it is; the menu entry says first when it would be empty.
    registry.add(row(kTemporaryItems, "TemporaryItemsMenu", "PopMenu", ClipboardUse::None,
                     doing([this](CommandCall& call) {
                         call.trigger == Trigger::HotKey ? PopMenu(kTemporaryItems)
                                                         : showTemporaryItemsMenu();
                     }),
                     Opens::Menu));
    ItemExecution& execution = m_parts.execution;
    registry.add(row(kNotepad, "Notepad", "ExecuteKey", ClipboardUse::None, doing([this, &execution] {
                         // The read's result is ignored, so without clipboard text the editor
                         // opens with the previous working text.
                         execution.GetFromClip();
                         OpenInTextEditor();
                     })));
    registry.add(
        row(0, "VirtualType", "ExecuteKey", ClipboardUse::ReadsText, doing([this](CommandCall& call) {
                QString error;
                if (!m_parts.desktop.typing().type(call.text, &error))
                    logFailure({kModule, QStringLiteral("ExecuteKey")}, error + QStringLiteral(" DLL:"));
            })));
    registry.add(row(0, "HELP", "ExecuteKey", ClipboardUse::None, doing([this, &execution] {
                         // The hot-key overview replaces the working text and goes on the
                         // clipboard, which also shows it in the notice.
                         execution.workingText = m_parts.hotKeySummary;
                         execution.SaveToClipboard();
                     })));
    registry.add(row(0, "Undo", "ExecuteKey", ClipboardUse::None, doing([&execution] { execution.Undo(); })));
    // Two rows come from one loop: MakeTopWindow with onTop true and RemoveTopWindow with false.
    // Both act on whichever window has the focus when the command runs.
    for (const bool onTop : {true, false})
        registry.add(row(0, onTop ? "MakeTopWindow" : "RemoveTopWindow", "ExecuteKey", ClipboardUse::None,
                         doing([this, onTop] {
                             m_parts.front.SetTopMostWindow(m_parts.desktop.windows().foregroundWindow(),
                                                            onTop);
                         })));
    registry.add(row(kClearClipboard, "", "ExecuteCommand", ClipboardUse::None,
                     doing([this] { m_parts.desktop.clipboard().clear(); })));
    registry.add(row(kExit, "", "ExecuteCommand", ClipboardUse::None,
                     doing([this] { m_parts.notices.requestExit(); })));
}

void Dispatcher::PopMenu(qint32 key) {
    const platform::MenuHandle menu = m_parts.menus.menuOf(key);
    // A popup opened from the tray is placed at (0, 0); any other goes at the desktop's popup
    // position.
    const QPoint at = m_fromTray ? QPoint(0, 0) : m_parts.desktop.popupPosition();
    // The popup takes keyboard and pointer itself while it is open, so the hidden main window need not come
    // to the front first; afterwards the window the user worked in gets the focus back.
    m_parts.tracker.track(menu, at);
    // The tray flag lasts for one popup only, so the next hot-key menu goes to the popup position
    // again.
    m_fromTray = false;
    // Zero means no window was remembered, and the focus stays where the popup left it.
    if (m_previousForeground != 0)
        m_parts.front.ForceForeGroundWindow(m_previousForeground);
}

bool Dispatcher::isTracking() const {
    return m_parts.tracker.isTracking();
}

void Dispatcher::ExecuteKey(quint32 keyCode) {
    // The key code maps to a function name and the name to a command row, so hot keys share the
    // rows that functionRequested uses.
    ExecuteFunction(m_parts.keys.getProgramFunction(static_cast<qint32>(keyCode)));
}

void Dispatcher::ExecuteFunction(const QString& function) {
    if (const CommandRow* command = m_parts.commands.byFunction(function))
        run(*command, Trigger::HotKey);
}

void Dispatcher::ExecuteCommand(qint32 key) {
    if (const CommandRow* command = m_parts.commands.byKey(key))
        run(*command, Trigger::Menu);
}

void Dispatcher::run(const CommandRow& command, Trigger trigger) {
    ItemExecution& execution = m_parts.execution;
    const ClipboardUse use = command.clipboard;
    // ReadsFiles lets a file list through, while every other reading policy needs clipboard text.
    // A failed read ends the command before anything runs or is written.
    if (use != ClipboardUse::None && !execution.GetFromClip(use == ClipboardUse::ReadsFiles))
        return; // the read has said that the clipboard holds no text
    if (command.opens == Opens::Window)
        bringMainWindowToFront();
    CommandOutcome outcome = CommandOutcome::KeepClipboard;
    try {
        CommandCall call{execution.workingText, trigger};
        outcome = command.run(call);
    } catch (const std::exception& error) {
        logFailure({kModule, trigger == Trigger::Menu ? QStringLiteral("ExecuteCommand")
                                                      : QStringLiteral("ExecuteKey")},
                   describe(error));
        outcome =
            CommandOutcome::Done; // a command that failed half-way still has its working text written back
    }
    if (outcome == CommandOutcome::NotAvailable)
        m_parts.notices.ShowText(kNotAvailable);
    // For example, WritesBack or ReadsFiles with Done writes back, while ReadsText or None never
    // does. KeepClipboard and NotAvailable never write back, and nothing is written once exit has
    // been requested.
    const bool writesBack = use == ClipboardUse::WritesBack || use == ClipboardUse::ReadsFiles;
    if (outcome == CommandOutcome::Done && writesBack && !m_parts.notices.isExiting())
        execution.SaveToClipboard();
}

void Dispatcher::OpenInTextEditor() {
    QDir().mkpath(m_parts.documentsFolder);
    // The file is truncated on each call, so it holds only the latest working text. A failed open
    // or write is logged, and the editor is not started.
    QFile file(m_parts.documentsFolder + QStringLiteral("/mivora temp.txt"));
    // The editors of the desktop expect LF line ends, as the clipboard's readers do.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(
            platform::toSystemLineEnds(m_parts.execution.workingText + QStringLiteral("\r\n")).toUtf8()) <
            0) {
        logFailure({kModule, QStringLiteral("ExecuteKey")},
                   file.fileName() + QStringLiteral(": ") + file.errorString());
        return;
    }
    file.close();
    QString error;
    if (!m_parts.desktop.editor().open(file.fileName(), &error))
        logFailure({kModule, QStringLiteral("ExecuteKey")}, error + QStringLiteral(" DLL:"));
}

void Dispatcher::bringMainWindowToFront() {
    // The main window stays hidden while the program waits in the background; a hidden window cannot come to
    // the front, and the window that opens next takes the focus itself.
    if (const quint64 main = m_parts.notices.shownWindowId())
        m_parts.front.ForceForeGroundWindow(main);
}

void Dispatcher::showTemporaryItemsMenu() {
    if (m_parts.items.hasTemporaryEntries()) {
        PopMenu(kTemporaryItems);
        return;
    }
    // The hint names the key combination bound to the AddTemporary function.
    m_parts.notices.ShowText(QStringLiteral("There are no items to display. Press ") +
                             m_parts.keys.getKeyCombo(QStringLiteral("AddTemporary")) +
                             QStringLiteral("] to add something to the list."));
}

void Dispatcher::rememberForegroundAndShowClipboard() {
    // Remembered here so that PopMenu can hand the focus back after the popup. The clipboard's
    // text, when it holds text, is shown at once.
    m_previousForeground = m_parts.desktop.windows().foregroundWindow();
    const platform::ClipboardContent content = m_parts.desktop.clipboard().read();
    if (content.kind == platform::ClipboardContent::Kind::Text)
        m_parts.notices.ShowText(content.text);
}

void Dispatcher::hotKeyPressed(int, quint32 keyCode, quint32) {
    // A hot key arriving while a popup is open is ignored, not queued.
    if (m_parts.tracker.isTracking())
        return;
    rememberForegroundAndShowClipboard();
    ExecuteKey(keyCode);
}

void Dispatcher::functionRequested(const QString& function) {
    if (m_parts.tracker.isTracking())
        return;
    rememberForegroundAndShowClipboard();
    ExecuteFunction(function);
}

void Dispatcher::trayRightButtonPressed() {
    if (m_parts.tracker.isTracking())
        return;
    // The notices' deferred timer is stopped first. The foreground window is then remembered, and
    // m_fromTray places the popup at (0, 0).
    m_parts.notices.stopDeferredTimer();
    m_previousForeground = m_parts.desktop.windows().foregroundWindow();
    m_fromTray = true;
    m_parts.notices.ShowText(m_parts.hotKeySummary);
    PopMenu(kRoot);
}

void Dispatcher::menuSelect(platform::MenuHandle menu, qint32 id) {
    // The highlight message carries the key in 16 bits, as a signed number.
    const qint32 key = static_cast<qint16>(id);
    // An id of 65534 becomes -2 after the cast. Highlights of keys the menu does not hold are
    // ignored and leave m_lastBrowsed as it was.
    if (!m_parts.menus.holds(menu, key))
        return;
    // Kept so that menuCommand can check a chosen id against the menu the user was browsing.
    m_lastBrowsed = menu;
    if (const std::optional<QString> text = m_parts.items.preview(key))
        m_parts.notices.ShowText(*text);
}

void Dispatcher::menuRightButtonUp(platform::MenuHandle, qint32 id) {
    // The id is used as received, without the 16-bit cast that menuSelect applies, and no menu
    // check is made.
    if (m_parts.items.hasProperties(id))
        m_parts.notices.requestItemProperties(id, GetDBModeFromKey(id));
}

void Dispatcher::menuCommand(qint32 id) {
    // A choice whose id the last highlighted menu does not hold is ignored.
    if (!m_parts.menus.holds(m_lastBrowsed, id))
        return;
    m_fromTray = false;
    const DbMode mode = GetDBModeFromKey(id);
    // Built-in keys, and temporary keys up to kTemporaryLastBuiltIn, are commands. Later temporary
    // keys and database keys are items.
    if (mode == kModeBuiltIn || (mode == kModeTemporary && id <= kTemporaryLastBuiltIn)) {
        ExecuteCommand(id);
        return;
    }
    // Item failures that derive from std::exception are logged here, including a rethrown template
    // failure whose notice is already shown.
    try {
        m_parts.items.run(id);
    } catch (const std::exception& error) {
        logFailure({kModule, QStringLiteral("WindowProcExecute")}, describe(error));
    }
}

} // namespace mivora
