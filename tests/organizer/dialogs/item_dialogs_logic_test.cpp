/*
 * Tests the rules and store operations behind the add, properties and folder-delete dialogs
 * without opening any window. Plain tests call the static rules of NewItem and ItemProperties
 * directly. The parameterised fixture builds Personal items through the database layer and wires
 * real ItemMove and ItemDeletion objects to the same tables, database and menu builder. Its tests
 * then drive NewItem, ItemProperties and FolderDeletion and read results back from three places:
 * the in-memory row, the stored row through SQL, and the captions of the menu entries under a
 * parent. A change that updates one of these but not the others therefore fails.
 */
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/dialogs/FolderDeletion.h"
#include "organizer/dialogs/ItemProperties.h"
#include "organizer/dialogs/NewItem.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"

#include <set>

using namespace mivora;

namespace {

// Key of the Personal root folder, which has no row of its own among the items. picked() gives it
// level 0 for that reason.
constexpr qint32 kPersonalKnowledgeRoot = 5;

/// Personal items with their popups kept by a real menu builder, and the operations the dialogs use.
class DialogLogicTest : public test::StoreWithMenusTest {
protected:
    // If the base fixture skipped this engine or failed fatally, nothing else is built. The menus
    // are attached to the database before move and deletion are made on top of the same builder.
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        move = std::make_unique<ItemMove>(*tables, *db, *builder, messages);
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
    }

    // Adds a Personal text item and returns its key, not its row index. The row index can change
    // as rows come and go, but the key identifies the item in SQL and in the menus.
    qint32 addText(const QString& caption, qint32 parent, const QString& body = "body") {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        return tables->clip(row).lClipKey;
    }
    // A folder is first added as an ordinary item, then given the folder style and saved with
    // kUpdateStyle. This makes the stored row and the menu match the in-memory style.
    qint32 addFolder(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        return tables->clip(row).lClipKey;
    }
    // Looks up the in-memory row for a key. On a miss the EXPECT reports the key, which names the
    // item the test was after.
    ClipRecord& row(qint32 key) {
        const qint32 index = tables->GetIndexFromClipKey(key, kModePersonal);
        EXPECT_GE(index, 0) << key;
        return tables->clip(index);
    }
    /// A folder as the picker reports it.
    ItemDestination picked(qint32 folderKey) {
        // Reproduces what the picker hands the dialogs: mode, folder key, the folder's level and
        // the category value 15. For example, the folder "Notes" under the root has level 1, so an
        // item saved there lands at level 2.
        ItemDestination destination;
        destination.pick(kModePersonal, folderKey,
                         folderKey == kPersonalKnowledgeRoot ? qint16(0) : row(folderKey).iLevel, 15);
        return destination;
    }
    // Reads a column for a key straight from ClipboardItems, ignoring deleted rows. A deleted or
    // missing item therefore gives a null QVariant.
    QVariant stored(const QString& column, qint32 key) {
        return env->scalar(kModePersonal, "select " + column + " from ClipboardItems where lclipkey = " +
                                              QString::number(key) + " and itemDeleted is null");
    }
    // Reads the body back through the database layer, using the row's version and encryption flag.
    // An unread body becomes an empty string, so a comparison with the expected text fails instead
    // of crashing.
    QString storedBody(qint32 key) {
        return db->DBGetMemoData(kModePersonal, key, row(key).iversion, row(key).itemencrypted)
            .value_or(QString());
    }
    // Captions of the entries in the popup built for a parent. A set is used, so checks ask only
    // whether a caption is present.
    std::set<QString> entryCaptions(qint32 parentKey) {
        std::set<QString> captions;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, kModePersonal)))
            captions.insert(entry.text);
        return captions;
    }

    test::ScriptedMessages messages;
    std::unique_ptr<ItemMove> move;
    std::unique_ptr<ItemDeletion> deletion;
};

// --- Adding

TEST(NewItemRules, OkNeedsATitleAndAPickedFolder) {
    // OK needs both a non-empty title and a destination that has been picked. A default
    // ItemDestination counts as not picked.
    ItemDestination folder;
    folder.pick(kModePersonal, 5, 0, 15);
    EXPECT_TRUE(NewItem::okEnabled("Title", folder));
    EXPECT_FALSE(NewItem::okEnabled("", folder));
    EXPECT_FALSE(NewItem::okEnabled("Title", ItemDestination{}));
}

