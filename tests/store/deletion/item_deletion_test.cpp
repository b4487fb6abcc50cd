/*
 * Exercises ItemDeletion on Shared items under the Shared Knowledge Base root, on both engines.
 * After each deletion it checks table rows, popup entries and database rows. DeletionTest adds
 * items through the ItemDatabase and reads back popup entries, the itemDeleted mark and row
 * counts. LargeFolderDeletionTest first stores a 5,000-row folder straight into the database and
 * tells the builder about it. A deletion is expected to mark items deleted, move text bodies from
 * ClipboardMemo to ClipboardMemoHistory, and drop the table rows and popups. When the database
 * refuses part of a deletion, nothing at all may change.
 */
#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "store/deletion/ItemDeletion.h"

#include <set>

using namespace mivora;

namespace {

constexpr qint32 kSharedKnowledgeRoot = 2;

/// Shared items under the Shared Knowledge Base root, with their popups built by a real MenuBuilder.
class DeletionTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Connects the builder to the database before ItemDeletion is built over the tables,
        // database and builder. The tests expect items added through db to show up in the popups
        // that entryIds reads.
        db->setMenus(builder.get());
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
    }

    qint32 addText(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, caption + " body", parent, kModeShared, 15);
        return tables->clip(row).lClipKey;
    }
    qint32 addFolder(const QString& caption, qint32 parent) {
        // A folder is added as an item with no body. Its style is then changed in the table and
        // saved with kUpdateStyle, so the database row agrees.
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, kModeShared, 15);
        tables->clip(row).bMenuStyle = kStyleFolder;
        db->SaveItemAndMenu(row, kUpdateStyle, kModeShared);
        return tables->clip(row).lClipKey;
    }
    std::set<qint32> entryIds(qint32 parentKey) {
        std::set<qint32> ids;
        // CreateMenuHandle gives the popup for parentKey in Shared mode; the set collects the ids
        // of its entries.
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, kModeShared)))
            ids.insert(entry.id);
        return ids;
    }
    QVariant deletedMark(qint32 key) {
        // A null result means the row is live; 1 means it has been marked deleted.
        return env->scalar(kModeShared,
                           "select itemDeleted from ClipboardItems where lclipkey = " + QString::number(key));
    }
    qint64 count(const QString& sql) { return env->scalar(kModeShared, sql).toLongLong(); }

    std::unique_ptr<ItemDeletion> deletion;
};

TEST_P(DeletionTest, TextItemLeavesMenuTableAndDatabaseAndItsBodyGoesToHistory) {
    const qint32 keep = addText("Keep", kSharedKnowledgeRoot);
    const qint32 gone = addText("Gone", kSharedKnowledgeRoot);
    ASSERT_TRUE(entryIds(kSharedKnowledgeRoot).count(gone));

    EXPECT_EQ(deletion->DeleteClipboardItem(gone, kModeShared), DeleteOutcome::Deleted);

    // The deleted item leaves its parent's popup and its table lookup gives -1, while its sibling
    // keeps both.
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot).count(gone), 0u);
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot).count(keep), 1u);
    EXPECT_EQ(tables->GetIndexFromClipKey(gone, kModeShared), -1);
    EXPECT_GE(tables->GetIndexFromClipKey(keep, kModeShared), 0);
    // The database row stays but is marked deleted, and its body moves from ClipboardMemo to
    // ClipboardMemoHistory.
    EXPECT_EQ(deletedMark(gone).toInt(), 1);
    EXPECT_TRUE(deletedMark(keep).isNull());
    const QString k = QString::number(gone);
    EXPECT_EQ(count("select count(*) from ClipboardMemo where lmemokey = " + k), 0);
    EXPECT_EQ(env->scalar(kModeShared, "select musertext from ClipboardMemoHistory where lmemokey = " + k)
                  .toString(),
              "Gone body");
}

// Half a deletion would lose the body (gone from ClipboardMemo, never reaching the history); a refused one
// leaves the item where it was, so it does not vanish now only to return at the next start.
TEST_P(DeletionTest, ADeletionTheDatabaseRefusesChangesNothing) {
    const qint32 key = addText("Stays", kSharedKnowledgeRoot);
    // Without the history table, moving the body fails, so the whole deletion has to be undone.
    env->execute(kModeShared, "drop table ClipboardMemoHistory");
    EXPECT_EQ(deletion->DeleteClipboardItem(key, kModeShared), DeleteOutcome::Failed);
    EXPECT_TRUE(entryIds(kSharedKnowledgeRoot).count(key));
    EXPECT_GE(tables->GetIndexFromClipKey(key, kModeShared), 0);
    EXPECT_TRUE(deletedMark(key).isNull());
    EXPECT_EQ(count("select count(*) from ClipboardMemo where lmemokey = " + QString::number(key)), 1);
    EXPECT_TRUE(env->profile.logText().contains("MenuEditor.DeleteClip"));
}

