/*
 * Tests moving and copying items between folders and between the Shared and Personal databases
 * through ItemMove, once on SQLite and once on Postgres. The fixture builds a small tree in each
 * database and keeps real popups for it, so each test can check three views after a move: the
 * in-memory table, the stored rows and the popup entries. A move between databases leaves a
 * MoveJournal record behind when it cannot finish, and one test feeds that record to
 * finishInterruptedMove to check how the next start finishes or undoes it. A derived fixture
 * stores a folder of many rows whose texts are not loaded, to check inserts that need several
 * statements and the range that new keys come from.
 */
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "store/move/ItemMove.h"
#include "store/move/MoveJournal.h"

#include <QFile>
#include <QFileInfo>
#include <set>

using namespace mivora;

namespace {

// Keys of the knowledge roots that the fixture's trees hang under. orphans() below writes 2 and 5
// into its query as the roots, so these two values must stay in step with it.
constexpr qint32 kSharedKnowledgeRoot = 2;
constexpr qint32 kPersonalKnowledgeRoot = 5;

/// A small tree in each database, with popups kept by a real menu builder:
///   Shared:   Tools > Scripts > Deploy (text);  Tools > Notes (text);  Archive (folder)
///   Personal: Mine > Snippet (text)
class MoveTest : public test::StoreWithMenusTest {
protected:
    // If the base fixture skipped or failed, this returns before building anything, so no test
    // body runs against a half-built tree.
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The builder is handed to the store before any item is added, so the items added below
        // are added with the menus already attached.
        db->setMenus(builder.get());
        move = std::make_unique<ItemMove>(*tables, *db, *builder, messages);
        // Parents are added before their children because each child needs its parent's key. Tools
        // and Archive sit at level 1 under the Shared root, Scripts and Notes at level 2, and
        // Deploy at level 3.
        tools = addFolder("Tools", kSharedKnowledgeRoot, kModeShared);
        scripts = addFolder("Scripts", tools, kModeShared);
        deploy = addText("Deploy", scripts, kModeShared);
        notes = addText("Notes", tools, kModeShared);
        archive = addFolder("Archive", kSharedKnowledgeRoot, kModeShared);
        mine = addFolder("Mine", kPersonalKnowledgeRoot, kModePersonal);
        snippet = addText("Snippet", mine, kModePersonal);
    }

    // Returns the new item's key, not its row. The body is the caption plus " body", and the tests
    // compare against that text, for example "Deploy body".
    qint32 addText(const QString& caption, qint32 parent, DbMode mode) {
        const qint32 row =
            db->AddNewItemToTable(caption, caption + " body", parent, mode, kCategoryKnowledge);
        EXPECT_GE(row, 0);
        return tables->clip(row).lClipKey;
    }
    // The row is added as a plain item, then marked as a folder and saved again with kUpdateStyle,
    // so the database also holds the folder style.
    qint32 addFolder(const QString& caption, qint32 parent, DbMode mode) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, mode, kCategoryKnowledge);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, mode));
        return tables->clip(row).lClipKey;
    }
    // On a missing key the expectation fails and row 0 is used, so the caller never indexes row
    // -1. The fields returned in that case belong to an unrelated row.
    const ClipRecord& record(qint32 key, DbMode mode) {
        const qint32 row = tables->GetIndexFromClipKey(key, mode);
        EXPECT_GE(row, 0) << "no row of key " << key;
        return tables->clip(row < 0 ? 0 : row);
    }
    // Collects the trimmed captions of a folder's popup as a set, so neither the order of the
    // entries nor their padding affects the comparisons.
    std::set<QString> entries(qint32 parentKey, DbMode mode) {
        std::set<QString> captions;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, mode)))
            captions.insert(entry.text.trimmed());
        return captions;
    }
    // Reads one column straight from the database and skips soft-deleted rows. A null QVariant
    // therefore means the key has no live row in that database.
    QVariant stored(DbMode mode, const QString& column, qint32 key) {
        return env->scalar(mode, "select " + column +
                                     " from ClipboardItems where itemDeleted is null and lclipkey = " +
                                     QString::number(key));
    }
    // Counts live rows only; rows marked by itemDeleted are left out of the count.
    qint64 liveRows(DbMode mode) {
        return env->scalar(mode, "select count(*) from ClipboardItems where itemDeleted is null")
            .toLongLong();
    }
    // Reads the body from ClipboardMemo by key. It does not look at itemDeleted.
    QString storedBody(DbMode mode, qint32 key) {
        return env
            ->scalar(mode, "select musertext from ClipboardMemo where lmemokey = " + QString::number(key))
            .toString();
    }
    // The destination is the folder's key and mode, its iTextOrTemplate, and the level one below
    // the folder. Archive is at level 1, so Tools lands at level 2, Scripts at 3 and Deploy at 4,
    // as the first test checks.
    MoveDestination under(qint32 folderKey, DbMode mode) {
        const ClipRecord& folder = record(folderKey, mode);
        return {folderKey, mode, folder.iTextOrTemplate, static_cast<qint16>(folder.iLevel + 1)};
    }

    test::ScriptedMessages messages;
    std::unique_ptr<ItemMove> move;
    qint32 tools = 0, scripts = 0, deploy = 0, notes = 0, archive = 0, mine = 0, snippet = 0;
};