TEST(NewItemRules, EncryptPreferenceIsKeptPerDatabaseAndOnUntilChosen) {
    // A database never chosen for comes back as on, even though false is passed. The later checks
    // show that stored choices override the second argument for Shared and Personal.
    EXPECT_TRUE(NewItem::encryptPreference(kModeShared, false)) << "on when never chosen";
    NewItem::storeEncryptPreference(kModeShared, false);
    NewItem::storeEncryptPreference(kModePersonal, true);
    // The Scratch Pad and built-in cases come back as the value passed as the second argument,
    // whatever was stored for the Temporary mode.
    NewItem::storeEncryptPreference(kModeTemporary, false);
    EXPECT_FALSE(NewItem::encryptPreference(kModeShared, true));
    EXPECT_TRUE(NewItem::encryptPreference(kModePersonal, false));
    EXPECT_TRUE(NewItem::encryptPreference(kModeTemporary, true))
        << "Scratch Pad has no preference of its own";
    EXPECT_FALSE(NewItem::encryptPreference(kModeBuiltIn, false));
}

TEST_P(DialogLogicTest, NewItemIsStoredUnderThePickedFolderWithItsMenuEntry) {
    const qint32 folder = addFolder("Notes", kPersonalKnowledgeRoot);
    NewItem item(*tables, *db, builder.get());
    // The 300-character title is longer than the caption column. The row keeps the first 255
    // characters, and the qualified name and menu entry use the same cut caption.
    const QString longTitle = QString(300, 'T');
    ASSERT_EQ(item.save(longTitle, "line one\r\nline two", true, picked(folder)), NewItem::Outcome::Saved);

    const ClipRecord& added = tables->clip(item.savedRow());
    // New keys start at 1001 or above, which keeps them clear of the small keys such as the root's
    // 5.
    EXPECT_GE(added.lClipKey, 1001);
    EXPECT_EQ(added.lParentKey, folder);
    EXPECT_EQ(added.iLevel, 2) << "one below the folder";
    EXPECT_EQ(added.iTextOrTemplate, 15);
    EXPECT_EQ(added.sMenuText, QString(255, 'T')) << "what the caption column holds";
    EXPECT_EQ(added.fullyQualifiedName.toString(), "Notes > " + QString(255, 'T'));
    EXPECT_EQ(stored("lparentkey", added.lClipKey).toInt(), folder);
    EXPECT_EQ(stored("itemencrypted", added.lClipKey).toInt(), 1);
    EXPECT_EQ(storedBody(added.lClipKey), "line one\r\nline two");
    EXPECT_TRUE(entryCaptions(folder).count(QString(255, 'T')));
}

TEST_P(DialogLogicTest, NewItemWithoutADatabaseFolderOrRefusedLeavesEverythingAsItWas) {
    NewItem item(*tables, *db, builder.get());
    const qint32 rows = tables->ClipCount;
    ItemDestination scratchPad;
    // A Scratch Pad pick has mode Temporary and key 0. Like an unpicked destination, it gives
    // NoDestination before anything is written.
    scratchPad.pick(kModeTemporary, 0, 0, 11);
    EXPECT_EQ(item.save("Title", "text", false, ItemDestination{}), NewItem::Outcome::NoDestination);
    EXPECT_EQ(item.save("Title", "text", false, scratchPad), NewItem::Outcome::NoDestination);

    // With the memo table gone, writing the body fails. The test then checks that no in-memory row
    // and no menu entry were left behind.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    EXPECT_EQ(item.save("Refused", "text", false, picked(kPersonalKnowledgeRoot)), NewItem::Outcome::Failed);
    EXPECT_EQ(tables->ClipCount, rows);
    EXPECT_FALSE(entryCaptions(kPersonalKnowledgeRoot).count("Refused"));
}

// --- Changing

TEST(ItemPropertiesRules, LevelIsAWhole16BitNumber) {
    const struct {
        QString text;
        std::optional<qint16> level;
    } cases[] = {
        {"3", 3}, {" 12 ", 12}, {"-32768", -32768}, {"32767", 32767}, {"32768", std::nullopt}, {"-32769", {}},
        {"", {}}, {"2.5", {}},  {"1e3", {}},        {"abc", {}},      {"99999999999", {}},
    };
    // parseLevel accepts only whole numbers that fit in qint16, with surrounding spaces allowed.
    // For example, "32767" parses, "32768" is just past the top and fails, and decimals, exponents
    // and text also fail.
    for (const auto& c : cases)
        EXPECT_EQ(ItemProperties::parseLevel(c.text), c.level) << c.text.toStdString();
}