TEST_P(DeletionTest, ChosenItemOutcomes) {
    const qint32 empty = addFolder("Empty", kSharedKnowledgeRoot);
    const qint32 full = addFolder("Full", kSharedKnowledgeRoot);
    const qint32 child = addText("Child", full);
    const qint32 rowsBefore = tables->ClipCount;

    // A folder that has a child is refused outright: no row, popup entry or mark changes for it or
    // for its child.
    EXPECT_EQ(deletion->DeleteClipboardItem(full, kModeShared), DeleteOutcome::FolderHasChildren);
    EXPECT_EQ(tables->ClipCount, rowsBefore) << "a folder with children is left to the folder dialog";
    EXPECT_TRUE(entryIds(kSharedKnowledgeRoot).count(full));
    EXPECT_TRUE(deletedMark(full).isNull());
    EXPECT_TRUE(deletedMark(child).isNull());

    EXPECT_EQ(deletion->DeleteClipboardItem(empty, kModeShared), DeleteOutcome::Deleted);
    EXPECT_EQ(deletedMark(empty).toInt(), 1);
    EXPECT_EQ(tables->GetIndexFromClipKey(empty, kModeShared), -1);

    // No item here has key -29999. Keys are looked up together with their mode, so the Shared
    // child's key is unknown in Personal mode.
    EXPECT_EQ(deletion->DeleteClipboardItem(-29999, kModeShared), DeleteOutcome::NotFound);
    EXPECT_EQ(deletion->DeleteClipboardItem(child, kModePersonal), DeleteOutcome::NotFound)
        << "the key belongs to another mode";
    // Of everything tried above, only the empty folder's row is gone.
    EXPECT_EQ(tables->ClipCount, rowsBefore - 1);
}

TEST_P(DeletionTest, FolderTreeThreeLevelsDeepLeavesNothingBehind) {
    const qint32 outside = addText("Outside", kSharedKnowledgeRoot);
    const qint32 top = addFolder("Top", kSharedKnowledgeRoot);
    std::vector<qint32> tree{top};
    const qint32 middle = addFolder("Middle", top);
    tree.push_back(middle);
    tree.push_back(addText("Top text", top));
    const qint32 bottom = addFolder("Bottom", middle);
    tree.push_back(bottom);
    tree.push_back(addText("Middle text", middle));
    tree.push_back(addText("Bottom text 1", bottom));
    tree.push_back(addText("Bottom text 2", bottom));
    // An item added after the tree sits in the last row, so deletions keep moving rows about.
    const qint32 after = addText("After", kSharedKnowledgeRoot);
    // The bottom folder's popup handle and the builder's popup count are taken before the
    // deletion, to check later that the folder popups are released.
    const platform::MenuHandle bottomPopup = builder->CreateMenuHandle(bottom, kModeShared);
    const qint16 popupsBefore = builder->MenuHandleCount;
    ASSERT_TRUE(store.isMenu(bottomPopup));

    // DeleteRecursiveClip gets the top folder's key and DeleteClip its row. After both calls, none
    // of the seven tree items may remain.
    deletion->DeleteRecursiveClip(top, kModeShared);
    deletion->DeleteClip(tables->GetIndexFromClipKey(top, kModeShared));

    // A row counts as left over only in Shared mode, because the same key can belong to a row of
    // the other mode.
    for (qint32 row = 0; row <= tables->ClipCount; ++row)
        for (qint32 key : tree)
            EXPECT_FALSE(tables->clip(row).lClipKey == key && tables->clip(row).DBMode == kModeShared)
                << "row " << row << " still holds key " << key;
    for (qint32 key : tree)
        EXPECT_EQ(deletedMark(key).toInt(), 1) << key;
    EXPECT_GE(tables->GetIndexFromClipKey(outside, kModeShared), 0);
    EXPECT_GE(tables->GetIndexFromClipKey(after, kModeShared), 0);
    // The root popup keeps only the two items outside the tree.
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot), (std::set<qint32>{outside, after}));

    // The three folders' popups are forgotten, and a folder that gets one of their keys again gets a new
    // popup.
    EXPECT_FALSE(store.isMenu(bottomPopup));
    // Top, Middle and Bottom each held a popup, so the count drops by three.
    EXPECT_EQ(builder->MenuHandleCount, popupsBefore - 3);
    // A new popup for Bottom's key must not reuse the handle that was released.
    const platform::MenuHandle fresh = builder->CreateMenuHandle(bottom, kModeShared);
    EXPECT_TRUE(store.isMenu(fresh));
    EXPECT_NE(fresh, bottomPopup);
}

