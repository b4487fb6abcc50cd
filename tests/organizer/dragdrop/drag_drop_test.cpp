/*
 * Drives clsDragDrop end to end against a live store on each engine, with ItemDeletion and
 * ItemMove wired in because the drag object needs both. SetUp builds the collaborators in
 * dependency order, routes the three signals into lists the tests read back, and adds a small tree
 * of folders and texts. buffer hands a selection to the drag object. After that, either Paste runs
 * an operation directly, or dropOn goes through mouseDown, Startdragging and DragDrop in that
 * order. Tests check both the in-memory rows and what was stored, so each effect is verified in
 * both places.
 */
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/dragdrop/clsDragDrop.h"
#include "organizer/tree/NodeKey.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"

#include <QTimer>

using namespace mivora;
using namespace mivora::dragdrop;

namespace {

/// Personal knowledge items on one engine, popups kept by a real menu builder:
///   Work (Inner (Deep), Note "note text"), Archive (Letter "letter text"), Spare.
class DragDropTest : public test::StoreWithMenusTest {
protected:
    // If the base set-up skipped this engine or failed fatally, the store cannot be used, so
    // nothing below runs.
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        // The order is required: drag takes deletion and mover by reference, so those two are
        // built first. All three share tables, db and builder.
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
        mover = std::make_unique<ItemMove>(*tables, *db, *builder, messages);
        drag = std::make_unique<clsDragDrop>(*tables, *db, *deletion, *mover);
        // The source name "tvMenuNode" is the one dropOn later passes to DragDrop, and timer is
        // the one the drag-state test checks for activity.
        drag->init("tvMenuNode", &timer);
        // statusBar keeps the latest text, including an empty one that clears it. statuses
        // collects only non-empty texts, so an empty list means no message was ever shown.
        QObject::connect(drag.get(), &clsDragDrop::updatestatusbar, [this](const QString& text) {
            statusBar = text;
            if (!text.isEmpty())
                statuses << text;
        });
        QObject::connect(drag.get(), &clsDragDrop::removeitemtreeview,
                         [this](const QString& key) { removed << key; });
        // placed stores node keys built from the key and mode the signal carries, so a key that
        // moved to the other database shows its new mode.
        QObject::connect(drag.get(), &clsDragDrop::itemPlaced,
                         [this](qint32 key, DbMode mode) { placed << tree::nodeKey(mode, key); });
        // Work, Archive and Spare hang under key 5, which the drag-state test treats as a database
        // root that never moves. Inner and Deep nest below Work, giving three folder levels.
        work = add("Work", {}, 5, true);
        inner = add("Inner", {}, work, true);
        deep = add("Deep", {}, inner, true);
        note = add("Note", "note text", work);
        archive = add("Archive", {}, 5, true);
        letter = add("Letter", "letter text", archive);
        spare = add("Spare", "spare text", 5);
    }

