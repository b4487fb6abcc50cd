/*
 * Tests SharedRefresh, which brings rows another program writes to the Shared database into this
 * program's item table and Shared popups, on SQLite and Postgres. The fixture runs a second
 * ItemDatabase over its own ItemTables as that writer. It loads Shared as at start-up and builds
 * the popups before creating the refresh. Each test writes through the writer or plain SQL, then
 * calls tick() and checks the RefreshResult, the table, the popups held in the MenuStore and the
 * RecordingListener. The cases are new, renamed and moved items, a row stamped in the refresh
 * point's second, an outage, a lost kept connection and a long open transaction.
 */
#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/Database.h"
#include "sharing/ChangeAnnouncement.h"
#include "sharing/SharedRefresh.h"

#include <QFile>
#include <algorithm>
#include <set>

using namespace mivora;

namespace {

// Used as the parent of top-level Shared folders and items, and as the popup the root entries are
// read from.
constexpr qint32 kSharedKnowledgeRoot = 2;

// Records each row and mode the refresh reports, in call order, so tests can count the calls and
// map rows back to keys.
class RecordingListener : public RefreshListener {
public:
    void NotifiedOfNewItem(qint32 row, DbMode mode) override { added.push_back({row, mode}); }
    void NotifiedOfChangedItem(qint32 row, DbMode mode) override { changed.push_back({row, mode}); }
    std::vector<std::pair<qint32, DbMode>> added, changed;
};

/// This program, started over a Shared database that another program (its own table and statements, the same
/// database) keeps writing to.
class RefreshTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The writer shares the session, and so the Shared database, but keeps its own table.
        writer = std::make_unique<ItemDatabase>(env->session, writerTables);
        writerTables.resetClipTable();
        // The folder and item are written before the start-up load below, so they arrive with it
        // and are not new to the refresh.
        teamFolder = writerFolder("Team", kSharedKnowledgeRoot);
        existing = writerText("Existing", teamFolder);

        builder = std::make_unique<MenuBuilder>(env->session, *tables, *db, store, nullptr, 100);
        builder->LoadRootMenuFromArray();
        // The boundary is set after the root menu is loaded, so the popups are built only from the
        // Shared rows loaded next.
        tables->SystemItemBoundary = tables->ClipCount;
        db->loadSharedAtStartUp();
        ASSERT_TRUE(builder->BuildTemporaryMenus(tables->SystemItemBoundary + 1, tables->ClipCount,
                                                 tables->clipRows()));
        // Created after the popups exist, since the refresh updates them through the builder.
        refresh = std::make_unique<SharedRefresh>(env->session, *tables, *db, *builder);
        refresh->setListener(&listener);
    }

    qint32 writerText(const QString& caption, qint32 parent) {
        const qint32 row = writer->AddNewItemToTable(caption, caption + " body", parent, kModeShared, 15);
        // Returns the key, not the row, because rows differ between the writer's table and this
        // program's table.
        return writerTables.clip(row).lClipKey;
    }
    qint32 writerFolder(const QString& caption, qint32 parent) {
        const qint32 row = writer->AddNewItemToTable(caption, QString(), parent, kModeShared, 15);
        // The style goes to the database through a separate update after the row is added.
        writerTables.clip(row).bMenuStyle = kStyleFolder;
        writer->RecordUpdate(row, kUpdateStyle, kModeShared);
        return writerTables.clip(row).lClipKey;
    }
    void setChangeTime(qint32 key, const QDateTime& when) {
        // The delimiter around the date literal depends on the engine.
        const QString d = env->session.dateDelimiter(kModeShared);
        env->execute(kModeShared, "update ClipboardItems set lastupdatedatetime = " + d +
                                      platform::sqlDateTime(when) + d +
                                      " where lclipkey = " + QString::number(key));
    }
    // Maps entry id to text, so a key can be looked up. Duplicate ids collapse here, so the move
    // test counts raw entries instead.
    std::map<qint32, QString> popup(qint32 parentKey) {
        std::map<qint32, QString> entries;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, kModeShared)))
            entries[entry.id] = entry.text;
        return entries;
    }
    bool inTable(qint32 key) { return tables->GetIndexFromClipKey(key, kModeShared) >= 0; }

    /// Makes the Shared database unreachable for this program, and reachable again: the file goes away, or
    /// the server database is renamed (from the Personal database on the same server) after its sessions,
    /// the refresh's kept connection among them, are ended as an outage would end them.
    void breakShared() { moveShared(false); }
    void mendShared() { moveShared(true); }
    void moveShared(bool back) {
        if (GetParam() == test::EngineParam::Sqlite) {
            const QString away = sharedFile() + ".away";
            // On SQLite the file is renamed away and back.
            ASSERT_TRUE(back ? QFile::rename(away, sharedFile()) : QFile::rename(sharedFile(), away));
            return;
        }
        const QString name =
            platform::parseConnectionString(env->session.connectionString(kModeShared)).database;
        const QString from = back ? name + "_away" : name;
        const QString to = back ? name : name + "_away";
        // Other sessions are ended only when breaking, because a database with open sessions
        // cannot be renamed. Each end is awaited for up to 5000 ms.
        if (!back)
            env->scalar(
                kModePersonal,
                "select count(pg_terminate_backend(pid, 5000)) from pg_stat_activity where datname = '" +
                    name + "' and pid <> pg_backend_pid()");
        env->execute(kModePersonal, "alter database " + from + " rename to " + to);
    }
    QString sharedFile() const { return env->profile.dataFolder() + "/database/TeamShare.mdb"; }

    ItemTables writerTables{200, 190};
    std::unique_ptr<ItemDatabase> writer;
    platform::MenuStore store;
    std::unique_ptr<MenuBuilder> builder;
    std::unique_ptr<SharedRefresh> refresh;
    RecordingListener listener;
    qint32 teamFolder = 0;
    qint32 existing = 0;
};