// Within one database the keys stay, the whole subtree follows in table, database and menus, and the moved
// folder's popup still shows what is in it.
TEST_P(MoveTest, AFolderMovedWithinItsDatabaseKeepsItsKeysAndTakesItsContentsAlong) {
    // A move inside one database is expected to keep every key. Checks come from three sides: the
    // table's records, the stored columns and the popups.
    const MoveResult result =
        move->MoveOrCopyItem(MoveKind::Move, tools, kModeShared, under(archive, kModeShared));

    ASSERT_TRUE(result.done());
    EXPECT_EQ(result.key, tools);
    EXPECT_EQ(record(tools, kModeShared).lParentKey, archive);
    // Each level in the subtree shifts by the same amount: Tools goes from 1 to 2, Scripts to 3
    // and Deploy to 4.
    EXPECT_EQ(record(tools, kModeShared).iLevel, 2);
    EXPECT_EQ(record(scripts, kModeShared).iLevel, 3);
    EXPECT_EQ(record(deploy, kModeShared).iLevel, 4);
    // The stored path is recomputed for descendants, not only for the moved folder itself.
    EXPECT_TRUE(record(deploy, kModeShared).fullyQualifiedName.toString().contains("Archive"));
    EXPECT_EQ(stored(kModeShared, "lparentkey", tools).toInt(), archive);
    EXPECT_EQ(stored(kModeShared, "ilevel", deploy).toInt(), 4);
    EXPECT_EQ(storedBody(kModeShared, deploy), "Deploy body");

    // The popup of the old parent loses the entry and the popup of the new parent gains it.
    EXPECT_FALSE(entries(kSharedKnowledgeRoot, kModeShared).count("Tools"));
    EXPECT_TRUE(entries(archive, kModeShared).count("Tools"));
    // The moved folder's own popup still lists its children.
    EXPECT_EQ(entries(tools, kModeShared), (std::set<QString>{"Scripts", "Notes"}));
    EXPECT_EQ(entries(scripts, kModeShared), (std::set<QString>{"Deploy"}));
}

