/*
 * Checks that tree::createFolder and tree::renameItem keep three views of an item in agreement on
 * both database engines: the cached ClipRecord row in tables, the ClipboardItems row read back by
 * SQL, and the entry the menu builder shows in the parent's popup. Each test makes its changes
 * through the same calls, then compares all three views. The failure tests drop ClipboardItems
 * first, so the store refuses the write and the tests can check that nothing is left half done.
 */
#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/tree/FolderEdits.h"
#include "platform/MenuStore.h"

using namespace mivora;

namespace {

/// Both item databases on one engine, the built-in rows, and popups kept in step by a real menu builder.
class FolderEditTest : public test::StoreWithMenusTest {
protected:
    // Reads one column of the item with the given key straight from the database of that mode,
    // past the cached rows, so a test sees what was really stored.
    QVariant column(DbMode mode, const QString& name, qint32 key) {
        return env->scalar(mode,
                           QString("select %1 from ClipboardItems where lclipkey = %2").arg(name).arg(key));
    }
    // Looks the key up among the entries of the popup built for parentKey; an empty string means
    // the popup shows no such entry.
    QString entryText(qint32 parentKey, DbMode mode, qint32 key) {
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, mode)))
            if (entry.id == key)
                return entry.text;
        return QString();
    }
};

TEST_P(FolderEditTest, NewFolderIsStoredWithItsMenuEntryAndTakesTheRightCategory) {
    // Below a root entry the folder takes the category asked for; below a folder, that folder's.
    const qint32 outer = tree::createFolder(*tables, *db, builder.get(), 6, kModePersonal, 16);
    // The profile's log text is printed on failure so that a refused write shows its reason.
    ASSERT_GE(outer, 0) << env->profile.logText().toStdString();
    // A child folder needs the outer folder's key as its parent, not its row index.
    const qint32 outerKey = tables->clip(outer).lClipKey;
    // Category 15 is asked for here, but the parent is a folder of category 16, so the
    // expectations below want 16.
    const qint32 inner = tree::createFolder(*tables, *db, builder.get(), outerKey, kModePersonal, 15);
    ASSERT_GE(inner, 0);
    const qint32 shared = tree::createFolder(*tables, *db, builder.get(), 2, kModeShared, 15);
    ASSERT_GE(shared, 0);

    struct Expect {
        qint32 row;
        DbMode mode;
        qint32 parent;
        qint32 category;
        qint16 level;
    };
    // Levels count from the root entry: 1 directly below it and 2 below a level-1 folder, as outer
    // and inner show.
    for (const Expect& e :
         {Expect{outer, kModePersonal, 6, 16, 1}, Expect{inner, kModePersonal, outerKey, 16, 2},
          Expect{shared, kModeShared, 2, 15, 1}}) {
        const ClipRecord& r = tables->clip(e.row);
        SCOPED_TRACE(r.lClipKey);
        EXPECT_EQ(GetDBModeFromKey(r.lClipKey), e.mode);
        EXPECT_EQ(r.bMenuStyle, kStyleFolder);
        EXPECT_EQ(r.sMenuText, "New Folder");
        EXPECT_EQ(r.lParentKey, e.parent);
        EXPECT_EQ(r.iTextOrTemplate, e.category);
        EXPECT_EQ(r.iLevel, e.level);
        EXPECT_TRUE(r.bCached);
        // Each field is read back from the database too, to show the row was written and not only
        // cached.
        EXPECT_EQ(column(e.mode, "smenutext", r.lClipKey).toString(), "New Folder");
        EXPECT_EQ(column(e.mode, "bmenustyle", r.lClipKey).toInt(), kStyleFolder);
        EXPECT_EQ(column(e.mode, "icategory", r.lClipKey).toInt(), e.category);
        EXPECT_EQ(column(e.mode, "lparentkey", r.lClipKey).toInt(), e.parent);
        EXPECT_EQ(column(e.mode, "ilevel", r.lClipKey).toInt(), e.level);
        EXPECT_EQ(entryText(e.parent, e.mode, r.lClipKey), "New Folder");
    }
    // The qualified name joins the folder captions with " > " and leaves out the root entry's
    // caption; the rename test shows the same for a folder directly below a root.
    EXPECT_EQ(tables->clip(inner).fullyQualifiedName.toString(), "New Folder > New Folder");
}