TEST_P(RefreshTest, AnotherUsersNewItemsJoinTheTableAndTheirFoldersPopups) {
    ASSERT_TRUE(inTable(existing));
    const qint32 item = writerText("From a teammate", teamFolder);
    const qint32 folder = writerFolder("New folder", teamFolder);
    const qint32 inside = writerText("Inside the new folder", folder);

    // The three rows are written after the start-up load, so they are new to this tick.
    const RefreshResult result = refresh->tick();

    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.reached);
    EXPECT_EQ(std::set<qint32>(result.added.begin(), result.added.end()),
              (std::set<qint32>{item, folder, inside}));
    EXPECT_TRUE(result.changed.empty()) << "rows of the start-up load are not announced again";
    for (qint32 key : {item, folder, inside})
        EXPECT_TRUE(inTable(key)) << key;
    EXPECT_EQ(popup(teamFolder).at(item), "From a teammate");
    EXPECT_TRUE(popup(teamFolder).count(folder));
    EXPECT_EQ(popup(folder).at(inside), "Inside the new folder");
    EXPECT_EQ(listener.added.size(), 3u);
    for (const auto& [row, mode] : listener.added)
        EXPECT_EQ(mode, kModeShared);
    EXPECT_EQ(tables->clip(listener.added.front().first).DBMode, kModeShared);
    // Rows the refresh adds carry no undo mark.
    for (qint32 row = 0; row <= tables->ClipCount; ++row)
        EXPECT_EQ(tables->clip(row).bUndo, 0) << row;

    // A second tick with no writes reports nothing and notifies nobody.
    const RefreshResult quiet = refresh->tick();
    EXPECT_TRUE(quiet.added.empty());
    EXPECT_TRUE(quiet.changed.empty());
    EXPECT_EQ(listener.added.size(), 3u);
}

TEST_P(RefreshTest, RenamedItemShowsItsNewCaptionAndDropsItsCachedBody) {
    const qint32 row = tables->GetIndexFromClipKey(existing, kModeShared);
    // Loads and caches the body, so the check below can show that the rename drops it.
    db->DBGetMemoData(tables->clip(row));
    ASSERT_TRUE(tables->clip(row).bCached);
    const qint32 writerRow = writerTables.GetIndexFromClipKey(existing, kModeShared);
    writerTables.clip(writerRow).sMenuText = "Renamed";
    writer->RecordUpdate(writerRow, kUpdateCaption, kModeShared);

    const RefreshResult result = refresh->tick();

    EXPECT_EQ(result.changed, std::vector<qint32>{existing});
    EXPECT_TRUE(result.added.empty());
    EXPECT_EQ(popup(teamFolder).at(existing), "Renamed");
    EXPECT_EQ(tables->clip(tables->GetIndexFromClipKey(existing, kModeShared)).sMenuText, "Renamed");
    EXPECT_FALSE(tables->clip(tables->GetIndexFromClipKey(existing, kModeShared)).bCached);
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(tables->clip(listener.changed[0].first).lClipKey, existing);
}