// To the other database: every row is stored there under a new key before the source rows go, and texts
// that were never loaded travel too.
TEST_P(MoveTest, AFolderMovedToTheOtherDatabaseGetsNewKeysAndKeepsEveryText) {
    ClipRecord& unloaded = tables->clip(tables->GetIndexFromClipKey(deploy, kModeShared));
    unloaded.bCached = false;
    unloaded.mUserText.clear();
    // Taken before the move so that the four new Personal rows can be counted.
    const qint64 personalBefore = liveRows(kModePersonal);

    const MoveResult result =
        move->MoveOrCopyItem(MoveKind::Move, tools, kModeShared, under(mine, kModePersonal));

    ASSERT_TRUE(result.done());
    EXPECT_EQ(GetDBModeFromKey(result.key), kModePersonal);
    // Four rows arrive: Tools, Scripts, Deploy and Notes.
    EXPECT_EQ(liveRows(kModePersonal), personalBefore + 4);
    for (qint32 gone : {tools, scripts, deploy, notes}) {
        // A source row is gone from both sides: its key has no row in the table and no live stored
        // row.
        EXPECT_EQ(tables->GetIndexFromClipKey(gone, kModeShared), -1);
        EXPECT_TRUE(stored(kModeShared, "lclipkey", gone).isNull()) << gone << " still live in Shared";
    }
    const ClipRecord& moved = record(result.key, kModePersonal);
    EXPECT_EQ(moved.lParentKey, mine);
    // The children get new keys in Personal, so Scripts is found by its caption under the new key
    // of Tools.
    const qint32 newScripts = tables->FindChildFolderKey("Scripts", result.key, kModePersonal);
    ASSERT_GT(newScripts, 0);
    std::vector<qint32> children;
    // A return of 0 means exactly one child, so children[0] is the copied Deploy.
    ASSERT_EQ(tables->GetChildIndexes(newScripts, kModePersonal, children), 0);
    const ClipRecord& newDeploy = tables->clip(children[0]);
    EXPECT_EQ(newDeploy.mUserText, "Deploy body");
    // Mine sits at level 1, so the copied Tools is at level 2, Scripts at 3 and Deploy at 4.
    EXPECT_EQ(newDeploy.iLevel, 4);
    EXPECT_EQ(storedBody(kModePersonal, newDeploy.lClipKey), "Deploy body");
    // The stored parent of the copied child is the copy's new key, not the key it had in Shared.
    EXPECT_EQ(stored(kModePersonal, "lparentkey", newDeploy.lClipKey).toInt(), newScripts);

    EXPECT_FALSE(entries(kSharedKnowledgeRoot, kModeShared).count("Tools"));
    EXPECT_TRUE(entries(mine, kModePersonal).count("Tools"));
    EXPECT_EQ(entries(newScripts, kModePersonal), (std::set<QString>{"Deploy"}));
}

TEST_P(MoveTest, ACopyLeavesTheSourceAndStoresTheWholeSubtreeUnderNewKeys) {
    // Counted before the copy so the two new rows can be checked.
    const qint64 sharedBefore = liveRows(kModeShared);

    const MoveResult result =
        move->MoveOrCopyItem(MoveKind::Copy, scripts, kModeShared, under(archive, kModeShared));

    ASSERT_TRUE(result.done());
    EXPECT_NE(result.key, scripts);
    // Two rows are added: the copy of Scripts and the copy of Deploy.
    EXPECT_EQ(liveRows(kModeShared), sharedBefore + 2);
    // The original stays under Tools and keeps its own children.
    EXPECT_EQ(record(scripts, kModeShared).lParentKey, tools);
    EXPECT_EQ(record(result.key, kModeShared).lParentKey, archive);
    EXPECT_EQ(entries(result.key, kModeShared), (std::set<QString>{"Deploy"}));
    EXPECT_EQ(entries(scripts, kModeShared), (std::set<QString>{"Deploy"}));
    EXPECT_TRUE(entries(archive, kModeShared).count("Scripts"));
}

