#include "menus/gui/Dispatcher.h"

#include "common/ErrorLog.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Clipboard.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/x11/KeyTyping.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "text/SimpleCommands.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <map>

namespace mivora {
namespace {

// Program functions that pop up one menu, with the key of that menu.
const std::map<QString, qint32>& menuFunctions() {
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
    connect(&m_tracker, &platform::PopupMenuTracker::highlighted, this, &Dispatcher::menuSelect);
    connect(&m_tracker, &platform::PopupMenuTracker::rightButtonUp, this, &Dispatcher::menuRightButtonUp);
    connect(&m_tracker, &platform::PopupMenuTracker::commandChosen, this, &Dispatcher::menuCommand);
}

void Dispatcher::PopMenu(qint32 mode, qint32 key) {
    const platform::MenuHandle menu = m_menus.CreateMenuHandle(key, mode);
    const QPoint at = m_fromTray ? QPoint(0, 0) : m_pointer();
    // The popup takes keyboard and pointer itself while it is open, so the hidden main window need not come
    // to the front first; afterwards the window the user worked in gets the focus back.
    m_tracker.track(menu, at);
    m_fromTray = false;
    if (m_previousForeground == 0)
        return;
    if (m_front)
        m_front->ForceForeGroundWindow(m_previousForeground);
    else if (m_windows)
        m_windows->activate(m_previousForeground);
}

void Dispatcher::ExecuteKey(quint32 keyCode) {
    const QString function = m_keys.getProgramFunction(static_cast<qint32>(keyCode));
    const auto menu = menuFunctions().find(function);
    if (menu != menuFunctions().end()) {
        PopMenu(0, menu->second);
        return;
    }
    try {
        if (function == QLatin1String("NOTEPAD")) {
            if (m_execution) {
                m_execution->GetFromClip();
                OpenInTextEditor();
            }
        } else if (function == QLatin1String("VIRTUALTYPE")) {
            if (m_execution && m_typing && m_execution->GetFromClip())
                m_typing->type(m_execution->workingText);
        } else if (function == QLatin1String("HELP")) {
            if (m_execution && m_hotKeySummary) {
                m_execution->workingText = m_hotKeySummary();
                m_execution->SaveToClipboard();
            }
        } else if (function == QLatin1String("UNDO")) {
            if (m_execution) {
                m_execution->workingText = m_execution->undoCopy;
                m_execution->SaveToClipboard();
            }
        } else if (function == QLatin1String("MAKETOPWINDOW") ||
                   function == QLatin1String("REMOVETOPWINDOW")) {
            if (m_front && m_windows)
                m_front->SetTopMostWindow(m_windows->foregroundWindow(),
                                          function == QLatin1String("MAKETOPWINDOW"));
        } else if (function == QLatin1String("ORGANIZER")) {
            bringMainWindowToFront();
            if (m_entries.organizer.show)
                m_entries.organizer.show();
        } else if (function == QLatin1String("IMPORT")) {
            openOnce(m_entries.import, true);
        } else if (function == QLatin1String("ADD")) {
            openOnce(m_entries.addItem, true);
        } else if (function == QLatin1String("EXPORT")) {
            if (m_main)
                m_main->requestDataExport();
        } else if (function == QLatin1String("SEARCH")) {
            if (m_entries.search)
                m_entries.search();
        } else if (function == QLatin1String("ADDTEMPORARYKX") ||
                   function == QLatin1String("ADDTEMPORARYTEMPLATE")) {
            if (m_entries.addTemporary)
                m_entries.addTemporary(function == QLatin1String("ADDTEMPORARYKX") ? kCategoryKnowledge
                                                                                   : kCategoryTemplate);
        }
    } catch (const std::exception& error) {
        HandleError(QStringLiteral("Execute."), QStringLiteral("ExecuteKey"), 0,
                    QString::fromUtf8(error.what()), 0);
    }
}

void Dispatcher::OpenInTextEditor() {
    if (!m_execution || !m_editor)
        return;
    QDir().mkpath(m_documentsFolder);
    QFile file(m_documentsFolder + QStringLiteral("/mivora temp.txt"));
    // The editors of the desktop expect LF line ends, as the clipboard's readers do.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(platform::toSystemLineEnds(m_execution->workingText + QStringLiteral("\r\n")).toUtf8()) <
            0) {
        HandleError(QStringLiteral("Execute."), QStringLiteral("ExecuteKey"), 0,
                    file.fileName() + QStringLiteral(": ") + file.errorString(), 0);
        return;
    }
    file.close();
    QString error;
    if (!m_editor->open(file.fileName(), &error))
        HandleError(QStringLiteral("Execute."), QStringLiteral("ExecuteKey"), 0,
                    error + QStringLiteral(" DLL:"), 0);
}

void Dispatcher::bringMainWindowToFront() {
    // The main window stays hidden while the program waits in the background; a hidden window cannot come to
    // the front, and the window that opens next takes the focus itself.
    if (m_front && m_main && m_mainWindowId != 0 && m_main->isVisible())
        m_front->ForceForeGroundWindow(m_mainWindowId);
}

bool Dispatcher::openOnce(const WindowEntry& window, bool showWhenOpen) {
    if (window.isOpen && window.isOpen()) {
        if (!showWhenOpen || !window.show)
            return false;
        window.show();
        return true;
    }
    if (!window.launch)
        return false;
    bringMainWindowToFront();
    window.launch();
    return true;
}

void Dispatcher::showText(const QString& text) {
    if (m_main)
        m_main->ShowText(text);
}

void Dispatcher::showTemporaryItemsMenu() {
    constexpr qint32 kBuiltInEntries = 8;
    if (m_tables && m_tables->TempCount + 1 > kBuiltInEntries) {
        PopMenu(0, 15);
        return;
    }
    showText(QStringLiteral("There are no items to display. Press ") +
             m_keys.getKeyCombo(QStringLiteral("AddTemporary")) +
             QStringLiteral("] to add something to the list."));
}

bool Dispatcher::NoClipboardNeeded(qint32 key) {
    static constexpr std::array<qint32, 30> kKeys = {0,   8,   10,  11,  13,  15,  17,  21,  22,  27,
                                                     32,  33,  100, 102, 104, 653, 654, 703, 704, 708,
                                                     709, 710, 714, 715, 900, 903, 904, 905, 906, 907};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

void Dispatcher::ExecuteCommand(qint32 key) {
    const bool usesClipboard = !NoClipboardNeeded(key);
    if (usesClipboard && (!m_execution || !m_execution->GetFromClip()))
        return; // GetFromClip has said that the clipboard holds no text
    bool writeBack = usesClipboard;
    bool ran = false;
    try {
        ran = runCommand(key, writeBack);
    } catch (const std::exception& error) {
        HandleError(QStringLiteral("Execute."), QStringLiteral("ExecuteCommand"), 0,
                    QString::fromUtf8(error.what()), 0);
        ran = true; // a command that failed half-way still has its working text written back
    }
    if (ran && writeBack && m_execution && !(m_main && m_main->isExiting()))
        m_execution->SaveToClipboard();
}

bool Dispatcher::runCommand(qint32 key, bool& writeBack) {
    auto call = [](const auto& entry, auto&&... arguments) {
        if (!entry)
            return false;
        entry(arguments...);
        return true;
    };
    switch (key) {
    case 900:
    case 11:
        PopMenu(0, key == 900 ? 15 : 11);
        return true;
    case 15:
        showTemporaryItemsMenu();
        return true;
    case 903:
    case 904:
        return call(m_entries.addTemporary, key == 903 ? kCategoryKnowledge : kCategoryTemplate);
    case 905:
        return call(m_entries.mergeTemporary);
    case 906:
        return call(m_entries.copyItems.show);
    case 907:
        return call(m_entries.clearTemporary);
    case 21:
        return call(m_entries.userManagement.show);
    case 33:
        return call(m_entries.dataExport);
    case 32:
        return openOnce(m_entries.import, false);
    case 102:
    case 103:
    case 104:
        return call(m_entries.exportSearchResults, key);
    case 10:
        return call(m_entries.search);
    case 17:
        if (!m_execution)
            return false;
        m_execution->GetFromClip();
        OpenInTextEditor();
        return true;
    case 715:
        if (m_clipboard)
            m_clipboard->clear();
        return true;
    case 13:
    case 714:
        return call(m_entries.organizer.show);
    case 27:
        if (m_main)
            m_main->requestExit();
        return true;
    case 8:
        return openOnce(m_entries.addItem, false);
    case 806:
        return call(m_entries.templateGenerator.show);
    case 807:
        return openOnce(m_entries.replace, false);
    case 643:
        return call(m_entries.columnCompare.show);
    case 801:
    case 802:
    case 803:
    case 805:
        return call(m_entries.spreadsheetTool, key);
    default:
        break;
    }
    if (key < 581 || key > 807 || !m_execution)
        return false;
    if (const auto result = RunSimpleCommand(key, m_execution->workingText)) {
        m_execution->workingText = *result;
        return true;
    }
    if (!m_entries.textCommand)
        return false;
    switch (m_entries.textCommand(key, m_execution->workingText)) {
    case TextCommandOutcome::NotAvailable:
        return false;
    case TextCommandOutcome::DoneKeepClipboard:
        writeBack = false;
        return true;
    case TextCommandOutcome::Done:
        return true;
    }
    return false;
}

void Dispatcher::hotKeyPressed(int, quint32 keyCode, quint32) {
    if (m_tracker.isTracking())
        return;
    if (m_windows)
        m_previousForeground = m_windows->foregroundWindow();
    if (m_clipboard && m_main) {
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
    m_fromTray = true;
    if (m_main && m_hotKeySummary)
        m_main->ShowText(m_hotKeySummary());
    PopMenu(0, -1);
}

void Dispatcher::menuSelect(platform::MenuHandle menu, qint32 id) {
    const qint32 key = static_cast<qint16>(id);
    if (m_menus.menus().indexOf(menu, key) < 0)
        return;
    m_lastBrowsed = menu;
    m_currentMode = GetDBModeFromKey(key);
    if (!m_main || !m_tables)
        return;
    if (m_currentMode == 0) {
        const QString help = m_tables->helpFor(key);
        if (!help.isEmpty())
            m_main->ShowText(help);
        return;
    }
    if (m_currentMode == 3) {
        if (m_entries.temporaryPreview)
            m_main->ShowText(m_entries.temporaryPreview(key));
        return;
    }
    if (m_currentMode != 1 && m_currentMode != 2)
        return;
    const qint32 index = m_tables->GetIndexFromClipKey(key, m_currentMode);
    if (index < 0)
        return;
    ClipRecord& item = m_tables->ClipTable[index];
    if (!item.bCached && m_database)
        m_database->DBGetMemoData(item);
    m_main->ShowText(item.fullyQualifiedName.toString() + QStringLiteral("\r\n\r\n") + item.mUserText);
}

void Dispatcher::menuRightButtonUp(platform::MenuHandle, qint32 id) {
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
    if (m_currentMode == 0 || (m_currentMode == 3 && id <= 908)) {
        m_fromTray = false;
        ExecuteCommand(id);
        return;
    }
    if (!m_tables)
        return;
    std::vector<ClipRecord>* table = nullptr;
    qint32 index = -1;
    if (m_currentMode == 3) {
        table = &m_tables->TempTable;
        for (qint32 row = 0; row <= m_tables->TempCount && index < 0; ++row)
            if (m_tables->TempTable[row].lClipKey == id)
                index = row;
    } else if (m_currentMode == 1 || m_currentMode == 2) {
        table = &m_tables->ClipTable;
        index = m_tables->GetIndexFromClipKey(id, m_currentMode);
    }
    if (index < 0)
        return;
    m_fromTray = false;
    if (!m_execution)
        return;
    try {
        m_execution->ExecuteItem(index, id, (*table)[index].iTextOrTemplate, m_currentMode, *table);
    } catch (const std::exception& error) {
        HandleError(QStringLiteral("Execute."), QStringLiteral("WindowProcExecute"), 0,
                    QString::fromUtf8(error.what()), 0);
    }
}

} // namespace mivora