TEST_P(DeletionTest, RemovingARowMovesTheLastRowIntoItsPlace) {
    const qint32 first = addText("First", kSharedKnowledgeRoot);
    addText("Second", kSharedKnowledgeRoot);
    const qint32 last = addText("Last", kSharedKnowledgeRoot);
    const qint32 i = tables->GetIndexFromClipKey(first, kModeShared);
    const qint32 countBefore = tables->ClipCount;

    // Deleting First's row moves Last, the final row, into that index and lowers ClipCount by one.
    // Lookups by key follow the move.
    deletion->DeleteFromArrayClip(i);

    EXPECT_EQ(tables->ClipCount, countBefore - 1);
    EXPECT_EQ(tables->clip(i).lClipKey, last);
    EXPECT_EQ(tables->GetIndexFromClipKey(last, kModeShared), i);
    EXPECT_EQ(tables->GetIndexFromClipKey(first, kModeShared), -1);
    EXPECT_TRUE(deletedMark(first).isNull()) << "only the table row goes";
}

/// A folder of 5,000 rows (51 folders with itself, 4,949 texts with bodies) stored below the Shared root
/// before the items of the other tests, and a folder and a text beside it that must stay.
class LargeFolderDeletionTest : public DeletionTest {
protected:
    // Keys run from -20000 to -15001. With one folder per hundred rows after the first,
    // storeLargeFolder makes 51 folders, which leaves 4,949 texts with bodies.
    static constexpr int kRows = 5000;
    static constexpr qint32 kFirstKey = -20000;
    static constexpr int kFolders = 51;

    void SetUp() override {
        DeletionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        large = storeLargeFolder(kModeShared, kSharedKnowledgeRoot, 1, kFirstKey, kRows, "Large");
        // The folder was written straight into the database, so the builder is told about its row.
        builder->itemAdded(tables->GetIndexFromClipKey(large, kModeShared));
        // Right after the load, only the large folder's rows sit above the built-in ones.
        ASSERT_EQ(tables->ClipCount - tables->SystemItemBoundary, kRows);
        // Added after the folder, so they sit in the last rows, which every removal moves about.
        sibling = addFolder("Sibling", kSharedKnowledgeRoot);
        siblingText = addText("Sibling text", sibling);
        outside = addText("Outside", kSharedKnowledgeRoot);
        ASSERT_TRUE(entryIds(kSharedKnowledgeRoot).count(large));
    }

    QString inLarge() const {
        // The leading space lets the clause follow "and" directly. Replacing lclipkey with
        // lmemokey points it at the memo tables.
        return QString(" lclipkey >= %1 and lclipkey < %2").arg(kFirstKey).arg(kFirstKey + kRows);
    }
    /// Every row above the built-in ones is found again under its own key.
    void expectTableConsistent() {
        // ASSERT stops at the first row whose key lookup points to another index, as would happen
        // to a moved row whose index was not updated.
        for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row) {
            const ClipRecord& record = tables->clip(row);
            ASSERT_EQ(tables->GetIndexFromClipKey(record.lClipKey, record.DBMode), row) << record.lClipKey;
        }
    }

    qint32 large = 0, sibling = 0, siblingText = 0, outside = 0;
};