    // The new row is created first; only for folders is the style then changed and saved with
    // kUpdateStyle. The key is returned rather than the row, because rows shift after deletions
    // while keys do not.
    qint32 add(const QString& caption, const QString& body, qint32 parent, bool folder = false,
               DbMode mode = kModePersonal) {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, mode, 15);
        // On failure the profile log is printed, to explain why no row was made.
        EXPECT_GE(row, 0) << env->profile.logText().toStdString();
        if (folder) {
            tables->clip(row).bMenuStyle = kStyleFolder;
            EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, mode));
        }
        return tables->clip(row).lClipKey;
    }
    static QString nk(qint32 key, DbMode mode = kModePersonal) { return tree::nodeKey(mode, key); }
    // Looks the key up afresh on each call and gives nullptr once the key is no longer in tables.
    // The pointer is only good until rows next move.
    const ClipRecord* find(qint32 key, DbMode mode = kModePersonal) {
        const qint32 row = tables->GetIndexFromClipKey(key, mode);
        return row < 0 ? nullptr : &tables->clip(row);
    }
    // Reads one column straight from the database and skips rows flagged as deleted. With
    // "count(*)", an item removed by a move therefore counts 0 and a kept one counts 1.
    QVariant stored(const QString& column, qint32 key, DbMode mode = kModePersonal) {
        return env->scalar(mode,
                           QString("select %1 from ClipboardItems where lclipkey = %2 and itemDeleted is "
                                   "null")
                               .arg(column)
                               .arg(key));
    }
    // Each entry's mode comes from its own key through GetDBModeFromKey. One selection can
    // therefore mix keys of both databases or built-in keys, as the group test does.
    void buffer(std::initializer_list<qint32> keys) {
        ItemSelection items;
        for (qint32 key : keys)
            items.entries.push_back({key, GetDBModeFromKey(key), nk(key, GetDBModeFromKey(key))});
        drag->setCopyItems(items);
    }
    /// A drag of the buffered items from the tree, dropped on a node.
    void dropOn(const QString& target, bool targetIsText = false, const QString& parent = {}) {
        // mouseDown must come before Startdragging: once the button is up, Startdragging fails.
        // The final check holds the rule that any drop ends the drag.
        drag->mouseDown();
        ASSERT_TRUE(drag->Startdragging(true));
        drag->DragDrop("tvMenuNode", target, targetIsText, parent);
        EXPECT_FALSE(drag->isDragging());
    }

    QTimer timer;
    test::ScriptedMessages messages;
    std::unique_ptr<ItemDeletion> deletion;
    std::unique_ptr<ItemMove> mover;
    std::unique_ptr<clsDragDrop> drag;
    QStringList statuses, removed, placed;
    QString statusBar;
    qint32 work = 0, inner = 0, deep = 0, note = 0, archive = 0, letter = 0, spare = 0;
};

// Copy runs first, then Move, on the same Letter. The Move round therefore merges into a text that
// already holds one merge, and each round compares against the text read at its own start. removed
// lists Note only once, because only the Move deletes it.
TEST_P(DragDropTest, TextOnTextMergesAndOnlyAMoveDeletesTheSource) {
    for (MoveKind kind : {MoveKind::Copy, MoveKind::Move}) {
        SCOPED_TRACE(int(kind));
        const QString before = find(letter)->mUserText;
        const ClipRecord source = *find(note);
        buffer({note});
        drag->Paste(kind, nk(letter));
        const ClipRecord* merged = find(letter);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->sMenuText, "Letter");
        // The merged text is the old text, a blank line, a rule of 80 dashes and a line break,
        // with the origin path, "\Note" and the source body at the end.
        EXPECT_TRUE(merged->mUserText.startsWith(before + "\r\n\r\n" + QString(80, '-') + "\r\n"));
        EXPECT_TRUE(merged->mUserText.endsWith("\r\n" + source.fullyQualifiedName.toString() +
                                               "\\Note\r\nnote text"));
        // The stored memo, read with the row's version and encryption flag, must begin the same
        // way; a missing memo becomes an empty string and fails.
        EXPECT_TRUE(db->DBGetMemoData(kModePersonal, letter, merged->iversion, merged->itemencrypted)
                        .value_or(QString())
                        .startsWith(before + "\r\n\r\n---"));
        // After Copy the source is still in memory and stored once; after Move it is in neither
        // place.
        EXPECT_EQ(find(note) != nullptr, kind == MoveKind::Copy);
        EXPECT_EQ(stored("count(*)", note).toInt(), kind == MoveKind::Copy ? 1 : 0);
    }
    EXPECT_EQ(removed, QStringList{nk(note)});
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
}

// Only the source is flagged as enciphered, and it is saved with kUpdateBody so the flag reaches
// the database before the drop.
TEST_P(DragDropTest, MergedItemStaysEncipheredWhenEitherTextWas) {
    ClipRecord& secret = tables->clip(tables->GetIndexFromClipKey(note, kModePersonal));
    secret.itemencrypted = 1;
    ASSERT_TRUE(
        db->SaveItemAndMenu(tables->GetIndexFromClipKey(note, kModePersonal), kUpdateBody, kModePersonal));
    buffer({note});
    // A drop on a text node passes targetIsText and the parent folder's node key, so this goes
    // through the same merge as Paste.
    dropOn(nk(letter), true, nk(archive));
    EXPECT_EQ(find(letter)->itemencrypted, 1);
    EXPECT_EQ(stored("itemencrypted", letter).toInt(), 1);
    // Sorting by versionnumber descending puts the newest memo version first. Its raw stored text
    // must not contain the source's plain words, while the row in memory holds them readable.
    const QString raw = env->scalar(kModePersonal, QString("select musertext from ClipboardMemo where "
                                                           "lmemokey = %1 order by versionnumber desc")
                                                       .arg(letter))
                            .toString();
    EXPECT_FALSE(raw.contains("note text")) << "stored enciphered";
    EXPECT_TRUE(find(letter)->mUserText.endsWith("note text"));
}

