/*
 * Checks MenuStore, which keeps menus under integer handles; each menu is an ordered list of
 * MenuEntry values, and an entry may point to a submenu by handle. The helpers build entries whose
 * data equals their id, list a menu's ids in order, and build a menu by appending ids. The tests
 * cover handle creation and lookup of unknown handles, where an insert lands, how modify searches
 * the menu and then its submenus even through loops, and how remove and destroy take whole submenu
 * trees with them.
 */
#include "platform/MenuStore.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>

namespace mivora::platform {
namespace {

MenuEntry entry(qint32 id, const QString& text = QString(), MenuHandle submenu = 0) {
    MenuEntry e;
    e.id = id;
    e.data = id;
    // Only a null text gets the default "Entry N"; an empty but non-null text would be kept as it
    // is.
    e.text = text.isNull() ? QStringLiteral("Entry %1").arg(id) : text;
    e.submenu = submenu;
    return e;
}

std::vector<qint32> ids(const MenuStore& store, MenuHandle menu) {
    std::vector<qint32> result;
    for (const MenuEntry& e : store.entries(menu))
        result.push_back(e.id);
    return result;
}

MenuHandle menuWith(MenuStore& store, std::initializer_list<qint32> entryIds) {
    const MenuHandle menu = store.create();
    // Each id is absent when it is inserted, so inserting before it appends, and {1, 2, 3} comes
    // out in that order.
    for (qint32 id : entryIds)
        store.insertBefore(menu, id, entry(id));
    return menu;
}

TEST(MenuStore, CreatedMenusAreDistinctLiveHandles) {
    MenuStore store;
    const MenuHandle a = store.create();
    const MenuHandle b = store.create();
    // Handle 0 is never handed out, which lets entry() use it to mean "no submenu".
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(store.isMenu(a));
    EXPECT_FALSE(store.isMenu(0));
    // b + 1 has not been created: queries on an unknown handle give no entries and index -1 rather
    // than failing.
    EXPECT_FALSE(store.isMenu(b + 1));
    EXPECT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.entries(b + 1).empty());
    EXPECT_EQ(store.indexOf(b + 1, 1), -1);
}

TEST(MenuStore, InsertGoesBeforeTheNamedEntryOrAtTheEnd) {
    struct Case {
        const char* name;
        qint32 before;
        std::vector<qint32> expected;
    };
    const Case cases[] = {
        {"before the first", 1, {9, 1, 2, 3}},
        {"before a middle one", 3, {1, 2, 9, 3}},
        {"no such entry: appended", 77, {1, 2, 3, 9}},
        {"the new entry's own id is absent: appended", 9, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStore store;
        const MenuHandle menu = menuWith(store, {1, 2, 3});
        EXPECT_TRUE(store.insertBefore(menu, c.before, entry(9)));
        EXPECT_EQ(ids(store, menu), c.expected);
        // The expected index is 9's position in the expected order, e.g. 2 for {1, 2, 9, 3}.
        EXPECT_EQ(store.indexOf(menu, 9),
                  std::find(c.expected.begin(), c.expected.end(), 9) - c.expected.begin());
    }
    MenuStore store;
    // Inserting into an unknown handle fails and must not create a menu.
    EXPECT_FALSE(store.insertBefore(42, 0, entry(1)));
    EXPECT_EQ(store.size(), 0u);
}

TEST(MenuStore, ModifySearchesSubmenusAfterTheMenuItself) {
    MenuStore store;
    const MenuHandle root = store.create();
    const MenuHandle folder = store.create();
    const MenuHandle inner = store.create();
    // No entry has id 0, so every insert here appends.
    store.insertBefore(root, 0, entry(1));
    store.insertBefore(root, 0, entry(2, "Folder", folder));
    store.insertBefore(folder, 0, entry(5));
    store.insertBefore(folder, 0, entry(6, "Inner", inner));
    store.insertBefore(inner, 0, entry(7));
    // The same identifier in the root and deeper down: the root's own entry is the one changed.
    store.insertBefore(inner, 0, entry(1, "Deep one"));

    // Entry 7 lies two levels down, in inner, and is still found starting from root.
    EXPECT_TRUE(store.modify(root, 7, entry(7, "Renamed")));
    EXPECT_EQ(store.entries(inner)[0].text, "Renamed");
    // Root's own entry 1 is searched before the submenus, so the deeper entry 1 in inner stays
    // unchanged.
    EXPECT_TRUE(store.modify(root, 1, entry(1, "Top one")));
    EXPECT_EQ(store.entries(root)[0].text, "Top one");
    EXPECT_EQ(store.entries(inner)[1].text, "Deep one");
    EXPECT_TRUE(store.modify(folder, 5, entry(5, "Five")));
    EXPECT_EQ(store.entries(folder)[0].text, "Five");

    EXPECT_FALSE(store.modify(root, 99, entry(99)));
    // The search only goes downward: entry 2 belongs to root, the parent, and is not found from
    // inner.
    EXPECT_FALSE(store.modify(inner, 2, entry(2))) << "a parent's entry is not below the submenu";
    EXPECT_FALSE(store.modify(123, 1, entry(1)));
}

TEST(MenuStore, ModifyEndsOnASubmenuLoop) {
    MenuStore store;
    const MenuHandle a = store.create();
    const MenuHandle b = store.create();
    store.insertBefore(a, 0, entry(1, "to b", b));
    store.insertBefore(b, 0, entry(2, "to a", a));
    // a and b point at each other; searching for a missing id must end and report false.
    EXPECT_FALSE(store.modify(a, 3, entry(3)));
    // Entry 1 is in a, reached from b through b's submenu entry pointing to a.
    EXPECT_TRUE(store.modify(b, 1, entry(1, "found through the loop", b)));

    // Two ways back into the same menu at every level: a search that does not remember where it has been
    // takes 2^depth steps and never comes back.
    const MenuHandle twice = store.create();
    store.insertBefore(twice, 0, entry(5, "first way back", twice));
    store.insertBefore(twice, 0, entry(6, "second way back", twice));
    // Each level offers two ways back into twice; the failing search must still end.
    EXPECT_FALSE(store.modify(twice, 99, entry(99)));
    EXPECT_TRUE(store.modify(twice, 6, entry(6, "still found", twice)));
}

TEST(MenuStore, RemoveTakesTheEntryAndDestroysItsSubmenuTree) {
    MenuStore store;
    const MenuHandle root = store.create();
    const MenuHandle folder = store.create();
    const MenuHandle inner = store.create();
    store.insertBefore(root, 0, entry(1));
    store.insertBefore(root, 0, entry(2, "Folder", folder));
    store.insertBefore(root, 0, entry(3));
    store.insertBefore(folder, 0, entry(4, "Inner", inner));
    store.insertBefore(inner, 0, entry(5));

    // Unlike modify, remove only looks at the menu's own entries, so entry 5 in inner is not
    // reached.
    EXPECT_FALSE(store.remove(root, 5)) << "only the menu's own entries are removed";
    EXPECT_TRUE(store.remove(root, 2));
    EXPECT_EQ(ids(store, root), (std::vector<qint32>{1, 3}));
    EXPECT_FALSE(store.isMenu(folder));
    EXPECT_FALSE(store.isMenu(inner));
    // Of the three menus only root is left; removing entry 2 destroyed folder and, through it,
    // inner.
    EXPECT_EQ(store.size(), 1u);

    EXPECT_FALSE(store.remove(root, 2));
    EXPECT_TRUE(store.remove(root, 1));
    EXPECT_EQ(ids(store, root), (std::vector<qint32>{3}));
    EXPECT_FALSE(store.remove(77, 3));
}

TEST(MenuStore, DestroyTakesEverySubmenuAndSurvivesLoops) {
    MenuStore store;
    const MenuHandle root = store.create();
    const MenuHandle a = store.create();
    const MenuHandle b = store.create();
    const MenuHandle other = store.create();
    store.insertBefore(root, 0, entry(1, "A", a));
    store.insertBefore(a, 0, entry(2, "B", b));
    // Menu b leads back to a and to itself, so destroying the tree must notice menus it has
    // already taken.
    store.insertBefore(b, 0, entry(3, "back to A", a));
    store.insertBefore(b, 0, entry(4, "itself", b));

    EXPECT_TRUE(store.destroy(root));
    EXPECT_FALSE(store.isMenu(root));
    EXPECT_FALSE(store.isMenu(a));
    EXPECT_FALSE(store.isMenu(b));
    // other is not reachable from root and survives.
    EXPECT_TRUE(store.isMenu(other));
    EXPECT_EQ(store.size(), 1u);
    // A handle that has already been destroyed cannot be destroyed again.
    EXPECT_FALSE(store.destroy(root));

    // Handles are not handed out again, so a stale one never reaches a new menu.
    EXPECT_NE(store.create(), root);
}

} // namespace
} // namespace mivora::platform
