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
        db->setMenus(builder.get());
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
    }

    qint32 addText(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, caption + " body", parent, kModeShared, 15);
        return tables->ClipTable[row].lClipKey;
    }
    qint32 addFolder(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, kModeShared, 15);
        tables->ClipTable[row].bMenuStyle = kStyleFolder;
        db->SaveItemAndMenu(row, kUpdateStyle, kModeShared);
        return tables->ClipTable[row].lClipKey;
    }
    std::set<qint32> entryIds(qint32 parentKey) {
        std::set<qint32> ids;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, kModeShared)))
            ids.insert(entry.id);
        return ids;
    }
    QVariant deletedMark(qint32 key) {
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

    EXPECT_EQ(entryIds(kSharedKnowledgeRoot).count(gone), 0u);
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot).count(keep), 1u);
    EXPECT_EQ(tables->GetIndexFromClipKey(gone, kModeShared), -1);
    EXPECT_GE(tables->GetIndexFromClipKey(keep, kModeShared), 0);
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

    EXPECT_EQ(deletion->DeleteClipboardItem(full, kModeShared), DeleteOutcome::FolderHasChildren);
    EXPECT_EQ(tables->ClipCount, rowsBefore) << "a folder with children is left to the folder dialog";
    EXPECT_TRUE(entryIds(kSharedKnowledgeRoot).count(full));
    EXPECT_TRUE(deletedMark(full).isNull());
    EXPECT_TRUE(deletedMark(child).isNull());

    EXPECT_EQ(deletion->DeleteClipboardItem(empty, kModeShared), DeleteOutcome::Deleted);
    EXPECT_EQ(deletedMark(empty).toInt(), 1);
    EXPECT_EQ(tables->GetIndexFromClipKey(empty, kModeShared), -1);

    EXPECT_EQ(deletion->DeleteClipboardItem(-29999, kModeShared), DeleteOutcome::NotFound);
    EXPECT_EQ(deletion->DeleteClipboardItem(child, kModePersonal), DeleteOutcome::NotFound)
        << "the key belongs to another mode";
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
    const platform::MenuHandle bottomPopup = builder->CreateMenuHandle(bottom, kModeShared);
    const qint16 popupsBefore = builder->MenuHandleCount;
    ASSERT_TRUE(store.isMenu(bottomPopup));

    deletion->DeleteRecursiveClip(top, kModeShared);
    deletion->DeleteClip(tables->GetIndexFromClipKey(top, kModeShared));

    for (qint32 row = 0; row <= tables->ClipCount; ++row)
        for (qint32 key : tree)
            EXPECT_FALSE(tables->ClipTable[row].lClipKey == key &&
                         tables->ClipTable[row].DBMode == kModeShared)
                << "row " << row << " still holds key " << key;
    for (qint32 key : tree)
        EXPECT_EQ(deletedMark(key).toInt(), 1) << key;
    EXPECT_GE(tables->GetIndexFromClipKey(outside, kModeShared), 0);
    EXPECT_GE(tables->GetIndexFromClipKey(after, kModeShared), 0);
    EXPECT_EQ(entryIds(kSharedKnowledgeRoot), (std::set<qint32>{outside, after}));

    // The three folders' popups are forgotten, and a folder that gets one of their keys again gets a new
    // popup.
    EXPECT_FALSE(store.isMenu(bottomPopup));
    EXPECT_EQ(builder->MenuHandleCount, popupsBefore - 3);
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

    deletion->DeleteFromArrayClip(i);

    EXPECT_EQ(tables->ClipCount, countBefore - 1);
    EXPECT_EQ(tables->ClipTable[i].lClipKey, last);
    EXPECT_EQ(tables->GetIndexFromClipKey(last, kModeShared), i);
    EXPECT_EQ(tables->GetIndexFromClipKey(first, kModeShared), -1);
    EXPECT_TRUE(deletedMark(first).isNull()) << "only the table row goes";
}

INSTANTIATE_TEST_SUITE_P(Engines, DeletionTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