// The source is marked as not cached and its text is cleared, and the memo table is dropped.
// Reading the source text must then go to the database and fail.
TEST_P(DragDropTest, MergeWithATextThatCannotBeReadChangesNothing) {
    ClipRecord& unread = tables->clip(tables->GetIndexFromClipKey(note, kModePersonal));
    unread.bCached = false;
    unread.mUserText.clear();
    env->execute(kModePersonal, "drop table ClipboardMemo");
    buffer({note});
    dropOn(nk(letter), true, nk(archive));
    EXPECT_EQ(find(letter)->mUserText, "letter text");
    ASSERT_NE(find(note), nullptr) << "the source stays";
    EXPECT_EQ(stored("count(*)", note).toInt(), 1);
    // A failed merge deletes nothing, so no tree node is removed.
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(statusBar, "The texts could not be read; nothing was merged.")
        << "still readable after the drop";
}

// A folder dropped on Letter joins Letter's folder, Archive, as passed in the parent argument.
// Deep's level moves with it, both in memory and in the stored row.
TEST_P(DragDropTest, FolderDroppedOnATextJoinsThatTextsFolderOneLevelBelowIt) {
    buffer({inner});
    dropOn(nk(letter), true, nk(archive));
    ASSERT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString()
                                    << env->profile.logText().toStdString();
    const ClipRecord* moved = find(inner);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->lParentKey, archive);
    EXPECT_EQ(moved->iLevel, find(archive)->iLevel + 1);
    EXPECT_EQ(find(deep)->iLevel, moved->iLevel + 1);
    EXPECT_EQ(stored("lparentkey", inner).toInt(), archive);
    EXPECT_EQ(stored("ilevel", deep).toInt(), moved->iLevel + 1);
    EXPECT_EQ(removed, QStringList{nk(inner)});
    EXPECT_EQ(placed, QStringList{nk(inner)});
}