TEST_P(FolderEditTest, FolderThatCannotBeStoredLeavesNothingBehind) {
    // The count is kept so that a failed create can be shown to leave no reserved row.
    const qint32 before = tables->ClipCount;
    // Dropping the table makes the insert fail on either engine.
    env->execute(kModePersonal, "drop table ClipboardItems");
    EXPECT_EQ(tree::createFolder(*tables, *db, builder.get(), 5, kModePersonal, 15), -1);
    EXPECT_EQ(tables->ClipCount, before);
    EXPECT_EQ(tables->GetIndexFromClipKey(0, kModePersonal), -1);
    EXPECT_TRUE(store.entries(builder->CreateMenuHandle(5, kModePersonal)).empty());
    // The refusal is expected in the log under this prefix.
    EXPECT_TRUE(env->profile.logText().contains("DBTeam.")) << env->profile.logText().toStdString();

    // A parent that is not in the table is refused before anything is reserved.
    EXPECT_EQ(tree::createFolder(*tables, *db, builder.get(), 1999, kModePersonal, 15), -1);
    // The refused parent also leaves the count unchanged and is logged under a different prefix.
    EXPECT_EQ(tables->ClipCount, before);
    EXPECT_TRUE(env->profile.logText().contains("SHAREDONLINE.AddNewFolder"));
}

TEST_P(FolderEditTest, RenameStoresTheCaptionCutToTheColumnThenShowsIt) {
    const qint32 row = tree::createFolder(*tables, *db, builder.get(), 5, kModePersonal, 15);
    ASSERT_GE(row, 0);
    const qint32 key = tables->clip(row).lClipKey;
    // 300 copies of é: QString::left counts UTF-16 units, so exactly 255 of them are expected
    // back, although each takes two bytes in UTF-8.
    const QString longCaption = QString(300, QChar(u'\u00e9'));
    struct Case {
        QString caption;
        QString stored;
    };
    for (const Case& c : {Case{"Projects", "Projects"}, Case{longCaption, longCaption.left(255)}}) {
        // renameItem returns the item's key on success; the failure test below expects 0.
        EXPECT_EQ(tree::renameItem(*tables, *db, builder.get(), row, c.caption), key);
        EXPECT_EQ(tables->clip(row).sMenuText, c.stored);
        EXPECT_EQ(tables->clip(row).fullyQualifiedName.toString(), c.stored);
        EXPECT_EQ(column(kModePersonal, "smenutext", key).toString(), c.stored);
        EXPECT_EQ(entryText(5, kModePersonal, key), c.stored);
    }
}

TEST_P(FolderEditTest, RenameThatCannotBeStoredKeepsTheOldCaptionEverywhere) {
    const qint32 row = tree::createFolder(*tables, *db, builder.get(), 5, kModePersonal, 15);
    ASSERT_GE(row, 0);
    const qint32 key = tables->clip(row).lClipKey;
    env->execute(kModePersonal, "drop table ClipboardItems");
    // A failed rename reports 0 and leaves the cached record, its qualified name and the menu
    // entry on the old caption.
    EXPECT_EQ(tree::renameItem(*tables, *db, builder.get(), row, "Projects"), 0);
    EXPECT_EQ(tables->clip(row).sMenuText, "New Folder");
    EXPECT_EQ(tables->clip(row).fullyQualifiedName.toString(), "New Folder");
    EXPECT_EQ(entryText(5, kModePersonal, key), "New Folder");
}

// Each test runs once against SQLite and once against PostgreSQL, and engineName gives each
// instance its suffix.
INSTANTIATE_TEST_SUITE_P(Engines, FolderEditTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
