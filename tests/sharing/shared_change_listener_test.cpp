#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/Database.h"
#include "platform/DatabaseNotifications.h"
#include "sharing/ChangeAnnouncement.h"
#include "sharing/SharedChangeListener.h"
#include "sharing/SharedRefresh.h"
#include "store/Schema.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <map>

using namespace mivora;
using platform::DatabaseNotifications;

namespace {

constexpr qint32 kSharedKnowledgeRoot = 2;
// What a teammate's change may take to reach the menu, measured from the write's commit.
constexpr int kWithinMs = 1000;
// Deadlines for waits that only guard against a hang.
constexpr int kPatienceMs = 10000;

// Quick checks and retries keep the tests short.
DatabaseNotifications::Timing quickRetries(int firstRetryMs = 100) {
    return {firstRetryMs, 400, 50, 600000};
}

void execute(const QString& connectionString, const QStringList& statements) {
    platform::Connection connection(connectionString);
    for (const QString& sql : statements)
        connection.execute(sql);
}

/// Ends every other session on the connection string's database, as a server restart or an administrator
/// would; the listening connection among them.
void cutOtherSessions(const QString& connectionString) {
    execute(connectionString, {"select pg_terminate_backend(pid) from pg_stat_activity where datname = "
                               "current_database() and pid <> pg_backend_pid()"});
}

QString teammateInsert(qint32 key, const QString& caption) {
    return "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
           "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) Values "
           "(" +
           QString::number(key) + ",0,2,'" + caption +
           "',1,15,getdate(),getdate(),1,'teammate','teammate',0)";
}

/// An item database on the test server with its change announcement, and the listening end of it.
class Announcements : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_POSTGRES(server);
        database = test::ScratchDatabase::postgres(server);
        platform::Connection connection(database->connectionString());
        store::createItemTables(connection);
        ASSERT_TRUE(installChangeAnnouncement(connection));
    }
    const QString& connection() const { return database->connectionString(); }

    std::unique_ptr<test::ScratchDatabase> database;
};

TEST_F(Announcements, EveryCommittedWriteToTheItemsIsAnnouncedAndARolledBackOneIsNot) {
    DatabaseNotifications notifications(connection(), kItemChangeChannel, quickRetries());
    QSignalSpy notified(&notifications, &DatabaseNotifications::notified);
    QSignalSpy listening(&notifications, &DatabaseNotifications::listening);
    notifications.start();
    ASSERT_TRUE(listening.wait(kPatienceMs));

    const struct {
        const char* what;
        QString sql;
    } writes[] = {
        {"insert", teammateInsert(-30999, "New")},
        {"update", "update ClipboardItems set smenutext = 'Renamed' where lclipkey = -30999"},
        {"delete mark", "update ClipboardItems set itemDeleted = 1 where lclipkey = -30999"},
        {"delete", "delete from ClipboardItems where lclipkey = -30999"},
    };
    for (const auto& write : writes) {
        const qsizetype before = notified.size();
        execute(connection(), {write.sql});
        EXPECT_TRUE(QTest::qWaitFor([&] { return notified.size() > before; }, kPatienceMs)) << write.what;
    }

    {
        platform::Connection writer(connection());
        writer.beginTransaction();
        writer.execute(teammateInsert(-30998, "Never committed"));
        writer.rollback();
    }
    const qsizetype before = notified.size();
    execute(connection(), {teammateInsert(-30997, "Committed")});
    // Announcements arrive in commit order, so one for the rolled-back insert would have come first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified.size() > before; }, kPatienceMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(notified.size(), before + 1);
}

TEST_F(Announcements, InstallingAgainKeepsOneTriggerAndSqliteFilesAreLeftAlone) {
    platform::Connection server(connection());
    EXPECT_FALSE(installChangeAnnouncement(server));
    // The announcement and the writing transaction's mark, each once.
    EXPECT_EQ(server
                  .open("select string_agg(tgname, ',' order by tgname) from pg_trigger where tgrelid = "
                        "'clipboarditems'::regclass and not tgisinternal")
                  .value(0)
                  .toString(),
              "clipboarditems_announce,clipboarditems_mark");

    auto file = test::ScratchDatabase::sqlite();
    platform::Connection sqlite(file->connectionString());
    store::createItemTables(sqlite);
    EXPECT_FALSE(installChangeAnnouncement(sqlite));
    EXPECT_FALSE(DatabaseNotifications::canListen(file->connectionString()));
    EXPECT_TRUE(DatabaseNotifications::canListen(connection()));
}

