#include "menus/dispatch/Dispatcher.h"

#include "menus/construction/MenuBuilder.h"
#include "menus/hotkeys/KeyRegister.h"
#include "menus/mainwindow/MainForm.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTable.h"
#include "platform/WindowActivation.h"
#include "platform/menu/PopupMenuTracker.h"

#include <QCursor>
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
    if (m_windows && m_previousForeground != 0)
        m_windows->activate(m_previousForeground);
}

void Dispatcher::ExecuteKey(quint32 keyCode) {
    const QString function = m_keys.getProgramFunction(static_cast<qint32>(keyCode));
    const auto menu = menuFunctions().find(function);
    if (menu != menuFunctions().end())
        PopMenu(0, menu->second);
}

void Dispatcher::hotKeyPressed(int, quint32 keyCode, quint32) {
    emit hotKeyReceived(keyCode);
    if (m_tracker.isTracking())
        return;
    if (m_windows)
        m_previousForeground = m_windows->foregroundWindow();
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
    if (m_currentMode != 1 && m_currentMode != 2)
        return;
    const qint32 index = m_tables->GetIndexFromClipKey(key, m_currentMode);
    if (index < 0)
        return;
    ClipRecord& item = m_tables->ClipTable[index];
    if (!item.bCached && m_database)
        m_database->DBGetMemoData(item);
    m_main->ShowText(item.fullyQualifiedName + QStringLiteral("\r\n\r\n") + item.mUserText);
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
    m_fromTray = false;
    if (m_currentMode == 0 || (m_currentMode == 3 && id <= 908)) {
        emit commandReceived(id);
        return;
    }
    if ((m_currentMode == 1 || m_currentMode == 2) && m_tables) {
        const qint32 index = m_tables->GetIndexFromClipKey(id, m_currentMode);
        if (index >= 0)
            emit itemChosen(index, m_currentMode);
    }
}

} // namespace mivora