// Nothing may end up inside itself, whoever asks; a refused or impossible move changes nothing.
TEST_P(MoveTest, RefusedMovesChangeNothing) {
    struct Case {
        const char* name;
        MoveKind kind;
        qint32 source;
        qint32 destination;
        MoveOutcome expected;
    };
    // The destination is given by hand: iTextOrTemplate 15 and level 3 are passed as they stand.
    // Key 31999 has no row in the fixture's tree.
    const Case cases[] = {
        {"onto itself", MoveKind::Move, tools, tools, MoveOutcome::IntoItself},
        {"into its child", MoveKind::Move, tools, scripts, MoveOutcome::IntoItself},
        {"a copy into its grandchild", MoveKind::Copy, tools, deploy, MoveOutcome::IntoItself},
        {"a source that is gone", MoveKind::Move, 31999, archive, MoveOutcome::SourceGone},
    };
    // Rows and the table's count are taken before the cases, so any partial change made by any
    // case would show at the end.
    const qint64 rowsBefore = liveRows(kModeShared);
    const qint32 countBefore = tables->ClipCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MoveResult result =
            move->MoveOrCopyItem(c.kind, c.source, kModeShared, {c.destination, kModeShared, 15, 3});
        EXPECT_EQ(result.outcome, c.expected);
        // After each case, Tools is checked both in memory and in the database.
        EXPECT_EQ(record(tools, kModeShared).lParentKey, kSharedKnowledgeRoot);
        EXPECT_EQ(stored(kModeShared, "lparentkey", tools).toInt(), kSharedKnowledgeRoot);
    }
    EXPECT_EQ(liveRows(kModeShared), rowsBefore);
    EXPECT_EQ(tables->ClipCount, countBefore);
    // Only the vanished source puts a message into shown; the three into-itself refusals add
    // nothing to it.
    EXPECT_EQ(messages.shown, QStringList{"The source item no longer exists"});
}

// Only the in-memory table is changed: Tools now lies below Scripts, so the chain of parents goes
// Scripts, Tools, Scripts and so on.
TEST_P(MoveTest, AParentChainThatLoopsEndsTheWalk) {
    tables->clip(tables->GetIndexFromClipKey(tools, kModeShared)).lParentKey = scripts;
    // Archive is not on the looping chain that starts at Deploy, so the walk must stop without
    // finding it and return false.
    EXPECT_FALSE(move->IsWithinItSelf(archive, kModeShared, deploy, kModeShared));
    // Deploy lies within Scripts, so the answer is true.
    EXPECT_TRUE(move->IsWithinItSelf(scripts, kModeShared, deploy, kModeShared));
    // With the two items in different modes, the answer is false.
    EXPECT_FALSE(move->IsWithinItSelf(scripts, kModeShared, deploy, kModePersonal));
}

// When the source rows cannot be removed after the copy was stored, the copy is taken back: the item stays
// where it was, once, with its text.
TEST_P(MoveTest, AMoveWhoseSourceCannotBeRemovedLeavesTheItemWhereItWas) {
    // Dropping this table makes removing the Shared source rows fail after the Personal copy has
    // been stored.
    env->execute(kModeShared, "drop table ClipboardMemoHistory");
    const qint64 personalBefore = liveRows(kModePersonal);

    const MoveResult result =
        move->MoveOrCopyItem(MoveKind::Move, scripts, kModeShared, under(mine, kModePersonal));

    EXPECT_EQ(result.outcome, MoveOutcome::Failed);
    // The copy stored in Personal was taken back, so Personal has as many live rows as before.
    EXPECT_EQ(liveRows(kModePersonal), personalBefore);
    EXPECT_EQ(record(scripts, kModeShared).lParentKey, tools);
    EXPECT_EQ(storedBody(kModeShared, deploy), "Deploy body");
    EXPECT_TRUE(entries(tools, kModeShared).count("Scripts"));
    EXPECT_FALSE(entries(mine, kModePersonal).count("Scripts"));
    // The failed removal is logged under the name DBDeleteClips.
    EXPECT_TRUE(env->profile.logText().contains("DBDeleteClips"));
}