// The server ends the listening session (a restart, an administrator): the loss is noticed, and the listener
// is back on its own and hears what follows.
TEST_F(Announcements, CutConnectionIsReportedAtOnceAndListenedToAgain) {
    DatabaseNotifications notifications(connection(), kItemChangeChannel, quickRetries());
    QSignalSpy notified(&notifications, &DatabaseNotifications::notified);
    QSignalSpy listening(&notifications, &DatabaseNotifications::listening);
    QSignalSpy lost(&notifications, &DatabaseNotifications::lost);
    notifications.start();
    ASSERT_TRUE(listening.wait(kPatienceMs));

    cutOtherSessions(connection());

    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, kPatienceMs)) << "the loss went unnoticed";
    EXPECT_FALSE(lost[0][0].toString().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening.size() == 2; }, kPatienceMs)) << "not listening again";
    EXPECT_TRUE(notifications.isListening());
    const qsizetype before = notified.size();
    execute(connection(), {teammateInsert(-30999, "After the cut")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified.size() > before; }, kPatienceMs));
}

TEST(DatabaseNotificationsUnreachable, AttemptsAreRepeatedWithWaitsThatGrowToTheBound) {
    MIVORA_REQUIRE_POSTGRES(server);
    test::PgServer nowhere = server;
    nowhere.port = 1; // nothing listens there
    DatabaseNotifications notifications(nowhere.connectionString("nothing"), kItemChangeChannel,
                                        {20, 80, 50, 600000});
    QSignalSpy failed(&notifications, &DatabaseNotifications::attemptFailed);
    QSignalSpy listening(&notifications, &DatabaseNotifications::listening);
    notifications.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() >= 5; }, kPatienceMs));
    std::vector<int> waits;
    for (qsizetype i = 0; i < 5; ++i)
        waits.push_back(failed[i][2].toInt());
    EXPECT_EQ(waits, (std::vector<int>{20, 40, 80, 80, 80}));
    EXPECT_FALSE(failed[0][0].toString().isEmpty());
    EXPECT_TRUE(listening.isEmpty());
    EXPECT_FALSE(notifications.isListening());
}

/// This program over a Shared server database, with the refresh and its listener as the running program has
/// them; a teammate writes straight into the database.
class ListeningProgram : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            platform::Connection shared(sharedConnection());
            installChangeAnnouncement(shared);
        }
        builder = std::make_unique<MenuBuilder>(env->session, *tables, *db, store, nullptr, 100);
        builder->LoadRootMenuFromArray();
        tables->SystemItemBoundary = tables->ClipCount;
        db->loadSharedAtStartUp();
        ASSERT_TRUE(builder->BuildTemporaryMenus(tables->SystemItemBoundary + 1, tables->ClipCount,
                                                 tables->clipRows()));
        refresh = std::make_unique<SharedRefresh>(env->session, *tables, *db, *builder);
    }

    QString sharedConnection() const { return env->session.connectionString(kModeShared); }

    std::unique_ptr<SharedChangeListener> listen(DatabaseNotifications::Timing timing) {
        auto listener = std::make_unique<SharedChangeListener>(
            sharedConnection(), [this] { return refresh->work(); }, timing);
        // Counted as they end: the read runs on the listening thread, the table is updated afterwards.
        QObject::connect(listener.get(), &SharedChangeListener::refreshed, [this] { ++refreshes; });
        EXPECT_TRUE(listener->start());
        // Listening starts with a refresh of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, kPatienceMs));
        return listener;
    }

    std::map<qint32, QString> popup(qint32 parentKey) {
        std::map<qint32, QString> entries;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, kModeShared)))
            entries[entry.id] = entry.text;
        return entries;
    }
    bool menuShows(qint32 key, const QString& caption) {
        const auto entries = popup(kSharedKnowledgeRoot);
        const auto entry = entries.find(key);
        return entry != entries.end() && entry->second == caption;
    }

    platform::MenuStore store;
    std::unique_ptr<MenuBuilder> builder;
    std::unique_ptr<SharedRefresh> refresh;
    int refreshes = 0;
};