// A teammate's move leaves no entry behind in the folder it left; a moved folder takes its popup along.
TEST_P(RefreshTest, MovedItemsLeaveTheirOldFolderForTheNewOne) {
    const qint32 other = writerFolder("Other", kSharedKnowledgeRoot);
    const qint32 sub = writerFolder("Sub", teamFolder);
    const qint32 child = writerText("Child", sub);
    ASSERT_TRUE(refresh->tick().reached);
    ASSERT_TRUE(popup(teamFolder).count(sub));
    // The handle is kept from before the move, so the moved folder can be checked to open the same
    // popup.
    const platform::MenuHandle subPopup = builder->CreateMenuHandle(sub, kModeShared);
    auto move = [&](qint32 key, qint32 parent) {
        const qint32 writerRow = writerTables.GetIndexFromClipKey(key, kModeShared);
        writerTables.clip(writerRow).lParentKey = parent;
        writer->RecordUpdate(static_cast<qint16>(writerRow), kUpdateParent, kModeShared);
    };
    move(existing, kSharedKnowledgeRoot);
    move(sub, other);

    const RefreshResult result = refresh->tick();

    EXPECT_EQ(std::set<qint32>(result.changed.begin(), result.changed.end()),
              (std::set<qint32>{existing, sub}));
    EXPECT_FALSE(popup(teamFolder).count(existing));
    EXPECT_FALSE(popup(teamFolder).count(sub));
    const auto& rootEntries = store.entries(builder->CreateMenuHandle(kSharedKnowledgeRoot, kModeShared));
    // Exactly one root entry, so the moved item is not added twice.
    EXPECT_EQ(std::count_if(rootEntries.begin(), rootEntries.end(),
                            [&](const auto& e) { return e.id == existing; }),
              1);
    const auto& otherEntries = store.entries(builder->CreateMenuHandle(other, kModeShared));
    const auto moved =
        std::find_if(otherEntries.begin(), otherEntries.end(), [&](const auto& e) { return e.id == sub; });
    ASSERT_NE(moved, otherEntries.end());
    EXPECT_EQ(moved->submenu, subPopup) << "the folder opens the popup it had";
    EXPECT_EQ(popup(sub).at(child), "Child");
}

TEST_P(RefreshTest, RowWrittenInTheSameSecondAsThePointIsStillPickedUpOnce) {
    const qint32 first = writerText("First", teamFolder);
    const RefreshResult before = refresh->tick();
    ASSERT_EQ(before.added, std::vector<qint32>{first});
    // The point the next tick reads from.
    const QDateTime point = refresh->lastRefreshPoint();

    // Written after the point was read, but stamped with the point's own second.
    const qint32 late = writerText("Late", teamFolder);
    setChangeTime(late, point);
    // Both rows now carry the point's second. "First" was read already, so the next tick must
    // re-read that second but report only "Late".
    setChangeTime(first, point);

    const RefreshResult after = refresh->tick();

    EXPECT_EQ(after.added, std::vector<qint32>{late});
    EXPECT_TRUE(after.changed.empty()) << "the row read by the previous refresh is not announced twice";
    EXPECT_EQ(popup(teamFolder).at(late), "Late");
    EXPECT_EQ(listener.added.size(), 2u);
}

TEST_P(RefreshTest, UnreachableServerIsLoggedAndTheNextRefreshCatchesUp) {
    ASSERT_TRUE(refresh->tick().reached);
    const qint32 missed = writerText("Written before the outage", teamFolder);
    // Stamped well before the refresh point, so only re-reading everything finds it.
    setChangeTime(missed, refresh->lastRefreshPoint().addSecs(-3600));
    breakShared();

    const RefreshResult down = refresh->tick();

    EXPECT_TRUE(down.ran) << "the caller restarts its timer";
    EXPECT_FALSE(down.reached);
    // After the failure the point is back at the zero date, so the next tick re-reads every row,
    // which is how "missed" returns.
    EXPECT_EQ(refresh->lastRefreshPoint(), ItemDatabase::zeroDate());
    EXPECT_TRUE(env->profile.logText().contains("GetLastUpdateDateTime"))
        << env->profile.logText().toStdString();
    // Nothing was read during the outage.
    EXPECT_FALSE(inTable(missed));

    mendShared();
    const qint32 during = writerText("Written after the outage", teamFolder);
    const RefreshResult back = refresh->tick();

    EXPECT_TRUE(back.reached);
    EXPECT_EQ(std::set<qint32>(back.added.begin(), back.added.end()), (std::set<qint32>{missed, during}));
    // Re-read rows that did not change are reported neither as new nor as changed.
    EXPECT_TRUE(back.changed.empty()) << "rows re-read unchanged are not announced";
    EXPECT_TRUE(popup(teamFolder).count(missed));
    EXPECT_TRUE(popup(teamFolder).count(during));
    EXPECT_GT(refresh->lastRefreshPoint(), ItemDatabase::zeroDate());
}

