/*
 * Checks how tree::TreePlan turns the flat rows of ItemTables into the organizer's tree and the
 * folder-picker trees, how node keys write a mode and an item key as text, and how
 * tree::findNextByText steps through captions. The fixture loads the built-in root rows through a
 * MenuBuilder, marks where they end, then appends hand-made rows, including one whose parent is
 * absent and one with a repeated key. The tests build plans from those rows and compare an
 * indented text outline of what is shown with the layout they expect.
 */
#include "TestSupport.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/tree/NodeKey.h"
#include "organizer/tree/TreePlan.h"
#include "platform/MenuStore.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

using namespace mivora;
using tree::TreePlan;

namespace {

/// The built-in rows and, above them, a small team's items with the faults a real table can hold: an item
/// whose folder is gone, and a second row of a key that is shown already.
class TreePlanTest : public testing::Test {
protected:
    // The root menu fills the built-in rows first.
    void SetUp() override {
        MenuBuilder builder(session, tables, database, menus, nullptr, 100);
        builder.LoadRootMenuFromArray();
        // The boundary is set right after the built-in rows load, so it lies between them and the
        // rows added below.
        tables.SystemItemBoundary = tables.ClipCount;
        // The shared rows have negative keys and hang below root entries 2 and 3; the personal
        // ones hang below 5 and 6.
        add(kModeShared, -30999, 2, 1, kStyleFolder, 15, "beta");
        add(kModeShared, -30998, -30999, 2, kStyleText, 15, "Alpha note");
        add(kModeShared, -30997, 3, 1, kStyleFolder, 16, "Shared tpl");
        add(kModePersonal, 1001, 5, 1, kStyleFolder, 15, "accounts");
        add(kModePersonal, 1002, 5, 1, kStyleFolder, 15, "Zeta");
        add(kModePersonal, 1003, 5, 1, kStyleText, 15, "Banana");
        add(kModePersonal, 1004, 1001, 2, kStyleText, 15, "Login");
        add(kModePersonal, 1005, 1001, 2, kStyleColumnBreak, 15, "Break");
        // Parent 1999 has no row, so this item cannot be placed and the outline leaves it out.
        add(kModePersonal, 1006, 1999, 2, kStyleFolder, 15, "Orphan");
        // This repeats key 1001; only the first row of a key is shown, so "second copy" never
        // appears.
        add(kModePersonal, 1001, 5, 1, kStyleFolder, 15, "second copy");
        add(kModePersonal, 1007, 1002, 2, kStyleFolder, 15, "Inner");
        add(kModePersonal, 1008, 6, 1, kStyleFolder, 16, "Snippets");
    }

    // Appends a row with the given fields and touches no database, so the plans are built from
    // memory alone.
    void add(DbMode mode, qint32 key, qint32 parent, qint16 level, qint32 style, qint32 category,
             const QString& caption) {
        // IncrementClipIndex reserves the next row and returns its index.
        const qint32 row = tables.IncrementClipIndex();
        ClipRecord& r = tables.clip(row);
        r.DBMode = mode;
        r.lClipKey = key;
        r.lParentKey = parent;
        r.iLevel = level;
        r.bMenuStyle = style;
        r.iTextOrTemplate = category;
        r.sMenuText = caption;
    }

    /// The tree as shown, one line per node: indentation by depth, key text, caption (roots by key only,
    /// since their captions carry hot keys), picture position.
    static QStringList outline(const TreePlan& plan) {
        QStringList lines;
        // shownChildren lists, for each node, the nodes shown below it; its last entry holds the
        // top nodes, where the walk starts.
        const auto children = plan.shownChildren();
        std::function<void(qint32, int)> walk = [&](qint32 node, int depth) {
            const tree::PlannedNode& n = plan.nodes()[node];
            // Roots have a negative parent and show only their key, for example "S25 [15]".
            lines << QString(depth * 2, ' ') + n.key + (n.parent < 0 ? QString() : " " + n.text) +
                         QString(" [%1]").arg(n.image);
            for (qint32 child : children[node])
                walk(child, depth + 1);
        };
        for (qint32 top : children.back())
            walk(top, 0);
        return lines;
    }

