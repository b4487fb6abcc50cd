#pragma once

#include <QString>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mivora::platform {

/// Identifies a popup menu; 0 is no menu.
using MenuHandle = qint32;

/// How an entry starts a new column of its menu.
enum class EntryBreak {
    None,
    Column,    ///< a new column, no dividing bar
    BarColumn, ///< a new column with a dividing bar
};

/// One entry of a popup menu.
struct MenuEntry {
    qint32 id = 0;   ///< command identifier: what choosing the entry reports
    qint32 data = 0; ///< item data
    QString text;    ///< caption; "&" is shown as is
    EntryBreak breakKind = EntryBreak::None;
    bool enabled = true; ///< false: disabled and grayed, not selectable
    MenuHandle submenu = 0;
};

/// Every popup menu of the program, as data. Menus are only turned into widgets when one is shown, so
/// building tens of thousands of entries costs what storing them costs.
class MenuStore {
public:
    MenuHandle create();
    /// Destroys a menu and, as a desktop's menus do, every submenu its entries open. False when not a menu.
    bool destroy(MenuHandle menu);
    bool isMenu(MenuHandle menu) const;

    /// Inserts an entry before the entry whose identifier is `beforeId`, or at the end when there is none.
    bool insertBefore(MenuHandle menu, qint32 beforeId, const MenuEntry& entry);
    /// Replaces the entry with identifier `id`, found in the menu or (depth first) its submenus.
    bool modify(MenuHandle menu, qint32 id, const MenuEntry& entry);
    /// Deletes the entry with identifier `id` from the menu; a submenu it opens is destroyed with it.
    bool remove(MenuHandle menu, qint32 id);

    /// The entries of a menu in order; empty for a handle that is not a menu.
    const std::vector<MenuEntry>& entries(MenuHandle menu) const;
    /// Position of the entry with identifier `id` in the menu itself, or -1.
    int indexOf(MenuHandle menu, qint32 id) const;
    /// Number of live menus.
    std::size_t size() const { return m_menus.size(); }

private:
    MenuEntry* find(MenuHandle menu, qint32 id, int depth, std::unordered_set<MenuHandle>& searched);

    std::unordered_map<MenuHandle, std::vector<MenuEntry>> m_menus;
    MenuHandle m_next = 1;
};

} // namespace mivora::platform