// A refresh follows every announced change, so on a server it keeps its connection between ticks; one that
// did not survive the server's restart is replaced within the same tick, quietly.
TEST_P(RefreshTest, AKeptConnectionLostBetweenTicksIsReplacedQuietly) {
    if (GetParam() != test::EngineParam::Postgres)
        GTEST_SKIP() << "a database file keeps no connection";
    ASSERT_TRUE(refresh->tick().reached);
    const QString name = platform::parseConnectionString(env->session.connectionString(kModeShared)).database;
    // Counts the server sessions on the Shared database.
    const auto sessions = [&] {
        return env
            ->scalar(kModePersonal, "select count(*) from pg_stat_activity where datname = '" + name + "'")
            .toInt();
    };
    EXPECT_EQ(sessions(), 1) << "the refresh keeps one connection open";
    // Ends every session but this one, the refresh's kept connection among them, as a restart
    // would.
    env->scalar(kModePersonal,
                "select count(pg_terminate_backend(pid, 5000)) from pg_stat_activity where datname = '" +
                    name + "' and pid <> pg_backend_pid()");
    const qint32 added = writerText("Written after the restart", teamFolder);

    // This tick meets the dead connection and must open a new one without failing or logging.
    const RefreshResult result = refresh->tick();

    EXPECT_TRUE(result.reached);
    EXPECT_EQ(result.added, std::vector<qint32>{added});
    EXPECT_TRUE(env->profile.logText().isEmpty()) << env->profile.logText().toStdString();
}

// A teammate's transaction stays open while another commits and the refresh moves past that one; its row even
// carries a change time from long ago (a writer's wrong clock). Once it commits, the next refresh reads it,
// and only once.
TEST_P(RefreshTest, RowOfALongTransactionArrivesWhateverItsTimeOnceItCommits) {
    if (GetParam() != test::EngineParam::Postgres)
        GTEST_SKIP() << "a database file has one writer at a time";
    {
        platform::Connection shared(env->session.connectionString(kModeShared));
        installChangeAnnouncement(shared);
    }
    ASSERT_TRUE(refresh->tick().reached);
    const auto insert = [](qint32 key, const QString& caption, const QString& when) {
        return "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
               "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
               "values (" +
               QString::number(key) + ",0," + QString::number(kSharedKnowledgeRoot) + ",'" + caption +
               "',1,15," + when + "," + when + ",1,'teammate','teammate',0)";
    };
    platform::Connection slow(env->session.connectionString(kModeShared));
    slow.beginTransaction();
    // Stamped in 2001 and left uncommitted, so the tick below cannot see it.
    slow.execute(insert(-30990, "Long", "'2001-01-01 00:00:00'"));
    env->execute(kModeShared, insert(-30991, "Quick", "getdate()"));

    // Only the committed quick row is seen, and the refresh moves past its time.
    const RefreshResult past = refresh->tick();
    EXPECT_EQ(past.added, std::vector<qint32>{-30991});
    slow.commit();
    // Once committed, the old-stamped row arrives despite a change time long before the point.
    const RefreshResult after = refresh->tick();
    // A third tick must not deliver it again.
    const RefreshResult quiet = refresh->tick();

    EXPECT_EQ(after.added, std::vector<qint32>{-30990}) << "the long transaction's row was skipped";
    EXPECT_TRUE(after.changed.empty());
    EXPECT_TRUE(quiet.added.empty() && quiet.changed.empty());
    EXPECT_TRUE(inTable(-30990));
    EXPECT_TRUE(env->profile.logText().isEmpty()) << env->profile.logText().toStdString();
}

TEST_P(RefreshTest, WithoutTheSharedDatabaseNothingRuns) {
    writerText("Not fetched", teamFolder);
    // Without Shared use the tick does nothing, so the point stays and the written row is never
    // fetched.
    env->session.options.bSharedUse = false;
    const QDateTime point = refresh->lastRefreshPoint();

    const RefreshResult result = refresh->tick();

    EXPECT_FALSE(result.ran);
    EXPECT_EQ(refresh->lastRefreshPoint(), point);
    EXPECT_TRUE(listener.added.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, RefreshTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