    test::TempProfile profile;
    Session session;
    ItemTables tables{200, 10};
    ItemDatabase database{session, tables};
    platform::MenuStore menus;
};

TEST_F(TreePlanTest, OrganizerTreeShowsEveryItemBelowItsFolderInCaptionOrder) {
    const TreePlan plan = tree::organizerTree(tables, true);
    // Children sort by caption regardless of case, so "accounts" comes before "Banana" and "Zeta",
    // and folders are not moved ahead of text items. In this data the image is 15 for roots and
    // the column break, 14 for folders and 4 for text items.
    EXPECT_EQ(outline(plan), (QStringList{
                                 "S12 [15]",
                                 "  S1-30999 beta [14]",
                                 "    S1-30998 Alpha note [4]",
                                 "S13 [15]",
                                 "  S1-30997 Shared tpl [14]",
                                 "S25 [15]",
                                 "  S21001 accounts [14]",
                                 "    S21005 Break [15]",
                                 "    S21004 Login [4]",
                                 "  S21003 Banana [4]",
                                 "  S21002 Zeta [14]",
                                 "    S21007 Inner [14]",
                                 "S26 [15]",
                                 "  S21008 Snippets [14]",
                             }));
    const auto& root = plan.nodes()[plan.find("S25")];
    EXPECT_EQ(root.look, tree::NodeLook::Root);
    // A root takes its caption from built-in row 5.
    EXPECT_EQ(root.text, tables.clip(5).sMenuText);
    const auto& folder = plan.nodes()[plan.find("S21002")];
    EXPECT_EQ(folder.look, tree::NodeLook::Folder);
    EXPECT_EQ(folder.mode, kModePersonal);
    EXPECT_EQ(plan.nodes()[plan.find("S21001")].text, "accounts") << "the first row of a key is shown";
    // Leaving out the orphan and the repeated key writes nothing to the log.
    EXPECT_EQ(profile.logText(), QString()) << "left-out items are not faults";
}

TEST_F(TreePlanTest, WithoutSharedDatabaseOnlyPersonalRootsAndNoSharedPickerTree) {
    // With the shared database off, no shared root or item is planned at all.
    const TreePlan organizer = tree::organizerTree(tables, false);
    QStringList tops;
    const auto children = organizer.shownChildren();
    for (qint32 top : children.back())
        tops << organizer.nodes()[top].key;
    EXPECT_EQ(tops, (QStringList{"S25", "S26"}));
    EXPECT_EQ(organizer.find("S1-30999"), -1);

    // The shared picker tree stays empty when the shared database is off.
    const auto picker = tree::pickerTrees(tables, false, true);
    EXPECT_TRUE(picker.shared.empty());
    EXPECT_FALSE(picker.personal.empty());
}

TEST_F(TreePlanTest, PickerTreesHoldOnlyTheFoldersOfOneCategory) {
    struct Case {
        bool knowledge;
        QStringList shared;
        QStringList personal;
    };
    // With knowledge true, only category-15 folders appear, below roots 2 and 5; with false, only
    // category-16 ones, below roots 3 and 6. Text items and the column break are dropped, while
    // the nested folder Inner stays under Zeta.
    const Case cases[] = {
        {true,
         {"S12 [15]", "  S1-30999 beta [14]"},
         {"S25 [15]", "  S21001 accounts [14]", "  S21002 Zeta [14]", "    S21007 Inner [14]"}},
        {false, {"S13 [15]", "  S1-30997 Shared tpl [14]"}, {"S26 [15]", "  S21008 Snippets [14]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knowledge);
        const auto trees = tree::pickerTrees(tables, true, c.knowledge);
        EXPECT_EQ(outline(trees.shared), c.shared);
        EXPECT_EQ(outline(trees.personal), c.personal);
    }
}

TEST_F(TreePlanTest, LoadingStopsAtTheFirstLevelWithoutItems) {
    // Level 3 with nothing at level 2 cannot hang below anything shown; the scan ends before it.
    add(kModePersonal, 1100, 6, 3, kStyleText, 16, "Deep");
    // A bare plan: one root added by hand, then the folders of one mode and category loaded below
    // it.
    TreePlan plan;
    plan.addRoot(tables, 6, kModePersonal);
    plan.loadFolders(tables, false, kModePersonal, 16);
    // Only Snippets shows, because Deep at level 3 never attaches.
    EXPECT_EQ(outline(plan), (QStringList{"S26 [15]", "  S21008 Snippets [14]"}));
}

TEST(NodeKeys, KeyTextsCarryModeAndKey) {
    struct Case {
        DbMode mode;
        qint32 key;
        QString text;
    };
    // The key text is "S", then a digit for the mode, then the key with its sign, as in "S1-30990"
    // and "S21005"; both readers invert nodeKey.
    for (const Case& c : {Case{kModeShared, -30990, "S1-30990"}, Case{kModePersonal, 1005, "S21005"},
                          Case{kModeShared, 2, "S12"}, Case{kModeBuiltIn, 29, "S029"}}) {
        EXPECT_EQ(tree::nodeKey(c.mode, c.key), c.text);
        EXPECT_EQ(tree::modeFromNodeKey(c.text), c.mode) << c.text.toStdString();
        EXPECT_EQ(tree::keyFromNodeKey(c.text), c.key) << c.text.toStdString();
    }
    // Text that is too short, lacks the leading S or has a key that is not a number reads as key
    // 0.
    for (const QString bad : {"", "S", "S2", "X21005", "Sx1005", "S2abc"}) {
        EXPECT_EQ(tree::keyFromNodeKey(bad), 0) << bad.toStdString();
    }
}

TEST(FindNextByText, StepsThroughMatchesAndComesRound) {
    const QStringList texts{"Root", "Alpha", "beta", "ALPHA two", "gamma"};
    struct Case {
        QString text;
        qint32 start;
        qint32 found;
        qint32 startAfter;
    };
    // Positions are one-based over texts, so "Alpha" is 2 and "gamma" is 5. A match sets start to
    // one past it, so repeated calls walk the matches: from 3 the match is "ALPHA two" at 4, and
    // start becomes 5.
    const Case cases[] = {
        {"alpha", 1, 2, 3}, // case does not matter
        {"alpha", 3, 4, 5}, // the next match after the last one
        {"alpha", 5, 2, 3}, // past the last match it comes round to the first
        {"alpha", 6, 2, 3}, // a start beyond the end begins at the top
        {"GAMMA", 0, 5, 6}, // a start before the first node too
        {"mm", 6, 5, 6},    // a match anywhere in the caption
        {"zzz", 4, 0, 4},   // no match: nothing found and the start stays
        {"", 2, 0, 2},      // an empty text matches nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " from " + std::to_string(c.start));
        qint32 start = c.start;
        EXPECT_EQ(tree::findNextByText(texts, c.text, start), c.found);
        EXPECT_EQ(start, c.startAfter);
    }
    qint32 start = 1;
    // An empty list finds nothing.
    EXPECT_EQ(tree::findNextByText({}, "a", start), 0);
}

} // namespace
