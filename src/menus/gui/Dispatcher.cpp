#include "menus/gui/Dispatcher.h"

#include "common/ErrorLog.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/WindowFront.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Clipboard.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"
#include "platform/gui/PopupMenuTracker.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "text/CommandKeys.h"
#include "text/SimpleCommands.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <map>

namespace mivora {

using namespace menukeys;

const QString Dispatcher::kNotAvailable = QStringLiteral("This command is not available yet.");

namespace {

const QString kModule = QStringLiteral("Execute.");

// Program functions that pop up one menu, with the key of that menu (the Text Manipulation folders are
// System-database folders).
const std::map<QString, qint32>& menuFunctions() {
    static const std::map<QString, qint32> functions = {
        {QStringLiteral("SHAREDKXMENU"), kSharedKnowledge},
        {QStringLiteral("SHAREDTEMPLATEMENU"), kSharedTemplates},
        {QStringLiteral("PERSONALKXMENU"), kPersonalKnowledge},
        {QStringLiteral("PERSONALTEMPLATEMENU"), kPersonalTemplates},
        {QStringLiteral("LASTSEARCHRESULTS"), kSearchResults},
        {QStringLiteral("TEMPORARYITEMSMENU"), kTemporaryItems},
        {QStringLiteral("TEXTMANIPULATION"), kTextManipulation},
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

// Program functions with an action of their own besides the menus.
const QStringList& actionFunctions() {
    static const QStringList names = {
        QStringLiteral("NOTEPAD"),
        QStringLiteral("VIRTUALTYPE"),
        QStringLiteral("HELP"),
        QStringLiteral("UNDO"),
        QStringLiteral("MAKETOPWINDOW"),
        QStringLiteral("REMOVETOPWINDOW"),
        QStringLiteral("ORGANIZER"),
        QStringLiteral("IMPORT"),
        QStringLiteral("ADD"),
        QStringLiteral("EXPORT"),
        QStringLiteral("SEARCH"),
        QStringLiteral("ADDTEMPORARYKX"),
        QStringLiteral("ADDTEMPORARYTEMPLATE"),
    };
    return names;
}

} // namespace

Dispatcher::Dispatcher(DispatcherParts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) {
    if (!m_parts.pointer)
        m_parts.pointer = [] { return QCursor::pos(); };
    connect(&m_parts.tracker, &platform::PopupMenuTracker::highlighted, this, &Dispatcher::menuSelect);
    connect(&m_parts.tracker, &platform::PopupMenuTracker::rightButtonUp, this,
            &Dispatcher::menuRightButtonUp);
    connect(&m_parts.tracker, &platform::PopupMenuTracker::commandChosen, this, &Dispatcher::menuCommand);
}

void Dispatcher::notAvailable() {
    m_parts.notices.ShowText(kNotAvailable);
}

void Dispatcher::PopMenu(qint32 mode, qint32 key) {
    const platform::MenuHandle menu = m_parts.menus.CreateMenuHandle(key, mode);
    const QPoint at = m_fromTray ? QPoint(0, 0) : m_parts.pointer();
    // The popup takes keyboard and pointer itself while it is open, so the hidden main window need not come
    // to the front first; afterwards the window the user worked in gets the focus back.
    m_parts.tracker.track(menu, at);
    m_fromTray = false;
    if (m_previousForeground != 0)
        m_parts.front.ForceForeGroundWindow(m_previousForeground);
}

bool Dispatcher::isMenuFunction(const QString& function) {
    return menuFunctions().count(function.toUpper()) > 0;
}

bool Dispatcher::hasAction(const QString& function) {
    const QString name = function.toUpper();
    return isMenuFunction(name) || actionFunctions().contains(name);
}

bool Dispatcher::isTracking() const {
    return m_parts.tracker.isTracking();
}

void Dispatcher::ExecuteKey(quint32 keyCode) {
    ExecuteFunction(m_parts.keys.getProgramFunction(static_cast<qint32>(keyCode)));
}

void Dispatcher::ExecuteFunction(const QString& function) {
    const auto menu = menuFunctions().find(function);
    if (menu != menuFunctions().end()) {
        PopMenu(kModeBuiltIn, menu->second);
        return;
    }
    ItemExecution& execution = m_parts.execution;
    const CommandEntryPoints& entries = m_parts.entries;
    Outcome outcome = Outcome::Ran;
    try {
        if (function == QLatin1String("NOTEPAD")) {
            execution.GetFromClip();
            OpenInTextEditor();
        } else if (function == QLatin1String("VIRTUALTYPE")) {
            QString error;
            if (execution.GetFromClip() && !m_parts.typing.type(execution.workingText, &error))
                HandleError(kModule, QStringLiteral("ExecuteKey"), 0, error + QStringLiteral(" DLL:"), 0);
        } else if (function == QLatin1String("HELP")) {
            execution.workingText = m_parts.hotKeySummary;
            execution.SaveToClipboard();
        } else if (function == QLatin1String("UNDO")) {
            execution.Undo();
        } else if (function == QLatin1String("MAKETOPWINDOW") ||
                   function == QLatin1String("REMOVETOPWINDOW")) {
            m_parts.front.SetTopMostWindow(m_parts.windows.foregroundWindow(),
                                           function == QLatin1String("MAKETOPWINDOW"));
        } else if (function == QLatin1String("ORGANIZER")) {
            if (entries.organizer.show) {
                bringMainWindowToFront();
                entries.organizer.show();
            } else {
                outcome = Outcome::NotAvailable;
            }
        } else if (function == QLatin1String("IMPORT")) {
            outcome = openOnce(entries.import, true);
        } else if (function == QLatin1String("ADD")) {
            outcome = openOnce(entries.addItem, true);
        } else if (function == QLatin1String("EXPORT")) {
            // The export itself runs at the deferred-action timer's next tick.
            m_parts.notices.requestDataExport();
        } else if (function == QLatin1String("SEARCH")) {
            outcome = entries.search ? (entries.search(), Outcome::Ran) : Outcome::NotAvailable;
        } else if (function == QLatin1String("ADDTEMPORARYKX") ||
                   function == QLatin1String("ADDTEMPORARYTEMPLATE")) {
            if (entries.addTemporary)
                entries.addTemporary(function == QLatin1String("ADDTEMPORARYKX") ? kCategoryKnowledge
                                                                                 : kCategoryTemplate);
            else
                outcome = Outcome::NotAvailable;
        }
    } catch (const std::exception& error) {
        HandleError(kModule, QStringLiteral("ExecuteKey"), 0, QString::fromUtf8(error.what()), 0);
    }
    if (outcome == Outcome::NotAvailable)
        notAvailable();
}

void Dispatcher::OpenInTextEditor() {
    QDir().mkpath(m_parts.documentsFolder);
    QFile file(m_parts.documentsFolder + QStringLiteral("/mivora temp.txt"));
    // The editors of the desktop expect LF line ends, as the clipboard's readers do.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(
            platform::toSystemLineEnds(m_parts.execution.workingText + QStringLiteral("\r\n")).toUtf8()) <
            0) {
        HandleError(kModule, QStringLiteral("ExecuteKey"), 0,
                    file.fileName() + QStringLiteral(": ") + file.errorString(), 0);
        return;
    }
    file.close();
    QString error;
    if (!m_parts.editor.open(file.fileName(), &error))
        HandleError(kModule, QStringLiteral("ExecuteKey"), 0, error + QStringLiteral(" DLL:"), 0);
}

void Dispatcher::bringMainWindowToFront() {
    // The main window stays hidden while the program waits in the background; a hidden window cannot come to
    // the front, and the window that opens next takes the focus itself.
    if (const quint64 main = m_parts.notices.shownWindowId())
        m_parts.front.ForceForeGroundWindow(main);
}

Dispatcher::Outcome Dispatcher::openOnce(const WindowEntry& window, bool showWhenOpen) {
    if (window.isOpen && window.isOpen()) {
        if (!showWhenOpen)
            return Outcome::Nothing;
        if (!window.show)
            return Outcome::NotAvailable;
        window.show();
        return Outcome::Ran;
    }
    if (!window.launch)
        return Outcome::NotAvailable;
    bringMainWindowToFront();
    window.launch();
    return Outcome::Ran;
}

void Dispatcher::showTemporaryItemsMenu() {
    if (m_parts.tables.TempCount + 1 > kTemporaryBuiltInEntries) {
        PopMenu(kModeBuiltIn, kTemporaryItems);
        return;
    }
    m_parts.notices.ShowText(QStringLiteral("There are no items to display. Press ") +
                             m_parts.keys.getKeyCombo(QStringLiteral("AddTemporary")) +
                             QStringLiteral("] to add something to the list."));
}

bool Dispatcher::NoClipboardNeeded(qint32 key) {
    // The text commands 703, 704, 708, 709 and 710 work without the clipboard's text too. The copied-files
    // commands read the clipboard (a file list passes) so that their result is written back.
    static constexpr std::array<qint32, 28> kKeys = {kNone,
                                                     kAddItem,
                                                     kSearch,
                                                     kSearchResults,
                                                     kOrganizer,
                                                     kTemporaryItems,
                                                     kNotepad,
                                                     kUserManagement,
                                                     kImportExport,
                                                     kExit,
                                                     kDataImport,
                                                     kDataExport,
                                                     kSearchMaster,
                                                     kExportTable,
                                                     kExportMatrix,
                                                     703,
                                                     704,
                                                     708,
                                                     709,
                                                     710,
                                                     kOrganizerCommand,
                                                     kClearClipboard,
                                                     kTemporaryMaster,
                                                     kTemporaryAddKnowledge,
                                                     kTemporaryAddTemplate,
                                                     kTemporaryMerge,
                                                     kTemporarySave,
                                                     kTemporaryClear};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

void Dispatcher::ExecuteCommand(qint32 key) {
    const bool usesClipboard = !NoClipboardNeeded(key);
    if (usesClipboard && !m_parts.execution.GetFromClipFor(key))
        return; // GetFromClip has said that the clipboard holds no text
    Outcome outcome = Outcome::Nothing;
    try {
        outcome = runCommand(key);
    } catch (const std::exception& error) {
        HandleError(kModule, QStringLiteral("ExecuteCommand"), 0, QString::fromUtf8(error.what()), 0);
        outcome = Outcome::Ran; // a command that failed half-way still has its working text written back
    }
    if (outcome == Outcome::NotAvailable)
        notAvailable();
    if (outcome == Outcome::Ran && usesClipboard && !m_parts.notices.isExiting())
        m_parts.execution.SaveToClipboard();
}

Dispatcher::Outcome Dispatcher::runCommand(qint32 key) {
    const CommandEntryPoints& entries = m_parts.entries;
    auto keepClipboard = [](Outcome outcome) {
        return outcome == Outcome::Ran ? Outcome::RanKeepClip : outcome;
    };
    auto call = [](const auto& entry, auto&&... arguments) {
        if (!entry)
            return Outcome::NotAvailable;
        entry(arguments...);
        return Outcome::Ran;
    };
    switch (key) {
    case kNone:
        return Outcome::Nothing;
    case kTemporaryMaster:
        PopMenu(kModeBuiltIn, kTemporaryItems);
        return Outcome::Ran;
    case kSearchResults:
        PopMenu(kModeBuiltIn, kSearchResults);
        return Outcome::Ran;
    case kTemporaryItems:
        showTemporaryItemsMenu();
        return Outcome::Ran;
    case kTemporaryAddKnowledge:
        return call(entries.addTemporary, kCategoryKnowledge);
    case kTemporaryAddTemplate:
        return call(entries.addTemporary, kCategoryTemplate);
    case kTemporaryMerge:
        return call(entries.mergeTemporary);
    case kTemporarySave:
        return call(entries.copyItems.show);
    case kTemporaryClear:
        return call(entries.clearTemporary);
    case kUserManagement:
        return call(entries.userManagement.show);
    case kDataExport:
        return call(entries.dataExport);
    case kDataImport:
        return openOnce(entries.import, false);
    case kExportTable:
    case kExportTableStructure:
    case kExportMatrix:
        return call(entries.exportSearchResults, key);
    case kSearch:
        return call(entries.search);
    case kNotepad:
        m_parts.execution.GetFromClip();
        OpenInTextEditor();
        return Outcome::Ran;
    case kClearClipboard:
        m_parts.clipboard.clear();
        return Outcome::Ran;
    case kOrganizer:
    case kOrganizerCommand:
        return call(entries.organizer.show);
    case kExit:
        m_parts.notices.requestExit();
        return Outcome::Ran;
    case kAddItem:
        return openOnce(entries.addItem, false);
    // The windows of the text commands write the clipboard themselves when their work is done. Writing the
    // unchanged text back on opening them would only show it in the notice, over the new window and with the
    // keyboard focus taken from it.
    case textkeys::kTemplateGenerator:
        return keepClipboard(call(entries.templateGenerator.show));
    case textkeys::kFindAndReplace:
        return keepClipboard(openOnce(entries.replace, false));
    case textkeys::kCompareLists:
        return keepClipboard(call(entries.columnCompare.show));
    case textkeys::kAddErrorHandling:
        return keepClipboard(call(entries.addErrorHandling.launch));
    case kSpreadsheetFirst:
    case kSpreadsheetSecond:
    case kSpreadsheetThird:
    case kSpreadsheetFifth:
        return call(entries.spreadsheetTool, key);
    default:
        break;
    }
    if (key < textkeys::kFirstCommand || key > textkeys::kLastCommand)
        return Outcome::Nothing;
    QString& text = m_parts.execution.workingText;
    if (RunSimpleCommand(key, text) != SimpleCommandOutcome::NotSimple)
        return Outcome::Ran; // a failed one keeps its text, which is written back as it was
    if (!entries.textCommand)
        return Outcome::NotAvailable;
    switch (entries.textCommand(key, text)) {
    case TextCommandOutcome::NotAvailable:
        return Outcome::NotAvailable;
    case TextCommandOutcome::DoneKeepClipboard:
        return Outcome::RanKeepClip;
    case TextCommandOutcome::Done:
        return Outcome::Ran;
    }
    return Outcome::Nothing;
}

void Dispatcher::rememberForegroundAndShowClipboard() {
    m_previousForeground = m_parts.windows.foregroundWindow();
    const platform::ClipboardContent content = m_parts.clipboard.read();
    if (content.kind == platform::ClipboardContent::Kind::Text)
        m_parts.notices.ShowText(content.text);
}

void Dispatcher::hotKeyPressed(int, quint32 keyCode, quint32) {
    if (m_parts.tracker.isTracking())
        return;
    rememberForegroundAndShowClipboard();
    ExecuteKey(keyCode);
}

void Dispatcher::functionRequested(const QString& function) {
    if (m_parts.tracker.isTracking())
        return;
    rememberForegroundAndShowClipboard();
    ExecuteFunction(function.toUpper());
}

void Dispatcher::trayRightButtonPressed() {
    if (m_parts.tracker.isTracking())
        return;
    m_parts.notices.stopDeferredTimer();
    m_previousForeground = m_parts.windows.foregroundWindow();
    m_fromTray = true;
    m_parts.notices.ShowText(m_parts.hotKeySummary);
    PopMenu(kModeBuiltIn, kRoot);
}

void Dispatcher::menuSelect(platform::MenuHandle menu, qint32 id) {
    // The highlight message carries the key in 16 bits, as a signed number.
    const qint32 key = static_cast<qint16>(id);
    if (m_parts.menus.menus().indexOf(menu, key) < 0)
        return;
    m_lastBrowsed = menu;
    m_currentMode = GetDBModeFromKey(key);
    NoticeWindow& notices = m_parts.notices;
    switch (m_currentMode) {
    case kModeBuiltIn:
        if (const QString help = m_parts.tables.helpFor(key); !help.isEmpty())
            notices.ShowText(help);
        return;
    case kModeTemporary:
        if (m_parts.entries.temporaryPreview)
            notices.ShowText(m_parts.entries.temporaryPreview(key));
        return;
    case kModeShared:
    case kModePersonal:
        break;
    default:
        return;
    }
    const qint32 index = m_parts.tables.GetIndexFromClipKey(key, m_currentMode);
    if (index < 0)
        return;
    ClipRecord& item = m_parts.tables.ClipTable[index];
    if (!item.bCached && !m_parts.database.DBGetMemoData(item)) {
        notices.ShowText(item.fullyQualifiedName.toString() + QStringLiteral("\r\n\r\n") +
                         QStringLiteral("(The text could not be read from the database.)"));
        return;
    }
    notices.ShowText(item.fullyQualifiedName.toString() + QStringLiteral("\r\n\r\n") + item.mUserText);
}

void Dispatcher::menuRightButtonUp(platform::MenuHandle, qint32 id) {
    if (!IsDBKey(id))
        return;
    const qint32 mode = GetDBModeFromKey(id);
    const qint32 index = m_parts.tables.GetIndexFromClipKey(id, mode);
    if (index < 0)
        return;
    const qint32 category = m_parts.tables.ClipTable[index].iTextOrTemplate;
    if (category == kCategoryKnowledge || category == kCategoryTemplate)
        m_parts.notices.requestItemProperties(id, mode);
}

void Dispatcher::menuCommand(qint32 id) {
    if (m_parts.menus.menus().indexOf(m_lastBrowsed, id) < 0)
        return;
    m_currentMode = GetDBModeFromKey(id);
    if (m_currentMode == kModeBuiltIn || (m_currentMode == kModeTemporary && id <= kTemporaryLastBuiltIn)) {
        m_fromTray = false;
        ExecuteCommand(id);
        return;
    }
    ItemTables& tables = m_parts.tables;
    std::vector<ClipRecord>* table = nullptr;
    qint32 index = -1;
    if (m_currentMode == kModeTemporary) {
        table = &tables.TempTable;
        for (qint32 row = 0; row <= tables.TempCount && index < 0; ++row)
            if (tables.TempTable[row].lClipKey == id)
                index = row;
    } else if (m_currentMode == kModeShared || m_currentMode == kModePersonal) {
        table = &tables.ClipTable;
        index = tables.GetIndexFromClipKey(id, m_currentMode);
    }
    if (index < 0)
        return;
    m_fromTray = false;
    try {
        m_parts.execution.ExecuteItem(index, id, (*table)[index].iTextOrTemplate, m_currentMode, *table);
    } catch (const std::exception& error) {
        HandleError(kModule, QStringLiteral("WindowProcExecute"), 0, QString::fromUtf8(error.what()), 0);
    }
}

} // namespace mivora
