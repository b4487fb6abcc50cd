/*
 * Builds the program's popup menus from item rows and keeps a table of the popups it has made.
 * Each popup is keyed by the key of the row that opens it plus a database mode, which counts only
 * for database keys; it is found through m_index into MenuHandleTable, with a one-entry cache in
 * front, and CreateMenuHandle makes one on first request. AddUpdateToMenu turns one row into an
 * entry in its parent's popup, and a folder row also gets a popup of its own.
 * LoadAllMenuDataAndCreate runs the whole start-up build from the fixed rows here and the
 * databases; itemAdded, itemUpdated and detachEntry keep the menus in step afterwards.
 */
#include "menus/construction/MenuBuilder.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "common/Version.h"

#include <algorithm>

namespace mivora {

using platform::EntryBreak;
using platform::MenuEntry;
using platform::MenuHandle;

namespace {

// One fixed entry of the main menu: level -1 is the title, level 0 the top entries under parent
// -1, and level 1 entries hang under the root row whose key is their parent.
struct RootRow {
    qint32 key;
    qint32 style;
    qint16 level;
    qint32 parent;
    const char* caption;  ///< nullptr for the caption-less breaks
    const char* function; ///< hot-key function whose combination and ")" follow the caption
    qint32 category;
    DbMode mode;
};

// Row 0, the title, takes the version text instead of a caption.
constexpr RootRow kRootRows[] = {
    {-1, 4, -1, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {1, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {2, 3, 0, -1, "Shared Knowledge Base (", "SHAREDKXMENU", 15, kModeShared},
    {3, 3, 0, -1, "Shared Templates (", "SHAREDTEMPLATEMENU", 16, kModeShared},
    {4, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {5, 3, 0, -1, "Personal Knowledge Base (", "PERSONALKXMENU", 15, kModePersonal},
    {6, 3, 0, -1, "Personal Templates  (", "PERSONALTEMPLATEMENU", 16, kModePersonal},
    {7, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {8, 0, 0, -1, "Add New... (", "ADD", 20, kModeBuiltIn},
    {9, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {10, 0, 0, -1, "Find... (", "SEARCH", 20, kModeBuiltIn},
    {11, 3, 0, -1, "Last Search Results (", "LASTSEARCHRESULTS", 20, kModeBuiltIn},
    {12, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {13, 0, 0, -1, "Organizer... (", "ORGANIZER", 20, kModeBuiltIn},
    {14, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {15, 3, 0, -1, "Temporary Storage... (", "TEMPORARYITEMSMENU", 20, kModeBuiltIn},
    {16, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {17, 0, 0, -1, "Copy To Notepad (", "NOTEPAD", 20, kModeBuiltIn},
    {18, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {21, 0, 0, -1, "Change Password... ", nullptr, 20, kModeBuiltIn},
    {51, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {22, 3, 0, -1, "Data Import/Export", nullptr, 20, kModeBuiltIn},
    {23, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {24, 3, 0, -1, "Text Manipulation (", "TEXTMANIPULATION", 20, kModeBuiltIn},
    {25, 1, 0, -1, nullptr, nullptr, 20, kModeBuiltIn},
    {27, 0, 0, -1, "Exit", nullptr, 20, kModeBuiltIn},
    {28, 4, 1, 2, "Shared KX", nullptr, 15, kModeBuiltIn},
    {29, 1, 1, 2, nullptr, nullptr, 15, kModeBuiltIn},
    {30, 4, 1, 3, "Shared Templates", nullptr, 16, kModeBuiltIn},
    {31, 1, 1, 3, nullptr, nullptr, 16, kModeBuiltIn},
    {32, 0, 1, 22, "Import (", "IMPORT", 20, kModeBuiltIn},
    {33, 0, 1, 22, "Export (", "EXPORT", 20, kModeBuiltIn},
    {34, 4, 1, 5, "Personal KX", nullptr, 15, kModeBuiltIn},
    {35, 1, 1, 5, nullptr, nullptr, 15, kModeBuiltIn},
    {49, 4, 1, 6, "Personal Template", nullptr, 16, kModeBuiltIn},
    {50, 1, 1, 6, nullptr, nullptr, 16, kModeBuiltIn},
    {40, 4, 1, 24, "Text Manipulation (", "TEXTMANIPULATION", 18, kModeBuiltIn},
    {41, 1, 1, 24, nullptr, nullptr, 18, kModeBuiltIn},
};

// The keys of the "Last Search Results" and "Temporary Storage" rows in kRootRows: the search and
// temporary rows are hung under those entries.
constexpr qint32 kSearchRoot = 11;
constexpr qint32 kTemporaryRoot = 15;

// Fills a row for an entry defined in code rather than read from a database.
ClipRecord builtIn(qint32 key, qint32 style, qint16 level, qint32 parent, const QString& caption,
                   qint32 category, DbMode mode, qint32 menuKind) {
    ClipRecord r;
    r.bCached = true;
    r.lClipKey = key;
    r.lParentKey = parent;
    r.bMenuStyle = style;
    r.sMenuText = caption;
    r.iLevel = level;
    r.iTextOrTemplate = category;
    r.bRootItem = true;
    r.bUserMenuItems = true;
    r.DBMode = mode;
    r.iversion = 1;
    r.iMenuKind = menuKind;
    return r;
}

} // namespace

MenuBuilder::MenuBuilder(Session& session, ItemTables& tables, ItemDatabase& database,
                         platform::MenuStore& menus, const HotKeyLookup* hotKeys, qint32 capacity)
    : m_session(session), m_tables(tables), m_database(database), m_menus(menus), m_hotKeys(hotKeys) {
    // The capacity's worth of rows is reserved, not written: written up front it would be 750 KB of a
    // resident program's memory (at the default) whatever its folders are. Reserved, the rows never move
    // while popups are made below the capacity, so a row held while another popup is made stays valid.
    MenuHandleCapacity = std::max<qint32>(capacity, 1);
    // One more than the capacity because row 0 is never used.
    MenuHandleTable.reserve(static_cast<std::size_t>(MenuHandleCapacity) + 1);
    // Row 0 stays blank; records are numbered from 1, so MenuHandleCount is also the index of the
    // last row.
    MenuHandleTable.resize(1);
}

QString MenuBuilder::combo(const char* function) const {
    return m_hotKeys ? m_hotKeys->getKeyCombo(QString::fromLatin1(function)) : QString();
}

void MenuBuilder::clearCache() {
    // With the handle at -1 the fast path of CreateMenuHandle cannot match, so the next lookup
    // goes through m_index.
    m_cache = {-1, -1, kModeBuiltIn};
}

MenuHandle MenuBuilder::CreateMenuHandle(qint32 parentKey, DbMode mode) {
    // Keys that are not database keys are looked up under the built-in mode whatever the caller
    // passes, so such a popup is made only once.
    if (!IsDBKey(parentKey))
        mode = kModeBuiltIn;
    // The fast path for repeated requests with the same parent, as when the children of one folder
    // are added one after another.
    if (m_cache.ParentKey == parentKey && m_cache.dbmode == mode && m_cache.MnuHandle != -1)
        return m_cache.MnuHandle;
    const auto found = m_index.find(cacheKey(parentKey, mode));
    if (found != m_index.end()) {
        m_cache = MenuHandleTable[found->second];
        return m_cache.MnuHandle;
    }
    // The capacity is only a count raised in steps of 50; the table itself grows on the next line.
    if (MenuHandleCount + 1 > MenuHandleCapacity)
        MenuHandleCapacity += 50;
    // Grows by one row when the next one is missing: with 10 records and 11 rows it becomes 12
    // rows, so row 11 exists.
    if (MenuHandleCount + 1 >= static_cast<qint32>(MenuHandleTable.size()))
        MenuHandleTable.resize(static_cast<std::size_t>(MenuHandleCount) + 2);
    ++MenuHandleCount;
    // A reference into the table, filled in place; the cache gets a copy of it.
    MenuHandleRecord& record = MenuHandleTable[MenuHandleCount];
    record.ParentKey = parentKey;
    record.MnuHandle = m_menus.create();
    record.dbmode = mode;
    m_index[cacheKey(parentKey, mode)] = MenuHandleCount;
    m_cache = record;
    return record.MnuHandle;
}

QString MenuBuilder::captionFor(const ClipRecord& record) {
    if (record.iMenuKind == kCategorySearch) {
        if (record.iTextOrTemplate == kCategoryKnowledge || record.iTextOrTemplate == kCategoryTemplate) {
            const QString path = record.fullyQualifiedName.toString();
            // Search results show the last two parts of the path: "A>B>C" gives "B>C", while "A>B"
            // and ">B", having no second ">" before the last, show in full.
            const qsizetype last = path.lastIndexOf(QLatin1Char('>'));
            const qsizetype secondLast = last > 0 ? path.lastIndexOf(QLatin1Char('>'), last - 1) : -1;
            const QString tail = secondLast < 0 ? path : path.mid(secondLast + 1);
            return record.iTextOrTemplate == kCategoryTemplate ? QStringLiteral("[T] ") + tail : tail;
        }
        if (record.iTextOrTemplate == kCategorySearch)
            return record.sMenuText.trimmed();
        // A search-kind row of any other category shows no caption.
        return {};
    }
    // Temporary rows show which category they hold: "KX>" for knowledge, "T >" for templates, the
    // rest their text as it is.
    if (record.iMenuKind == kMenuKindTemporary) {
        if (record.iTextOrTemplate == kCategoryKnowledge)
            return QStringLiteral("KX>") + record.sMenuText;
        if (record.iTextOrTemplate == kCategoryTemplate)
            return QStringLiteral("T >") + record.sMenuText;
    }
    return record.sMenuText;
}

MenuEntry MenuBuilder::entryFor(const ClipRecord& record) {
    MenuEntry entry;
    entry.id = record.lClipKey;
    // Id and data are both the row's key, which is how entries are found, changed and removed
    // again.
    entry.data = record.lClipKey;
    switch (record.bMenuStyle) {
    case kStyleText:
    case kStyleFolder:
        entry.text = captionFor(record);
        break;
    case kStyleBarBreak:
        // A column start without caption: nothing to choose.
        entry.breakKind = EntryBreak::Column;
        entry.enabled = false;
        break;
    case kStyleColumnBreak:
        entry.breakKind = EntryBreak::BarColumn;
        entry.text = captionFor(record);
        break;
    case kStyleDisabled:
        entry.text = captionFor(record);
        entry.enabled = false;
        break;
    // Other styles give an entry with only its id and data.
    default:
        break;
    }
    return entry;
}

void MenuBuilder::AddUpdateToMenu(qint32 row, bool update, MenuHandle menu, std::vector<ClipRecord>& table) {
    try {
        ClipRecord& record = table[row];
        // The parent's popup is made if it is missing, in an update as in an insertion; menu names
        // the popup only for an update.
        const MenuHandle parent = CreateMenuHandle(record.lParentKey, record.DBMode);
        MenuEntry entry = entryFor(record);
        if (record.bMenuStyle == kStyleFolder) {
            // A folder's popup is keyed by its own key, so a folder added again gets back the same
            // popup with its entries.
            entry.submenu = CreateMenuHandle(record.lClipKey, record.DBMode);
            record.hMenuOwn = entry.submenu;
        }
        if (update)
            m_menus.modify(menu, record.lClipKey, entry);
        else
            m_menus.insertBefore(parent, record.lClipKey, entry);
    } catch (const std::exception& error) {
        // A failing menu call leaves the entry out; the item itself is unaffected.
        logFailure(LogSite{QStringLiteral("MivoraCommon."), "AddUpdateToMenu"}, error);
    }
}

bool MenuBuilder::BuildTemporaryMenus(qint32 first, qint32 last, std::vector<ClipRecord>& table) {
    try {
        // Rows are added level by level from -1 upward, each level's before the next's. Levels up
        // to 9 are always scanned; past 9 the first empty level stops it, so rows at levels 10 to
        // 12 are added and a gap at level 10 leaves any deeper rows out.
        for (qint16 level = -1;; ++level) {
            bool any = false;
            for (qint32 i = first; i <= last; ++i)
                if (table[i].iLevel == level) {
                    AddUpdateToMenu(i, false, 0, table);
                    any = true;
                }
            if (!any && level > 9)
                break;
        }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("MivoraCommon."), "BuildTemporaryMenus"}, describe(error));
        return false;
    }
}

void MenuBuilder::dropMenuHandle(qint32 parentKey, DbMode mode) {
    if (!IsDBKey(parentKey))
        mode = kModeBuiltIn;
    const auto found = m_index.find(cacheKey(parentKey, mode));
    if (found == m_index.end())
        return;
    // The last record is moved into the freed row and its index updated, keeping rows 1 to
    // MenuHandleCount filled: dropping row 3 of 5 moves row 5 to row 3 and leaves 4 records.
    const qint32 row = found->second;
    m_index.erase(found);
    // The cache holds a copy, so one naming the dropped popup is cleared to keep it from being
    // handed out again.
    if (m_cache.ParentKey == parentKey && m_cache.dbmode == mode)
        clearCache();
    if (row != MenuHandleCount) {
        MenuHandleTable[row] = MenuHandleTable[MenuHandleCount];
        m_index[cacheKey(MenuHandleTable[row].ParentKey, MenuHandleTable[row].dbmode)] = row;
    }
    MenuHandleTable[MenuHandleCount] = {};
    --MenuHandleCount;
}

void MenuBuilder::DestroyMenuHandle(qint32 parentKey, DbMode& mode) {
    const DbMode effectiveMode = IsDBKey(parentKey) ? mode : kModeBuiltIn;
    const auto found = m_index.find(cacheKey(parentKey, effectiveMode));
    if (found == m_index.end())
        return;
    // Read before the drop, which may overwrite this row with the last record.
    const MenuHandle handle = MenuHandleTable[found->second].MnuHandle;
    // An entry that opened this popup may already have taken it away; then only the row is left to drop.
    if (m_menus.isMenu(handle) && !m_menus.destroy(handle))
        logFailure(LogSite{QStringLiteral("MivoraCommon."), "DestroyMenuHandle"},
                   QStringLiteral("%1 %2 DLL:").arg(handle).arg(parentKey));
    // The lookup cache is left alone on purpose: callers that rebuild a popup clear it themselves.
    const MenuHandleRecord cache = m_cache;
    dropMenuHandle(parentKey, effectiveMode);
    // Restored only when it named another popup; one holding the destroyed handle stays cleared.
    if (cache.MnuHandle != handle)
        m_cache = cache;
}

void MenuBuilder::DeleteFromMenu(DbMode mode, qint32 key, qint32 parentKey) {
    // The parent's popup is made first if it does not exist yet.
    m_menus.remove(CreateMenuHandle(parentKey, mode), key);
}

void MenuBuilder::LoadRootMenuFromArray() {
    // The clip table is emptied and refilled in the array's order, which puts the Shared Knowledge
    // Base and Shared Templates rows at indices 2 and 3 for disableSharedRoots.
    m_tables.resetClipTable();
    for (const RootRow& r : kRootRows) {
        QString caption;
        if (r.key == -1)
            caption = VersionText() + QStringLiteral("  ");
        else if (r.caption)
            caption = QString::fromLatin1(r.caption) +
                      (r.function ? combo(r.function) + QStringLiteral(")") : QString());
        const qint32 index = m_tables.IncrementClipIndex();
        // A negative index means the table is full; the rest of the rows are left out.
        if (index < 0)
            break;
        m_tables.clip(index) =
            builtIn(r.key, r.style, r.level, r.parent, caption, r.category, r.mode, kCategoryMainMenu);
        if (r.key == -1)
            m_tables.clip(index).bUserMenuItems = false;
    }
    // The rows were all replaced, so a cached popup lookup may no longer fit them.
    clearCache();
}

void MenuBuilder::LoadTemporaryMenusFromArray() {
    // The temporary rows start over as blank rows; TempCount -1 means none, and the pre-increment
    // below puts the first at row 0.
    m_tables.tempRows().assign(ItemTables::kTempCapacity + 1, ClipRecord{});
    m_tables.TempCount = -1;
    const struct {
        qint32 key, style;
        qint16 level;
        QString caption;
    } rows[] = {
        {900, 4, -1,
         QStringLiteral("Temporary Storage [") + combo("TemporaryItemsMenu") + QStringLiteral("] ")},
        {902, 1, 0, QStringLiteral("-")},
        {903, 0, 0, QStringLiteral("Add KX    [") + combo("ADDTEMPORARYKX") + QStringLiteral("] ")},
        {904, 0, 0, QStringLiteral("Add Template [") + combo("ADDTEMPORARYTEMPLATE") + QStringLiteral("] ")},
        {905, 0, 0, QStringLiteral("Merge All")},
        {906, 0, 0, QStringLiteral("Copy to Knowledge Base...")},
        {907, 0, 0, QStringLiteral("Clear All")},
        {908, 1, 0, QStringLiteral("-")},
    };
    for (const auto& r : rows) {
        ClipRecord record = builtIn(r.key, r.style, r.level, kTemporaryRoot, r.caption, kCategoryMainMenu,
                                    kModeBuiltIn, kMenuKindTemporary);
        // Every row but the header 900 is a user menu item; all of them, header included, go into
        // the popup of kTemporaryRoot.
        record.bUserMenuItems = r.key != 900;
        m_tables.temp(++m_tables.TempCount) = std::move(record);
    }
}

void MenuBuilder::LoadSearchMenuFromArray() {
    // As with the temporary rows: blank rows up to SearchCapacity, SearchCount -1, first row at 0.
    m_tables.searchRows().assign(m_tables.SearchCapacity + 1, ClipRecord{});
    m_tables.SearchCount = -1;
    const struct {
        qint32 key, style;
        const char* caption;
    } rows[] = {
        {100, 4, "Search     (Ctrl+F3)"}, {101, 1, "-"},
        {102, 0, "Export to Table"},      {103, 0, "Export to Table (structured)"},
        {104, 0, "Export to Matrix"},     {105, 1, ""},
    };
    for (const auto& r : rows) {
        ClipRecord record = builtIn(r.key, r.style, 0, kSearchRoot, QString::fromLatin1(r.caption),
                                    kCategorySearch, kModeBuiltIn, kCategorySearch);
        m_tables.search(++m_tables.SearchCount) = std::move(record);
    }
}

bool MenuBuilder::LoadAllMenuDataAndCreate() {
    try {
        // The root rows come first because loading them empties the clip table; the text
        // manipulation rows read next are added after them.
        LoadRootMenuFromArray();
        const bool systemLoaded = m_database.LoadTextManipulationMenuFromDB();
        BuildTemporaryMenus(0, m_tables.ClipCount, m_tables.clipRows());
        CreateMenuHandle(kSearchRoot, kModeBuiltIn);
        LoadSearchMenuFromArray();
        for (qint32 i = 0; i <= m_tables.SearchCount; ++i)
            AddUpdateToMenu(i, false, 0, m_tables.searchRows());
        LoadTemporaryMenusFromArray();
        BuildTemporaryMenus(0, m_tables.TempCount, m_tables.tempRows());
        // The rows up to here are built in; database items land after the boundary, and only those
        // are built at the end, so no entry is added twice.
        m_tables.SystemItemBoundary = m_tables.ClipCount;
        // The Shared database is loaded only when shared use survived the options' connection
        // check.
        if (m_session.options.bSharedUse)
            m_database.loadSharedAtStartUp();
        const bool personalLoaded =
            m_database.DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
        BuildTemporaryMenus(m_tables.SystemItemBoundary + 1, m_tables.ClipCount, m_tables.clipRows());
        // A database that could not be read is a failure like one that could not be opened.
        return systemLoaded && personalLoaded && m_database.isReadable(kModeShared);
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("MivoraCommon."), "LoadAllMenuDataAndCreate"}, describe(error));
        return false;
    }
}

void MenuBuilder::disableSharedRoots() {
    // Indices 2 and 3 hold the Shared root folders; a table shorter than that has nothing to
    // disable.
    for (qint32 row : {2, 3}) {
        if (row > m_tables.ClipCount)
            return;
        m_tables.clip(row).bMenuStyle = kStyleDisabled;
        // The entry is changed in place in the popup of key -1, which holds the root rows.
        AddUpdateToMenu(row, true, CreateMenuHandle(-1, kModeBuiltIn), m_tables.clipRows());
    }
}

void MenuBuilder::itemAdded(qint32 row) {
    const ClipRecord& record = m_tables.clip(row);
    CreateMenuHandle(record.lParentKey, record.DBMode);
    AddUpdateToMenu(row, false, 0, m_tables.clipRows());
}

void MenuBuilder::itemUpdated(qint32 row) {
    const ClipRecord& record = m_tables.clip(row);
    const MenuHandle parent = CreateMenuHandle(record.lParentKey, record.DBMode);
    // An item that moved to another folder (a teammate's move read by the refresh, say) still has its entry
    // in the folder it left.
    if (m_menus.indexOf(parent, record.lClipKey) < 0) {
        detachEntry(record.lClipKey, record.DBMode);
        AddUpdateToMenu(row, false, 0, m_tables.clipRows());
        return;
    }
    AddUpdateToMenu(row, true, parent, m_tables.clipRows());
}

bool MenuBuilder::detachEntry(qint32 key, DbMode mode) {
    // Only the popups of the item's own database: the search results may list the same key.
    auto ofDatabase = [mode](const MenuHandleRecord& popup) {
        // A popup counts when its mode is the item's, or when it opens a kRootRows folder row of
        // that database.
        if (popup.dbmode == mode)
            return true;
        const auto root = std::find_if(std::begin(kRootRows), std::end(kRootRows),
                                       [&](const RootRow& r) { return r.key == popup.ParentKey; });
        return root != std::end(kRootRows) && root->style == kStyleFolder && root->mode == mode;
    };
    // Rows 1 to MenuHandleCount are the records in use; the search stops at the first popup
    // holding the key.
    for (qint32 row = 1; row <= MenuHandleCount; ++row) {
        const MenuHandleRecord& popup = MenuHandleTable[row];
        if (!ofDatabase(popup))
            continue;
        const int at = m_menus.indexOf(popup.MnuHandle, key);
        if (at < 0)
            continue;
        // A folder keeps its popup, which its entry takes along to the new place.
        MenuEntry entry = m_menus.entries(popup.MnuHandle)[at];
        if (entry.submenu != 0) {
            entry.submenu = 0;
            m_menus.modify(popup.MnuHandle, key, entry);
        }
        m_menus.remove(popup.MnuHandle, key);
        return true;
    }
    return false;
}

} // namespace mivora

namespace mivora {

platform::MenuHandle MenuBuilder::menuOf(qint32 key) {
    // Looked up under the built-in mode and made if missing.
    return CreateMenuHandle(key, kModeBuiltIn);
}

bool MenuBuilder::holds(platform::MenuHandle menu, qint32 key) const {
    // An entry counts as held only when it is directly in that popup, not in one below it.
    return m_menus.indexOf(menu, key) >= 0;
}

} // namespace mivora