TEST_P(ListeningProgram, TeammatesAdditionAndRenameReachTheMenuWithinASecond) {
    const auto listener = listen(quickRetries());
    const struct {
        const char* what;
        QString sql;
        QString caption;
    } changes[] = {
        {"added", teammateInsert(-30999, "From a teammate"), "From a teammate"},
        {"renamed",
         "update ClipboardItems set smenutext = 'Renamed by a teammate', LastUpdateDateTime = getdate() "
         "where lclipkey = -30999",
         "Renamed by a teammate"},
    };
    for (const auto& change : changes) {
        execute(sharedConnection(), {change.sql});
        QElapsedTimer sinceWrite;
        sinceWrite.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menuShows(-30999, change.caption); }, kWithinMs))
            << change.what << " not in the menu after " << sinceWrite.elapsed() << " ms";
    }
}

// A burst that arrives while the program is busy costs one refresh, not one per announcement.
TEST_P(ListeningProgram, BurstOfAnnouncementsIsFoldedIntoOneRefresh) {
    const auto listener = listen(quickRetries());
    QStringList burst;
    for (qint32 key = -30999; key < -30979; ++key)
        burst << teammateInsert(key, "Burst " + QString::number(key));
    execute(sharedConnection(), burst);
    // The program is busy: the announcements queue up meanwhile.
    QThread::msleep(500);

    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 2; }, kPatienceMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
    const auto entries = popup(kSharedKnowledgeRoot);
    for (qint32 key = -30999; key < -30979; ++key)
        EXPECT_TRUE(entries.count(key)) << "the one refresh missed " << key;
}

// What a teammate writes while the listening connection is down was announced to nobody; listening again
// catches it up, and the loss is in the error log.
TEST_P(ListeningProgram, WriteWhileTheConnectionIsDownIsCaughtUpWhenListeningResumes) {
    const auto listener = listen(quickRetries(1500));
    const qsizetype logBefore = env->profile.logText().size();

    cutOtherSessions(sharedConnection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener->isListening(); }, kPatienceMs));
    execute(sharedConnection(), {teammateInsert(-30999, "Written meanwhile")});
    EXPECT_FALSE(listener->isListening()) << "the test wrote too late to show the catch-up";

    EXPECT_TRUE(QTest::qWaitFor([&] { return menuShows(-30999, "Written meanwhile"); }, kPatienceMs));
    EXPECT_TRUE(listener->isListening());
    EXPECT_TRUE(env->profile.logText().mid(logBefore).contains("DBTeam.ListenForChanges"))
        << env->profile.logText().toStdString();
}

// Any role that can connect may notify the channel, as often and with whatever payload it likes: the program
// looks no more than once per interval, and reads nothing from the payload.
TEST_P(ListeningProgram, AFloodOfForeignAnnouncementsCostsOneRefreshPerInterval) {
    const auto listener = listen(quickRetries());
    platform::Connection flooder(sharedConnection());
    QElapsedTimer flooding;
    flooding.start();
    int sent = 0;
    while (flooding.elapsed() < 2000) {
        flooder.execute(
            QString("select pg_notify('%1', repeat('x', 7000) || '%2')").arg(kItemChangeChannel).arg(sent++));
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = flooding.elapsed();
    QTest::qWait(2 * SharedChangeListener::kMinimumIntervalMs);

    ASSERT_GT(sent, 100) << "the flood was too thin to show anything";
    // The first refresh came with listening; the flood adds at most one per interval, and one after it.
    EXPECT_LE(refreshes - 1, elapsed / SharedChangeListener::kMinimumIntervalMs + 2)
        << sent << " announcements";
    EXPECT_GE(refreshes, 2) << "the announcements were not heard at all";
    EXPECT_TRUE(env->profile.logText().isEmpty()) << env->profile.logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, ListeningProgram, testing::Values(test::EngineParam::Postgres),
                         test::engineName);

TEST(SharedChangeListenerOnAFile, DoesNotStartSoTheTimerAloneRefreshes) {
    auto file = test::ScratchDatabase::sqlite();
    int refreshes = 0;
    SharedChangeListener listener(file->connectionString(), [&] {
        ++refreshes;
        return DatabaseNotifications::Work{};
    });
    EXPECT_FALSE(listener.start());
    EXPECT_FALSE(listener.isListening());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

} // namespace