// Where a program that ended half-way leaves a move between the databases, and what the next start makes of
// it: each moved item ends up in exactly one database. The first state is the one a kill after the copies'
// commit leaves (here both removals are refused, which leaves the same); the others follow from it.
TEST_P(MoveTest, AMoveCutShortIsFinishedOrUndoneOnTheNextStart) {
    // The journal uses its default path, the same one the move writes to.
    const MoveJournal journal;
    const bool sqlite = GetParam() == test::EngineParam::Sqlite;
    // Installs or drops a trigger in both databases that aborts any update setting itemDeleted.
    // Soft deletes are refused, while inserts still pass. Postgres needs a trigger function;
    // create or replace lets this function be installed again later, because dropping the trigger
    // leaves the function in place.
    const auto refuseRemovals = [&](bool refuse) {
        for (const DbMode mode : {kModeShared, kModePersonal}) {
            if (!refuse) {
                env->execute(mode, sqlite ? "drop trigger refuse" : "drop trigger refuse on ClipboardItems");
                continue;
            }
            if (sqlite) {
                env->execute(mode,
                             "create trigger refuse before update on ClipboardItems when new.itemDeleted is "
                             "not null begin select raise(abort, 'refused'); end");
            } else {
                env->execute(mode, "create or replace function refuse() returns trigger language plpgsql as "
                                   "$$ begin raise exception 'refused'; end $$");
                env->execute(mode, "create trigger refuse before update on ClipboardItems for each row when "
                                   "(new.itemDeleted is not null) execute procedure refuse()");
            }
        }
    };
    // The captions come from fixed literals in this test, so the caption is written into the query
    // directly.
    const auto liveWithCaption = [&](DbMode mode, const QString& caption) {
        return env
            ->scalar(mode, "select count(*) from ClipboardItems where itemDeleted is null and smenutext = '" +
                               caption + "'")
            .toInt();
    };
    // Counts Shared body history rows, to check that a recovery sends each body to the history at
    // most once.
    const auto history = [&] {
        return env->scalar(kModeShared, "select count(*) from ClipboardMemoHistory").toInt();
    };

    // The copies commit in Personal, but removing the Shared originals is refused. This leaves
    // both copies and the journal, the same state a kill after the commit would leave.
    refuseRemovals(true);
    EXPECT_EQ(move->MoveOrCopyItem(MoveKind::Move, scripts, kModeShared, under(mine, kModePersonal)).outcome,
              MoveOutcome::Failed);
    refuseRemovals(false);
    // The log is printed on failure to show why the record is missing.
    ASSERT_TRUE(QFile::exists(journal.path())) << "the record outlives a move that could not end\n"
                                               << env->profile.logText().toStdString();
    for (const char* caption : {"Scripts", "Deploy"}) {
        EXPECT_EQ(liveWithCaption(kModeShared, caption), 1) << caption;
        EXPECT_EQ(liveWithCaption(kModePersonal, caption), 1) << caption << ": the state a kill leaves";
    }
    // Until then another move between the databases would overwrite the record: it is refused.
    EXPECT_EQ(
        move->MoveOrCopyItem(MoveKind::Move, snippet, kModePersonal, under(archive, kModeShared)).outcome,
        MoveOutcome::Failed);
    // The refused move stored nothing in Shared.
    EXPECT_EQ(liveWithCaption(kModeShared, "Snippet"), 0);
    ASSERT_FALSE(messages.boxes.empty());
    EXPECT_TRUE(messages.boxes.back().text.contains("restart Mivora"))
        << messages.boxes.back().text.toStdString();
    // The record's bytes are kept so that the second case can put the same record back after the
    // first recovery deleted it.
    QFile file(journal.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray record = file.readAll();
    file.close();
    // The record must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(journal.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    struct Case {
        const char* name;
        std::function<void()> prepare;
        MoveRecovery expected;
        int inShared;
        int inPersonal;
    };
    // The cases run in order on shared state. The first finishes the move; the second replays the
    // same record when the originals are already gone; the third gives a record whose copies never
    // committed. Each case ends with Scripts and Deploy only in Personal.
    const Case cases[] = {
        {"the copies were stored, the originals not removed", [] {}, MoveRecovery::Completed, 0, 1},
        {"the originals were removed too, only the record is left",
         [&] {
             QFile again(journal.path());
             again.open(QIODevice::WriteOnly);
             again.write(record);
         },
         MoveRecovery::Completed, 0, 1},
        {"the program ended before the copies committed",
         [&] {
             // A hand-written record going from Personal to Shared under the Shared root, with key
             // 30000, which has no row there. Recovery must undo it and leave Mine in Personal.
             MoveRecord notStored{kModePersonal,        kModeShared,     "Mine",
                                  kSharedKnowledgeRoot, {{mine, false}}, {30000}};
             ASSERT_TRUE(journal.write(notStored));
         },
         MoveRecovery::Undone, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const int historyBefore = history();
        // Every case must end with the record deleted, whichever way it was resolved.
        EXPECT_EQ(finishInterruptedMove(env->session, *db, journal), c.expected);
        EXPECT_FALSE(QFile::exists(journal.path()));
        for (const char* caption : {"Scripts", "Deploy"}) {
            EXPECT_EQ(liveWithCaption(kModeShared, caption), c.inShared) << caption;
            EXPECT_EQ(liveWithCaption(kModePersonal, caption), c.inPersonal) << caption;
        }
        EXPECT_EQ(liveWithCaption(kModePersonal, "Mine"), 1);
        // A body may go to the history once per recovery at most, even when the record is
        // replayed.
        EXPECT_LE(history() - historyBefore, 1) << "a body goes to the history once";
    }
    EXPECT_TRUE(env->profile.logText().contains("it was completed")) << env->profile.logText().toStdString();
    EXPECT_TRUE(env->profile.logText().contains("the items stay where they were"));

    // A record nobody can read decides nothing and is kept.
    QFile garbage(journal.path());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{\"from\": 2");
    garbage.close();
    // A truncated JSON record cannot be parsed. Recovery fails and keeps the file so nothing is
    // decided from it.
    EXPECT_EQ(finishInterruptedMove(env->session, *db, journal), MoveRecovery::Failed);
    EXPECT_TRUE(QFile::exists(journal.path()));
    // A journal whose file does not exist means there is nothing to recover.
    EXPECT_EQ(finishInterruptedMove(env->session, *db, MoveJournal(journal.path() + ".none")),
              MoveRecovery::NothingToDo);
}

TEST_P(MoveTest, AMoveTheDatabaseRefusesChangesNothing) {
    // Without ClipboardMemo in Personal no body can be stored there. Both the move and the copy
    // must fail before changing anything.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    const qint32 countBefore = tables->ClipCount;

    EXPECT_EQ(move->MoveOrCopyItem(MoveKind::Move, deploy, kModeShared, under(mine, kModePersonal)).outcome,
              MoveOutcome::Failed);
    EXPECT_EQ(move->MoveOrCopyItem(MoveKind::Copy, deploy, kModeShared, under(mine, kModePersonal)).outcome,
              MoveOutcome::Failed);

    EXPECT_EQ(tables->ClipCount, countBefore);
    EXPECT_EQ(record(deploy, kModeShared).lParentKey, scripts);
    EXPECT_EQ(stored(kModeShared, "lparentkey", deploy).toInt(), scripts);
    EXPECT_EQ(entries(mine, kModePersonal), (std::set<QString>{"Snippet"}));
}

/// A Shared folder of `rows` rows below the knowledge root whose texts are not in memory, to move to the
/// Personal folder "Mine".
class LargeFolderMoveTest : public MoveTest {
protected:
    // Start of the key run for the large folder. The Edge case starts 2000 above it, so the two
    // folders' keys never overlap.
    static constexpr qint32 kFirstKey = -20000;

    /// Stored and loaded as a start-up would, its entry in the root's popup.
    qint32 storeLarge(qint32 firstKey, int rows, const QString& caption) {
        // Stored at level 1 under the Shared root. itemAdded gives the folder its entry in the
        // root's popup, as a start-up load would.
        const qint32 key = storeLargeFolder(kModeShared, kSharedKnowledgeRoot, 1, firstKey, rows, caption);
        builder->itemAdded(tables->GetIndexFromClipKey(key, kModeShared));
        return key;
    }
    QString inRange(qint32 firstKey, int rows) const {
        // A half-open range: firstKey is included and firstKey + rows is not.
        return QString(" lclipkey >= %1 and lclipkey < %2").arg(firstKey).arg(firstKey + rows);
    }
    qint64 count(DbMode mode, const QString& sql) { return env->scalar(mode, sql).toLongLong(); }
    /// Texts of a database below `level` whose body is the one stored with them.
    qint64 textsWithTheirBodies(DbMode mode, const QString& caption, int level) {
        // A text counts only if it is live, is at the given level, has a caption that contains the
        // folder's caption followed by " text", and has a body equal to "Body of " plus its
        // caption. A body that went to the wrong key therefore drops the count.
        return count(mode,
                     QString("select count(*) from ClipboardItems i, ClipboardMemo m where "
                             "i.itemDeleted is null and i.lclipkey = m.lmemokey and m.musertext = "
                             "'Body of ' || i.smenutext and i.smenutext like '%1 text%' and i.ilevel = %2")
                         .arg(caption)
                         .arg(level));
    }
    /// Live rows of a database whose folder is not a live row (the roots aside).
    qint64 orphans(DbMode mode) {
        // Roots 2 and 5 are excluded, because top-level rows have no live row as their parent.
        return count(mode,
                     "select count(*) from ClipboardItems where itemDeleted is null and lparentkey not in "
                     "(select lclipkey from ClipboardItems where itemDeleted is null) and lparentkey "
                     "not in (2, 5)");
    }
};

// More rows than one statement carries, with keys in one run after the newest; and keys that reach the end
// of the range and go on from the lowest free one.
TEST_P(LargeFolderMoveTest, AFolderOfManyRowsArrivesWholeInTheOtherDatabase) {
    // Thousand has 1000 rows, of which 11 are folders. Edge has 30 rows, of which 2 are folders,
    // and first adds a Personal row with key 32760. New keys after that one then run past 32767
    // and must continue from the lowest free key.
    struct Case {
        const char* caption;
        qint32 firstKey;
        int rows;
        int folders;
        qint32 newestPersonalKey; ///< 0: none beside the fixture's
    };
    const Case cases[] = {
        {"Thousand", kFirstKey, 1000, 11, 0},
        {"Edge", kFirstKey + 2000, 30, 2, 32760},
    };
    // The large folder lands one level below Mine, its subfolders two levels below and its texts
    // three levels below.
    const int textLevel = record(mine, kModePersonal).iLevel + 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The raw insert puts key 32760 into Personal as the newest key, so the next keys cross
        // the top of the range.
        if (c.newestPersonalKey)
            env->execute(kModePersonal, QString("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,"
                                                "smenutext,ilevel,icategory,versionnumber) values (%1,0,5,"
                                                "'Newest',1,15,1)")
                                            .arg(c.newestPersonalKey));
        const qint32 large = storeLarge(c.firstKey, c.rows, c.caption);
        const qint64 personalBefore = liveRows(kModePersonal);
        const qint64 sharedBodiesBefore = count(kModeShared, "select count(*) from ClipboardMemo");

        const MoveResult result =
            move->MoveOrCopyItem(MoveKind::Move, large, kModeShared, under(mine, kModePersonal));

        ASSERT_TRUE(result.done());
        EXPECT_EQ(liveRows(kModePersonal), personalBefore + c.rows);
        // Every text of the folder arrives with its body; the folders have no body to check.
        EXPECT_EQ(textsWithTheirBodies(kModePersonal, c.caption, textLevel), c.rows - c.folders);
        // Every live Personal key stays within 1001 to 32767, including in the Edge case.
        EXPECT_EQ(count(kModePersonal, "select count(*) from ClipboardItems where itemDeleted is null and "
                                       "(lclipkey < 1001 or lclipkey > 32767)"),
                  0);
        EXPECT_EQ(orphans(kModePersonal), 0);
        EXPECT_EQ(stored(kModePersonal, "lparentkey", result.key).toInt(), mine);
        EXPECT_EQ(count(kModeShared, "select count(*) from ClipboardItems where itemDeleted is null and" +
                                         inRange(c.firstKey, c.rows)),
                  0);
        // The Shared bodies shrink by the number of texts moved, so every source body is removed.
        EXPECT_EQ(count(kModeShared, "select count(*) from ClipboardMemo"),
                  sharedBodiesBefore - (c.rows - c.folders));
        EXPECT_TRUE(entries(mine, kModePersonal).count(c.caption));
        std::vector<qint32> children;
        tables->GetChildIndexes(result.key, kModePersonal, children);
        // The moved folder's direct children in the table are all the folders except itself.
        EXPECT_EQ(children.size(), std::size_t(c.folders - 1));
    }
}