TEST_P(DialogLogicTest, SaveWritesTheFieldsAndKeepsCategoryAndStyleLeftUnchosen) {
    const qint32 key = addText("Old", kPersonalKnowledgeRoot, "old body");
    // Category 42 is not in the dialog's list, so open() reports categoryPosition -1. Saving with
    // -1 must keep 42 rather than overwrite it.
    row(key).iTextOrTemplate = 42; // outside the list: shown with no category selected
    ItemProperties properties(*tables, *db, builder.get(), *move);
    const auto shown = properties.open(key, kModePersonal);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->categoryPosition, -1);
    EXPECT_EQ(shown->stylePosition, 0);
    EXPECT_EQ(shown->text, "old body");

    ItemProperties::Edited edited;
    // A position of -1 means the user left that choice unmade. The save keeps the stored category
    // and style: here 42 and the text style that open() showed as position 0.
    edited.categoryPosition = -1;
    edited.stylePosition = -1;
    edited.level = "1";
    edited.caption = "New";
    edited.text = "new body";
    edited.cached = true;
    ASSERT_EQ(properties.save(edited), ItemProperties::SaveOutcome::Saved);
    EXPECT_EQ(row(key).iTextOrTemplate, 42);
    EXPECT_EQ(row(key).bMenuStyle, kStyleText);
    EXPECT_EQ(stored("icategory", key).toInt(), 42);
    EXPECT_EQ(stored("smenutext", key).toString(), "New");
    EXPECT_EQ(storedBody(key), "new body");
    EXPECT_TRUE(entryCaptions(kPersonalKnowledgeRoot).count("New"));
    EXPECT_FALSE(entryCaptions(kPersonalKnowledgeRoot).count("Old"));
}

TEST_P(DialogLogicTest, NothingIsSavedWithABadLevelOrWhenTheDatabaseRefuses) {
    const qint32 key = addText("Old", kPersonalKnowledgeRoot, "old body");
    ItemProperties properties(*tables, *db, builder.get(), *move);
    ASSERT_TRUE(properties.open(key, kModePersonal));
    ItemProperties::Edited edited;
    edited.caption = "New";
    edited.text = "new body";
    // 70000 is outside the qint16 range, so the save stops at BadLevel before touching the
    // database or the row.
    edited.level = "70000";
    EXPECT_EQ(properties.save(edited), ItemProperties::SaveOutcome::BadLevel);
    EXPECT_EQ(stored("smenutext", key).toString(), "Old");
    EXPECT_EQ(row(key).sMenuText, "Old");

    edited.level = "1";
    // Dropping the history table makes the save fail part way. The in-memory row, text and menu
    // must still show the old values, matching the database.
    env->execute(kModePersonal, "drop table ClipboardMemoHistory");
    EXPECT_EQ(properties.save(edited), ItemProperties::SaveOutcome::Failed);
    EXPECT_EQ(row(key).sMenuText, "Old") << "the table does not show what the database refused";
    EXPECT_EQ(row(key).mUserText, "old body");
    EXPECT_TRUE(entryCaptions(kPersonalKnowledgeRoot).count("Old"));
    EXPECT_EQ(stored("smenutext", key).toString(), "Old");
}

TEST_P(DialogLogicTest, ATextThatCouldNotBeReadIsNeverSavedOverTheStoredOne) {
    const qint32 key = addText("Old", kPersonalKnowledgeRoot, "the only copy");
    row(key).mUserText.clear();
    row(key).bCached = false;
    // Renaming the memo table only while open() runs makes the text unreadable, giving textLoaded
    // false. The table is restored before save so a write could reach it.
    env->execute(kModePersonal, "alter table ClipboardMemo rename to MemoAside");
    ItemProperties properties(*tables, *db, builder.get(), *move);
    const auto shown = properties.open(key, kModePersonal);
    env->execute(kModePersonal, "alter table MemoAside rename to ClipboardMemo");
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->textLoaded);

    ItemProperties::Edited edited;
    edited.level = "1";
    edited.caption = "Renamed";
    // The empty text and the encrypt request both concern a text that was never read. The save
    // changes the caption only: the stored body stays "the only copy" and stays unencrypted.
    edited.text = "";
    edited.encrypted = true;
    ASSERT_EQ(properties.save(edited), ItemProperties::SaveOutcome::Saved);
    EXPECT_EQ(stored("smenutext", key).toString(), "Renamed");
    EXPECT_EQ(stored("itemencrypted", key).toInt(), 0) << "an unread text cannot be enciphered";
    EXPECT_EQ(storedBody(key), "the only copy");
}