// Each case is a Move that must be refused with kInvalidOperation, leaving the source's parent
// unchanged in memory and in the database. statuses is cleared per case so exactly one message is
// expected each time.
TEST_P(DragDropTest, RefusedOperationsChangeNothing) {
    struct Case {
        const char* what;
        qint32 source;
        qint32 target;
    };
    const Case cases[] = {
        {"into the folder it is in", note, work},
        {"a folder into its own child", work, inner},
        {"a folder into its grandchild", work, deep},
        {"a folder beside a text of its own", work, note},
        {"onto itself", archive, archive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statuses.clear();
        const qint32 parent = find(c.source)->lParentKey;
        buffer({c.source});
        drag->Paste(MoveKind::Move, nk(c.target));
        EXPECT_EQ(statuses, QStringList{kInvalidOperation});
        EXPECT_EQ(find(c.source)->lParentKey, parent);
        EXPECT_EQ(stored("lparentkey", c.source).toInt(), parent);
    }
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(placed.isEmpty());
}

// Spare is deleted first, so Letter becomes the last row. The selection is taken before Deep is
// deleted, and the ASSERT_NE confirms Letter's row changed, so the drop must look each entry up by
// key. Key 3 is refused, which leaves kSystemEntry on the status bar.
TEST_P(DragDropTest, GroupDropFindsEachRowByKeyAfterADeletionMovedRows) {
    ASSERT_TRUE(deletion->DeleteClip(tables->GetIndexFromClipKey(spare, kModePersonal)));
    // Letter's row is the last now: deleting Deep, after the selection was taken, moves it into Deep's slot.
    buffer({note, letter, 3});
    const qint32 letterRow = tables->GetIndexFromClipKey(letter, kModePersonal);
    ASSERT_TRUE(deletion->DeleteClip(tables->GetIndexFromClipKey(deep, kModePersonal)));
    const qint32 target = inner;
    ASSERT_NE(tables->GetIndexFromClipKey(letter, kModePersonal), letterRow);
    dropOn(nk(target));
    for (qint32 key : {note, letter}) {
        SCOPED_TRACE(key);
        ASSERT_NE(find(key), nullptr);
        EXPECT_EQ(find(key)->lParentKey, target);
        EXPECT_EQ(stored("lparentkey", key).toInt(), target);
    }
    EXPECT_EQ(statusBar, kSystemEntry) << "the built-in entry is skipped, the others move";
}

// After the move, the only placed key must belong to the shared mode. None of the four old keys
// may remain live in Personal, and the shared database must hold 4 live rows.
TEST_P(DragDropTest, FolderMovedToTheOtherDatabaseTakesItsKeysThereWithEverythingBelowIt) {
    buffer({work});
    drag->Paste(MoveKind::Move, nk(2, kModeShared));
    ASSERT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString()
                                    << env->profile.logText().toStdString();
    ASSERT_EQ(placed.size(), 1);
    const qint32 newKey = tree::keyFromNodeKey(placed[0]);
    EXPECT_EQ(GetDBModeFromKey(newKey), kModeShared);
    for (qint32 key : {work, inner, deep, note})
        EXPECT_EQ(find(key), nullptr) << key;
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardItems where itemDeleted is null and "
                                         "lclipkey in (" +
                                             QString("%1,%2,%3,%4").arg(work).arg(inner).arg(deep).arg(note) +
                                             ")")
                  .toInt(),
              0);
    EXPECT_EQ(
        env->scalar(kModeShared, "select count(*) from ClipboardItems where itemDeleted is null").toInt(), 4);
    std::vector<qint32> children;
    EXPECT_EQ(tables->GetChildIndexes(newKey, kModeShared, children), 1) << "Inner and Note";
}

// Buffering key 5 and pressing starts the timer, but Startdragging refuses the root. That cancel
// also releases the button, so Note cannot start dragging until mouseDown is called again.
TEST_P(DragDropTest, DragStateFollowsTheButtonAndFeedbackNamesTheOperation) {
    buffer({5});
    drag->mouseDown();
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(drag->Startdragging(true)) << "a database root never moves";
    EXPECT_FALSE(drag->isDragging());

    buffer({note});
    EXPECT_FALSE(drag->Startdragging(true)) << "the button went up with the cancel";
    drag->mouseDown();
    ASSERT_TRUE(drag->Startdragging(true));
    statuses.clear();
    // Note already sits in Work, so hovering there is refused with kNotHere. Hovering over Archive
    // offers a move and over Letter a merge, each named in the status text.
    EXPECT_FALSE(drag->DragOverFeedback(nk(work), "Personal"));
    EXPECT_TRUE(drag->DragOverFeedback(nk(archive), "Personal"));
    EXPECT_TRUE(drag->DragOverFeedback(nk(letter), "Archive"));
    EXPECT_EQ(statuses,
              (QStringList{kNotHere, "[Move] Note [under folder] Archive", "[Merge] Note [with] Letter"}));
    EXPECT_FALSE(drag->acceptsSource("txtSearch"));
    EXPECT_TRUE(drag->acceptsSource("lvItems"));

    // Key code 27 ends the drag, so the DragDrop that follows changes nothing.
    drag->KeyDown(27);
    EXPECT_FALSE(drag->isDragging());
    drag->DragDrop("tvMenuNode", nk(archive), false, {});
    EXPECT_EQ(find(note)->lParentKey, work) << "a drop after Escape does nothing";

    drag->mouseDown();
    // mouseUp during a drag ends it and also stops the timer that mouseDown started.
    ASSERT_TRUE(drag->Startdragging(false));
    drag->mouseUp();
    EXPECT_FALSE(drag->isDragging());
    EXPECT_FALSE(timer.isActive());
}

// Every test runs once per engine, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DragDropTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