TEST_P(LargeFolderDeletionTest, AFolderOfFiveThousandItemsGoesWholeAndNothingBesideIt) {
    const qint32 rowsBefore = tables->ClipCount;

    // Deletes the folder and everything in it in one call.
    ASSERT_TRUE(deletion->DeleteClipWithContents(large, kModeShared));

    EXPECT_EQ(tables->ClipCount, rowsBefore - kRows);
    // Any row above the built-in ones with a key below -15000 counts as a leftover of the folder.
    for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row)
        EXPECT_FALSE(tables->clip(row).lClipKey < kFirstKey + kRows) << "row " << row << " is left";
    expectTableConsistent();
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot), (std::set<qint32>{sibling, outside}));
    EXPECT_EQ(entryIds(sibling), (std::set<qint32>{siblingText}));

    EXPECT_EQ(count("select count(*) from ClipboardItems where itemDeleted is null and" + inLarge()), 0);
    EXPECT_EQ(count("select count(*) from ClipboardItems where itemDeleted = 1 and" + inLarge()), kRows);
    // This subquery finds any live row whose parent is a folder that has been marked deleted.
    EXPECT_EQ(count("select count(*) from ClipboardItems where itemDeleted is null and lparentkey in "
                    "(select lclipkey from ClipboardItems where itemDeleted = 1)"),
              0)
        << "a live row was left below a deleted folder";
    EXPECT_EQ(count("select count(*) from ClipboardMemo where" + inLarge().replace("lclipkey", "lmemokey")),
              0);
    // Only the 4,949 texts had bodies, so exactly that many reach the history.
    EXPECT_EQ(count("select count(*) from ClipboardMemoHistory"), kRows - kFolders);
    // The last row, key -15001 (i = 4999), is a text, so its body "Body of Large text 4999" has to
    // be in the history.
    EXPECT_EQ(
        env->scalar(kModeShared, QString("select musertext from ClipboardMemoHistory where lmemokey = %1")
                                     .arg(kFirstKey + kRows - 1))
            .toString(),
        QString("Body of Large text %1").arg(kRows - 1));
    // The sibling folder, its text and the outside text stay unmarked and keep their two bodies.
    for (qint32 key : {sibling, siblingText, outside})
        EXPECT_TRUE(deletedMark(key).isNull()) << key;
    EXPECT_EQ(count("select count(*) from ClipboardMemo where lmemokey in (" + QString::number(siblingText) +
                    "," + QString::number(outside) + ")"),
              2);
}

// The database refuses one row deep inside the folder, after it accepted others in the same transaction:
// nothing of the folder goes anywhere, and the log says why.
TEST_P(LargeFolderDeletionTest, ARefusalHalfWayLeavesTheWholeFolder) {
    const bool sqlite = GetParam() == test::EngineParam::Sqlite;
    // A PostgreSQL trigger needs a function to raise the refusal; a SQLite trigger raises it
    // itself.
    if (!sqlite)
        env->execute(kModeShared, "create function refuse() returns trigger language plpgsql as "
                                  "$$ begin raise exception 'refused'; end $$");
    struct Case {
        const char* step;
        const char* table;
        const char* event;
        const char* keyColumn;
    };
    // One case refuses marking the row deleted, the other refuses copying its body into the
    // history, so each step of the deletion is refused in turn.
    const Case cases[] = {
        {"marking the rows deleted", "ClipboardItems", "update", "lclipkey"},
        {"moving the bodies to the history", "ClipboardMemoHistory", "insert", "lmemokey"},
    };
    // Key -16223 is row 3777 of the folder. Since (3777 - 1) % 100 is 76, it is a text with a
    // body, so both triggers can meet it.
    const qint32 refused = kFirstKey + 3777;
    const qint32 rowsBefore = tables->ClipCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Only the refused key fires the trigger, so earlier rows have already been accepted in
        // the same transaction when it fires.
        const QString when = QString("new.%1 = %2").arg(c.keyColumn).arg(refused);
        env->execute(kModeShared,
                     sqlite ? QString("create trigger refuse before %1 on %2 when %3 begin select "
                                      "raise(abort, 'refused'); end")
                                  .arg(c.event, c.table, when)
                            : QString("create trigger refuse before %1 on %2 for each row when (%3) execute "
                                      "procedure refuse()")
                                  .arg(c.event, c.table, when));

        // Both deletion calls have to report the refusal.
        EXPECT_FALSE(deletion->DeleteClipWithContents(large, kModeShared));
        EXPECT_FALSE(deletion->DeleteRecursiveClip(large, kModeShared));

        // The table, the popups and the database must look exactly as before: every row live, all
        // 4,949 bodies still in ClipboardMemo and none in the history.
        EXPECT_EQ(tables->ClipCount, rowsBefore);
        expectTableConsistent();
        EXPECT_TRUE(entryIds(kSharedKnowledgeRoot).count(large));
        EXPECT_EQ(count("select count(*) from ClipboardItems where itemDeleted is null and" + inLarge()),
                  kRows);
        EXPECT_EQ(
            count("select count(*) from ClipboardMemo where" + inLarge().replace("lclipkey", "lmemokey")),
            kRows - kFolders);
        EXPECT_EQ(count("select count(*) from ClipboardMemoHistory"), 0);
        EXPECT_TRUE(env->profile.logText().contains("MenuEditor.DeleteRecursiveClip"));
        // The trigger is dropped so the next case starts with only its own; PostgreSQL needs the
        // table named.
        env->execute(kModeShared, sqlite ? QString("drop trigger refuse")
                                         : QString("drop trigger refuse on %1").arg(c.table));
    }
}

// Every test in this suite runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LargeFolderDeletionTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, DeletionTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
