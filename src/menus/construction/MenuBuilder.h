#pragma once

#include "common/DbMode.h"
#include "menus/construction/MenuSource.h"
#include "platform/MenuStore.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <unordered_map>
#include <vector>

namespace mivora {

struct Session;

/// One popup of the program: the folder or root entry it opens from, and the popup.
struct MenuHandleRecord {
    qint32 ParentKey = 0;
    platform::MenuHandle MnuHandle = 0;
    DbMode dbmode = kModeBuiltIn;
};

/// Builds the popup tree from the item tables and keeps it in step with them: the built-in root, search and
/// temporary entries, one popup per folder, one entry per item, and the table that maps a folder to its
/// popup. Entries carry the item's key as their command identifier.
class MenuBuilder : public MenuSync, public MenuSource {
public:
    /// `capacity` is the setting "ClipWindowHandle" (default 64000).
    MenuBuilder(Session& session, ItemTables& tables, ItemDatabase& database, platform::MenuStore& menus,
                const HotKeyLookup* hotKeys, qint32 capacity = 64000);

    /// Rows 1..MenuHandleCount are the popups; row 0 is unused. Rows are stored as popups are made, not up
    /// to the capacity, which grows by 50 once it is reached.
    std::vector<MenuHandleRecord> MenuHandleTable;
    qint32 MenuHandleCount = 0;
    qint32 MenuHandleCapacity = 0;

    /// The popup of a folder or root entry, created on first request. Built-in keys have one popup whatever
    /// mode.
    platform::MenuHandle CreateMenuHandle(qint32 parentKey, DbMode mode);
    /// Inserts (update false) or updates (update true, found in `menu` or its submenus) the entry of a row.
    void AddUpdateToMenu(qint32 row, bool update, platform::MenuHandle menu, std::vector<ClipRecord>& table);
    /// Inserts the entries of rows first..last level by level, so parents exist before their children.
    bool BuildTemporaryMenus(qint32 first, qint32 last, std::vector<ClipRecord>& table);
    /// Destroys a folder's popup and drops its row.
    void DestroyMenuHandle(qint32 parentKey, DbMode& mode) override;
    /// Forgets the popup of a folder whose entry (and with it the popup) is already gone.
    void dropMenuHandle(qint32 parentKey, DbMode mode);
    /// Removes the entry of a key from its parent's popup; a folder's popup goes with it.
    void DeleteFromMenu(DbMode mode, qint32 key, qint32 parentKey) override;
    void clearCache();

    void LoadRootMenuFromArray();
    void LoadTemporaryMenusFromArray();
    void LoadSearchMenuFromArray();
    /// Start-up: the built-in entries, the System items, the search and temporary popups, then the Shared
    /// (when in use) and Personal items with their popups.
    bool LoadAllMenuDataAndCreate();
    /// Without the Shared database its two root folders are shown disabled (rows 2 and 3).
    void disableSharedRoots();

    /// The caption an entry shows for a record.
    static QString captionFor(const ClipRecord& record);
    /// The menu entry a record becomes (without its submenu).
    static platform::MenuEntry entryFor(const ClipRecord& record);

    platform::MenuStore& menus() { return m_menus; }

    /// The popup of a built-in or System folder (`CreateMenuHandle` in the built-in mode).
    platform::MenuHandle menuOf(qint32 key) override;
    bool holds(platform::MenuHandle menu, qint32 key) const override;

    // MenuSync
    void itemAdded(qint32 row) override;
    void itemUpdated(qint32 row) override;

private:
    QString combo(const char* function) const;
    /// Takes the entry of a key out of whichever popup of its database holds it; false when none does.
    bool detachEntry(qint32 key, DbMode mode);
    static qint64 cacheKey(qint32 key, DbMode mode) { return (qint64(key) << 8) ^ (toNumber(mode) & 0xFF); }

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    platform::MenuStore& m_menus;
    const HotKeyLookup* m_hotKeys;
    MenuHandleRecord m_cache{-1, -1, kModeBuiltIn};
    // Popup rows by (key, mode), so that building tens of thousands of entries does not scan the table each
    // time.
    std::unordered_map<qint64, qint32> m_index;
};

} // namespace mivora
