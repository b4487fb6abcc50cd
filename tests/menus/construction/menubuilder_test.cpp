/*
 * Checks how MenuBuilder turns the item tables into popup menus held in a platform::MenuStore. The
 * MenuTree fixture sets up an installation, seeds a Personal folder with one child plus two more
 * items, then builds every menu. Tests read a popup by passing a key and mode to CreateMenuHandle
 * and looking the handle up in the store. FixedHotKeys answers combinations for four functions, so
 * captions that carry a combination can be compared exactly. The fixture's database is handed the
 * builder after seeding, so later adds and saves through it reach the built menus; captions of
 * search and temporary entries are checked apart, on bare records.
 */
#include "TestSupport.h"
#include "admin/Provisioning.h"
#include "common/Session.h"
#include "common/Version.h"
#include "menus/construction/MenuBuilder.h"

#include <map>
#include <set>

using namespace mivora;
using platform::EntryBreak;
using platform::MenuEntry;

namespace {

class FixedHotKeys : public HotKeyLookup {
public:
    // The lookup upper-cases the function first, so "Search" and "SEARCH" both give ctrl+alt+g.
    // Any other function gives an empty string, which the root menu shows as empty parentheses, as
    // in "Shared Templates ()".
    QString getKeyCombo(const QString& function) const override {
        static const std::map<QString, QString> combos = {{"SHAREDKXMENU", "ctrl+alt+s"},
                                                          {"SEARCH", "ctrl+alt+g"},
                                                          {"TEMPORARYITEMSMENU", "ctrl+alt+j"},
                                                          {"TEXTMANIPULATION_CASECHANGE", "ctrl+alt+u"}};
        const auto it = combos.find(function.toUpper());
        return it == combos.end() ? QString() : it->second;
    }
};

// Entry ids in menu order, so a whole popup can be compared with one list literal.
QList<qint32> ids(const std::vector<MenuEntry>& entries) {
    QList<qint32> result;
    for (const MenuEntry& e : entries)
        result << e.id;
    return result;
}

/// A real installation (System catalog, empty Personal database) with a few Personal items, loaded and built.
class MenuTree : public testing::Test {
protected:
    void SetUp() override {
        admin::initInstallation({});
        session.options.init();
        session.user.username = "tester";
        // seed is never given the builder, so its rows reach the menus only when
        // LoadAllMenuDataAndCreate reads the tables at the end of SetUp.
        ItemDatabase seed(session, tables);
        tables.resetClipTable();
        tables.SystemItemBoundary = -1;
        const qint32 folder = seed.AddNewItemToTable("Accounts", QString(), 5, kModePersonal, 15);
        // The folder style is set on the row and then recorded with kUpdateStyle. Login below
        // takes accountsKey as its parent, so it is the folder's only child.
        tables.clip(folder).bMenuStyle = kStyleFolder;
        seed.RecordUpdate(folder, kUpdateStyle, kModePersonal);
        accountsKey = tables.clip(folder).lClipKey;
        seed.AddNewItemToTable("Login", "user: admin", accountsKey, kModePersonal, 15);
        seed.AddNewItemToTable("Alpha", "first", 5, kModePersonal, 15);
        // Parent 6 with category 16 puts Letter in popup 6, where
        // FoldersHoldTheirItemsInTableOrder expects it as the last entry.
        seed.AddNewItemToTable("Letter", "Dear ##1", 6, kModePersonal, 16);
        // 100 is the builder's handle capacity; PopupsBeyondTheHandleCapacityKeepTheirRows builds
        // one with a capacity of 1.
        builder = std::make_unique<MenuBuilder>(session, tables, database, store, &hotKeys, 100);
        database.setMenus(builder.get());
        database.setHotKeys(&hotKeys);
        ASSERT_TRUE(builder->LoadAllMenuDataAndCreate());
    }
    // Built-in keys ignore the mode, so kModeBuiltIn serves as the default; Personal folders and
    // items need kModePersonal.
    const std::vector<MenuEntry>& popup(qint32 key, DbMode mode = kModeBuiltIn) {
        return store.entries(builder->CreateMenuHandle(key, mode));
    }

    test::TempProfile profile;
    Session session;
    ItemTables tables{200, 190};
    ItemDatabase database{session, tables};
    platform::MenuStore store;
    FixedHotKeys hotKeys;
    std::unique_ptr<MenuBuilder> builder;
    qint32 accountsKey = 0;
};

} // namespace