TEST_P(DialogLogicTest, MoveGoesUnderThePickedFolderButNeverIntoItself) {
    const qint32 outer = addFolder("Outer", kPersonalKnowledgeRoot);
    const qint32 inner = addFolder("Inner", outer);
    const qint32 other = addFolder("Other", kPersonalKnowledgeRoot);
    const qint32 text = addText("Moved", inner);
    ItemProperties properties(*tables, *db, builder.get(), *move);
    ASSERT_TRUE(properties.open(outer, kModePersonal));
    // A folder cannot move under itself or under any folder inside it. An unpicked destination is
    // refused as well.
    EXPECT_FALSE(properties.moveAllowed(picked(outer)));
    EXPECT_FALSE(properties.moveAllowed(picked(inner)));
    EXPECT_FALSE(properties.moveAllowed(ItemDestination{}));
    EXPECT_TRUE(properties.moveAllowed(picked(other)));
    // move() repeats the check itself and leaves the parent unchanged when the target lies inside
    // the item.
    EXPECT_EQ(properties.move(picked(inner)), MoveOutcome::IntoItself);
    EXPECT_EQ(row(outer).lParentKey, kPersonalKnowledgeRoot);

    EXPECT_EQ(properties.move(picked(other)), MoveOutcome::Done);
    EXPECT_EQ(row(outer).lParentKey, other);
    // Levels follow the move down the tree. Outer goes from level 1 to 2 under Other, so Inner
    // goes from 2 to 3 and the text from 3 to 4.
    EXPECT_EQ(row(text).iLevel, 4);
    EXPECT_EQ(stored("lparentkey", outer).toInt(), other);
    EXPECT_TRUE(entryCaptions(other).count("Outer"));
}

// --- Deleting a folder with children

TEST_P(DialogLogicTest, FolderDeleteCaptionIsTrimmed) {
    const qint32 folder = addFolder("  Spaced out  ", kPersonalKnowledgeRoot);
    FolderDeletion folders(*tables, *deletion, *move);
    // The caption trims the folder's leading and trailing spaces: "  Spaced out  " becomes "Delete
    // - Spaced out".
    EXPECT_EQ(folders.caption(folder, kModePersonal), "Delete - Spaced out");
}

TEST_P(DialogLogicTest, DeleteAllRemovesTheWholeTree) {
    const qint32 top = addFolder("Top", kPersonalKnowledgeRoot);
    const qint32 middle = addFolder("Middle", top);
    const qint32 bottom = addFolder("Bottom", middle);
    const qint32 leaf = addText("Leaf", bottom);
    const qint32 keep = addText("Keep", kPersonalKnowledgeRoot);
    FolderDeletion folders(*tables, *deletion, *move);
    ASSERT_TRUE(folders.deleteAll(top, kModePersonal));
    // Every row in the tree is gone from the tables and marked itemDeleted = 1 in the database.
    // The check reads the column without the deleted filter for that reason.
    for (qint32 key : {top, middle, bottom, leaf}) {
        EXPECT_EQ(tables->GetIndexFromClipKey(key, kModePersonal), -1) << key;
        EXPECT_EQ(env->scalar(kModePersonal, "select itemDeleted from ClipboardItems where lclipkey = " +
                                                 QString::number(key))
                      .toInt(),
                  1)
            << key;
    }
    EXPECT_GE(tables->GetIndexFromClipKey(keep, kModePersonal), 0);
    EXPECT_FALSE(entryCaptions(kPersonalKnowledgeRoot).count("Top"));
}

TEST_P(DialogLogicTest, ReassignMovesTheFolderWithItsChildrenAndNeedsAFolderOutsideIt) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    const qint32 child = addFolder("Child", folder);
    const qint32 grandchild = addText("Grandchild", child);
    const qint32 target = addFolder("Target", kPersonalKnowledgeRoot);
    FolderDeletion folders(*tables, *deletion, *move);
    const qint32 rows = tables->ClipCount;

    EXPECT_FALSE(folders.reassignAllowed(folder, kModePersonal, ItemDestination{}));
    // An unpicked destination is reported as not allowed and, if tried anyway, as Failed. A pick
    // inside the folder gives IntoItself, and the parent stays the root.
    EXPECT_EQ(folders.reassign(folder, kModePersonal, ItemDestination{}), MoveOutcome::Failed);
    EXPECT_EQ(folders.reassign(folder, kModePersonal, picked(child)), MoveOutcome::IntoItself);
    EXPECT_EQ(row(folder).lParentKey, kPersonalKnowledgeRoot);

    ASSERT_EQ(folders.reassign(folder, kModePersonal, picked(target)), MoveOutcome::Done);
    // Reassigning moves the folder instead of deleting it, so the row count is unchanged. The
    // child stays under the folder, and the grandchild goes from level 3 to 4.
    EXPECT_EQ(tables->ClipCount, rows) << "nothing deleted";
    EXPECT_EQ(row(folder).lParentKey, target);
    EXPECT_EQ(row(child).lParentKey, folder);
    EXPECT_EQ(row(grandchild).iLevel, 4);
    EXPECT_EQ(stored("lparentkey", folder).toInt(), target);
    EXPECT_TRUE(entryCaptions(target).count("Folder"));
    EXPECT_TRUE(entryCaptions(child).count("Grandchild"));
}

// Each fixture test runs once on SQLite and once on Postgres, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DialogLogicTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
