/*
 * Keeps popup menus as plain data in a map from handle to entry list; widgets are built elsewhere
 * only when a menu is shown. Submenus are referenced by handle, so a menu graph may share or loop.
 * Lookups that descend into submenus guard against loops with a visited set and a depth bound.
 * Destroying or removing an entry takes its submenu tree with it.
 */
#include "platform/MenuStore.h"

#include <algorithm>

namespace mivora::platform {
namespace {

// Gives entries() a reference to return for a handle that is not a menu.
const std::vector<MenuEntry> kNoEntries;
// Menus nest only as deep as folders do; the bound stops a submenu loop from recursing forever.
constexpr int kMaxDepth = 64;

} // namespace

// Handles count up from 1, so 0 never names a menu.
MenuHandle MenuStore::create() {
    const MenuHandle handle = m_next++;
    m_menus.emplace(handle, std::vector<MenuEntry>{});
    return handle;
}

bool MenuStore::destroy(MenuHandle menu) {
    const auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return false;
    // The entries are moved out and the menu erased before recursing, so a submenu that leads back
    // here finds no menu and stops.
    std::vector<MenuEntry> entries = std::move(it->second);
    m_menus.erase(it);
    for (const MenuEntry& entry : entries)
        if (entry.submenu != 0 && entry.submenu != menu)
            destroy(entry.submenu);
    return true;
}

bool MenuStore::isMenu(MenuHandle menu) const {
    return m_menus.count(menu) != 0;
}

bool MenuStore::insertBefore(MenuHandle menu, qint32 beforeId, const MenuEntry& entry) {
    const auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return false;
    auto& entries = it->second;
    // find_if yields end() when no entry has beforeId, and insert then appends.
    const auto at =
        std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.id == beforeId; });
    entries.insert(at, entry);
    return true;
}

MenuEntry* MenuStore::find(MenuHandle menu, qint32 id, int depth, std::unordered_set<MenuHandle>& searched) {
    const auto it = m_menus.find(menu);
    if (it == m_menus.end() || depth > kMaxDepth)
        return nullptr;
    // A menu reached a second time was searched already: without this, two entries that lead back to their
    // own menu double the work at every level.
    if (!searched.insert(menu).second)
        return nullptr;
    for (MenuEntry& entry : it->second)
        if (entry.id == id)
            return &entry;
    for (MenuEntry& entry : it->second)
        if (entry.submenu != 0)
            if (MenuEntry* found = find(entry.submenu, id, depth + 1, searched))
                return found;
    return nullptr;
}

bool MenuStore::modify(MenuHandle menu, qint32 id, const MenuEntry& entry) {
    std::unordered_set<MenuHandle> searched;
    // A fresh set on each call, so an earlier search cannot hide menus.
    MenuEntry* found = find(menu, id, 0, searched);
    if (!found)
        return false;
    *found = entry;
    return true;
}

bool MenuStore::remove(MenuHandle menu, qint32 id) {
    const auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return false;
    auto& entries = it->second;
    const auto at =
        std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.id == id; });
    if (at == entries.end())
        return false;
    // Copied first: the erase invalidates at.
    const MenuHandle submenu = at->submenu;
    entries.erase(at);
    if (submenu != 0)
        destroy(submenu);
    return true;
}

const std::vector<MenuEntry>& MenuStore::entries(MenuHandle menu) const {
    const auto it = m_menus.find(menu);
    return it == m_menus.end() ? kNoEntries : it->second;
}

// Looks only in the menu itself, unlike modify, which descends into submenus.
int MenuStore::indexOf(MenuHandle menu, qint32 id) const {
    const auto& list = entries(menu);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace mivora::platform