TEST_F(MenuTree, RootMenuHasItsEntriesColumnsAndCaptions) {
    const auto& root = popup(-1);
    EXPECT_EQ(ids(root), (QList<qint32>{-1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                        13, 14, 15, 16, 17, 18, 21, 51, 22, 23, 24, 25, 27}));
    // The title entry is the version text followed by two spaces, and it cannot be chosen.
    EXPECT_EQ(root[0].text, VersionText() + "  ");
    EXPECT_FALSE(root[0].enabled);
    // Starts at one because the first column needs no break entry. Each Column break adds one, so
    // eleven breaks give the 12 checked below.
    int columns = 1;
    for (const MenuEntry& e : root) {
        EXPECT_EQ(e.data, e.id);
        if (e.breakKind == EntryBreak::Column) {
            ++columns;
            EXPECT_TRUE(e.text.isEmpty());
            EXPECT_FALSE(e.enabled);
        }
    }
    EXPECT_EQ(columns, 12) << "title; Shared; Personal; Add; Find; Organizer; Temporary; Notepad; Password; "
                              "Import/Export; Text Manipulation; Exit";
    EXPECT_EQ(root[2].text, "Shared Knowledge Base (ctrl+alt+s)");
    EXPECT_EQ(root[3].text, "Shared Templates ()") << "no combination configured";
    EXPECT_EQ(root[10].text, "Find... (ctrl+alt+g)");
    EXPECT_EQ(root[19].text, "Change Password... ");
    EXPECT_EQ(root[25].text, "Exit");
    // These keys sit at positions that differ from their ids once 51 follows 21, so each index
    // comes from indexOf.
    for (int folder : {5, 6, 11, 15, 22, 24})
        EXPECT_NE(root[ids(root).indexOf(folder)].submenu, 0) << folder;
}

TEST_F(MenuTree, WithoutSharedUseTheSharedRootsAreDisabled) {
    ASSERT_FALSE(session.options.bSharedUse);
    builder->disableSharedRoots();
    const auto& root = popup(-1);
    for (int key : {2, 3}) {
        const MenuEntry& e = root[ids(root).indexOf(key)];
        EXPECT_FALSE(e.enabled) << key;
        EXPECT_EQ(e.submenu, 0) << key;
    }
    EXPECT_EQ(ids(popup(2, kModeShared)), (QList<qint32>{28, 29})) << "only the header and the break";
}

TEST_F(MenuTree, FoldersHoldTheirItemsInTableOrder) {
    EXPECT_EQ(ids(popup(5)).mid(0, 2), (QList<qint32>{34, 35}));
    const auto& personal = popup(5, kModePersonal);
    QStringList captions;
    for (const MenuEntry& e : personal)
        captions << e.text;
    EXPECT_EQ(captions, (QStringList{"Personal KX", "", "Accounts", "Alpha"}));
    const MenuEntry& accounts = personal[2];
    ASSERT_NE(accounts.submenu, 0);
    // Only Login was seeded with accountsKey as its parent.
    ASSERT_EQ(store.entries(accounts.submenu).size(), 1u);
    EXPECT_EQ(store.entries(accounts.submenu)[0].text, "Login");
    // The entry's submenu is the same handle that the folder's key and mode give, so both reach
    // one popup.
    EXPECT_EQ(accounts.submenu, builder->CreateMenuHandle(accountsKey, kModePersonal));
    EXPECT_EQ(popup(6).back().text, "Letter");
}

TEST_F(MenuTree, TextManipulationSearchAndTemporaryPopups) {
    const auto& text = popup(24);
    ASSERT_GE(text.size(), 14u);
    EXPECT_EQ(text[0].id, 40);
    EXPECT_EQ(text[1].id, 41);
    const int caseChange = ids(text).indexOf(693);
    ASSERT_GE(caseChange, 0);
    EXPECT_TRUE(text[caseChange].text.endsWith(" [ctrl+alt+u] ")) << text[caseChange].text.toStdString();
    EXPECT_TRUE(ids(store.entries(text[caseChange].submenu)).contains(696));

    EXPECT_EQ(ids(popup(11)), (QList<qint32>{100, 101, 102, 103, 104, 105}));
    const auto& temporary = popup(15);
    EXPECT_EQ(ids(temporary), (QList<qint32>{900, 902, 903, 904, 905, 906, 907, 908}));
    EXPECT_EQ(temporary[0].text, "Temporary Storage [ctrl+alt+j] ");
    EXPECT_EQ(temporary[2].text, "Add KX    [] ");
}

TEST_F(MenuTree, WriteThroughKeepsEntriesInStep) {
    // This database was wired to the builder in SetUp, so the add also appends Zulu to the built
    // Accounts popup without a rebuild.
    const qint32 row = database.AddNewItemToTable("Zulu", "z", accountsKey, kModePersonal, 15);
    const auto& accounts = popup(accountsKey, kModePersonal);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1].text, "Zulu");
    tables.clip(row).sMenuText = "Zulu renamed";
    // SaveItemAndMenu with kUpdateCaption carries the renamed caption from the record into the
    // popup's entry.
    database.SaveItemAndMenu(row, kUpdateCaption, kModePersonal);
    EXPECT_EQ(popup(accountsKey, kModePersonal)[1].text, "Zulu renamed");
}