// The destination refuses a row deep inside the folder, after it took others in the same transaction.
TEST_P(LargeFolderMoveTest, AnInsertRefusedHalfWayLeavesTheSourceComplete) {
    constexpr int kRows = 1000;
    const qint32 large = storeLarge(kFirstKey, kRows, "Large");
    // The trigger aborts only the insert of row 777, deep inside a batch of 1000, after earlier
    // rows of the same transaction were accepted.
    if (GetParam() == test::EngineParam::Sqlite) {
        env->execute(kModePersonal,
                     "create trigger refuse before insert on ClipboardItems when "
                     "new.smenutext = 'Large text 777' begin select raise(abort, 'refused'); end");
    } else {
        env->execute(kModePersonal, "create function refuse() returns trigger language plpgsql as "
                                    "$$ begin raise exception 'refused'; end $$");
        env->execute(kModePersonal, "create trigger refuse before insert on ClipboardItems for each row when "
                                    "(new.smenutext = 'Large text 777') execute procedure refuse()");
    }
    const qint64 personalBefore = liveRows(kModePersonal);
    const qint64 personalBodiesBefore = count(kModePersonal, "select count(*) from ClipboardMemo");
    const qint32 rowsBefore = tables->ClipCount;

    EXPECT_EQ(move->MoveOrCopyItem(MoveKind::Move, large, kModeShared, under(mine, kModePersonal)).outcome,
              MoveOutcome::Failed);

    // Nothing from the partial insert stays in Personal, neither rows nor bodies.
    EXPECT_EQ(liveRows(kModePersonal), personalBefore);
    EXPECT_EQ(count(kModePersonal, "select count(*) from ClipboardMemo"), personalBodiesBefore);
    EXPECT_EQ(count(kModeShared, "select count(*) from ClipboardItems where itemDeleted is null and" +
                                     inRange(kFirstKey, kRows)),
              kRows);
    // The source keeps all 989 texts with their bodies at level 3, which is two levels below the
    // folder stored at level 1.
    EXPECT_EQ(textsWithTheirBodies(kModeShared, "Large", 3), kRows - 11);
    EXPECT_EQ(tables->ClipCount, rowsBefore);
    EXPECT_EQ(record(large, kModeShared).lParentKey, kSharedKnowledgeRoot);
    EXPECT_TRUE(entries(kSharedKnowledgeRoot, kModeShared).count("Large"));
    EXPECT_FALSE(entries(mine, kModePersonal).count("Large"));
    // The refused insert is logged under the name DBInsertSubtree.
    EXPECT_TRUE(env->profile.logText().contains("DBInsertSubtree"));
}

// Both fixtures run once on each engine, and each test name carries the engine's name.
INSTANTIATE_TEST_SUITE_P(Engines, LargeFolderMoveTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, MoveTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