TEST_F(MenuTree, PopupsArePerKeyAndModeWithAOneRowCache) {
    EXPECT_EQ(builder->CreateMenuHandle(2, kModeShared), builder->CreateMenuHandle(2, kModePersonal))
        << "built-in keys ignore the mode";
    const auto shared = builder->CreateMenuHandle(-30990, kModeShared);
    const auto personal = builder->CreateMenuHandle(-30990, kModePersonal);
    EXPECT_NE(shared, personal);
    EXPECT_EQ(builder->CreateMenuHandle(-30990, kModeShared), shared);
    // Asking again for a key and mode already held finds its row, so the count must stay the same.
    const qint16 count = builder->MenuHandleCount;
    builder->CreateMenuHandle(-30990, kModePersonal);
    EXPECT_EQ(builder->MenuHandleCount, count);

    // A deleted folder's popup goes with its entry; a later folder of the same key gets a fresh popup.
    const auto old = builder->CreateMenuHandle(accountsKey, kModePersonal);
    builder->DeleteFromMenu(kModePersonal, accountsKey, 5);
    EXPECT_FALSE(store.isMenu(old));
    DbMode mode = kModePersonal;
    // Drops the key's row, so the next CreateMenuHandle for it makes a new popup in the store
    // instead of returning the destroyed one.
    builder->DestroyMenuHandle(accountsKey, mode);
    const auto fresh = builder->CreateMenuHandle(accountsKey, kModePersonal);
    EXPECT_TRUE(store.isMenu(fresh));
    EXPECT_TRUE(store.entries(fresh).empty());
}

TEST_F(MenuTree, PopupsBeyondTheHandleCapacityKeepTheirRows) {
    // A capacity of one: every popup past the first makes the table grow.
    MenuBuilder small(session, tables, database, store, nullptr, 1);
    std::vector<platform::MenuHandle> made;
    for (qint32 key = 2000; key < 2120; ++key)
        made.push_back(small.CreateMenuHandle(key, kModePersonal));
    // Keys 2000 through 2119 are 120 distinct keys, and each adds one row.
    EXPECT_EQ(small.MenuHandleCount, 120);
    EXPECT_GE(small.MenuHandleCapacity, 120);
    // Every handle differs, so no two keys share a popup after the table grew.
    EXPECT_EQ(std::set<platform::MenuHandle>(made.begin(), made.end()).size(), made.size());

    // The last row takes the place of a dropped one; every other popup is still found under its key.
    DbMode mode = kModePersonal;
    // Key 2050 is made[50], the row that the last row takes the place of.
    small.DestroyMenuHandle(2050, mode);
    EXPECT_EQ(small.MenuHandleCount, 119);
    for (qint32 key = 2000; key < 2120; ++key)
        if (key != 2050)
            EXPECT_EQ(small.CreateMenuHandle(key, kModePersonal), made[static_cast<std::size_t>(key - 2000)])
                << key;
    // 2050 lost its row, so asking for it makes a new popup and brings the count back to 120.
    EXPECT_NE(small.CreateMenuHandle(2050, kModePersonal), made[50]);
    EXPECT_EQ(small.MenuHandleCount, 120);
}

TEST(MenuCaptions, SearchAndTemporaryEntriesShowTheirKindOfCaption) {
    struct Case {
        qint32 kind, category;
        const char* caption;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {19, 15, "Login", "Accounts > Web > Login", " Web > Login"},
        {19, 16, "Letter", "Letter", "[T] Letter"},
        {19, 19, "  Export to Table ", "", "Export to Table"},
        {19, 20, "x", "", ""},
        {10, 15, "note", "", "KX>note"},
        {10, 16, "form", "", "T >form"},
        {10, 20, "Merge All", "", "Merge All"},
        {15, 15, "Plain", "", "Plain"},
    };
    // Traced from the table: kind 19 with category 15 drops the path's first part and keeps a
    // leading space, category 16 adds "[T] ", category 19 trims the caption and 20 gives nothing.
    // Kind 10 adds "KX>" or "T >" by category, and kind 15 keeps the caption as it is.
    for (const Case& c : cases) {
        ClipRecord r;
        r.iMenuKind = c.kind;
        r.iTextOrTemplate = c.category;
        r.sMenuText = c.caption;
        r.fullyQualifiedName = c.path;
        EXPECT_EQ(MenuBuilder::captionFor(r), c.expected) << c.caption;
    }
}
