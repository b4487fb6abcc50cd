/*
 * Tests the login's database routines, GetPassword, DBInsertRegistry and DBDeleteRegistry, against
 * a Personal database on SQLite and on PostgreSQL. The fixture writes options.dat, has the
 * session's options object read it, and creates the database and its item tables. Each test then
 * adds users through UserAdmin and reads MivoUsers and loginregister directly. Failures are
 * checked through the recorded messages and the profile log: a failed GetPassword shows a message,
 * while the register routines only log.
 */
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/clsEncryption.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"
#include "startup/login/UserDatabase.h"
#include "store/Schema.h"

#include <QStringList>

using namespace mivora;
using platform::Connection;

namespace {

using RecordingMessages = test::ScriptedMessages;

// A Personal database on the engine of the parameter, reached the way the program reaches it: through an
// options file read by the session's options object.
class UserDatabaseTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // EngineTest::SetUp may skip the test or fail; returning here avoids using m_database in
        // either case.
        if (IsSkipped() || HasFatalFailure())
            return;
        QByteArray options = "PERSONALPASSPHRASE=pp\n";
        options += m_database->personalOptions();
        m_profile.writeDataFile("options.dat", options);
        // The options must be read successfully before cs() can build a connection string from
        // them.
        ASSERT_EQ(m_session.options.init(), clsOptionsRead::InitResult::Done);
        platform::createDatabase(cs());
        Connection connection(cs());
        store::createItemTables(connection);
    }

    QString cs() const { return m_session.connectionString(kModePersonal); }
    // Builds a new UserAdmin on each call, with the same passphrase that options.dat names.
    admin::UserAdmin users() const { return admin::UserAdmin(cs(), "pp"); }

    // hasTime records only whether logintime was filled in, since the time itself differs on every
    // run.
    struct RegisterRow {
        int registerId;
        int userId;
        QString address;
        bool hasTime;
        bool operator==(const RegisterRow&) const = default;
    };
    // Ordered by registerid so that comparing whole vectors does not depend on the engine's row
    // order.
    std::vector<RegisterRow> registerRows() const {
        Connection connection(cs());
        auto rows = connection.open("select registerid, userid, ipaddress, logintime from loginregister "
                                    "order by registerid");
        std::vector<RegisterRow> result;
        for (; !rows.eof(); rows.moveNext())
            result.push_back(
                {rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toString(), !rows.isNull(3)});
        return result;
    }

    test::TempProfile m_profile;
    Session m_session;
    RecordingMessages m_messages;
};

TEST_P(UserDatabaseTest, FindsALiveUserWhateverTheCaseOfTheTypedName) {
    const int id = users().add("Admin", "secret", "The Admin");
    for (const QString typed : {"admin", "ADMIN", "aDmIn"}) {
        // The lookup ignores case, but the user it returns carries the name as typed. The password
        // stays enciphered, and no failures gives 0.
        const auto user = GetPassword(m_session, kModePersonal, typed, &m_messages);
        ASSERT_TRUE(user) << typed.toStdString();
        EXPECT_EQ(user->Userid, id);
        EXPECT_EQ(user->username, typed) << "the name as typed";
        EXPECT_EQ(user->uname, "The Admin");
        EXPECT_EQ(clsEncryption::decipher("pp", user->userpassword), "secret");
        EXPECT_EQ(user->passwordfailures, 0);
    }
    // A prefix, a trailing space and an empty name all find nobody, so the typed name is neither
    // trimmed nor matched partially.
    for (const QString typed : {"adm", "admin ", ""})
        EXPECT_FALSE(GetPassword(m_session, kModePersonal, typed, &m_messages)) << typed.toStdString();
    EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_P(UserDatabaseTest, DeletedUsersAreIgnored) {
    users().add("gone", "", "");
    // Removing marks the row deleted. Adding "Gone" afterwards gives a new id, and only that live
    // row is found.
    users().remove("gone");
    EXPECT_FALSE(GetPassword(m_session, kModePersonal, "gone", &m_messages));

    const int again = users().add("Gone", "", "Back again");
    const auto user = GetPassword(m_session, kModePersonal, "GONE", &m_messages);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Userid, again) << "the live row, not the deleted one";
    EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_P(UserDatabaseTest, PasswordFailuresAreCarriedAndNullCountsAsZero) {
    const int id = users().add("admin", "", "");
    struct Case {
        const char* stored;
        qint16 expected;
    };
    // Writes the column directly with SQL, so that both a null and a stored count are read back;
    // null becomes 0.
    for (const Case& c : {Case{"null", 0}, Case{"4", 4}}) {
        Connection(cs()).execute(
            QString("update MivoUsers set passwordfailures = %1 where Userid = %2").arg(c.stored).arg(id));
        const auto user = GetPassword(m_session, kModePersonal, "admin", &m_messages);
        ASSERT_TRUE(user);
        EXPECT_EQ(user->passwordfailures, c.expected) << c.stored;
    }
}

TEST_P(UserDatabaseTest, NamesWithApostrophesAreLookedUpLiterally) {
    users().add("admin", "", "");
    const int obrien = users().add("O'Brien", "", "");
    const int quoted = users().add("x' or '1'='1", "", "");

    // Names that exist, apostrophes and all, are found as any other name.
    struct Found {
        const char* typed;
        int id;
    };
    // Stored names that contain apostrophes are found by their exact text, ignoring case only.
    for (const Found& c : {Found{"o'brien", obrien}, Found{"X' OR '1'='1", quoted}}) {
        const auto user = GetPassword(m_session, kModePersonal, c.typed, &m_messages);
        ASSERT_TRUE(user) << c.typed;
        EXPECT_EQ(user->Userid, c.id) << c.typed;
    }

    // Everything else finds nobody, and breaks nothing.
    const char* hostile[] = {
        "'",
        "''",
        "' or ''='",
        "admin' --",
        "' or 1=1 --",
        "admin'; delete from MivoUsers; --",
        "x' or 'a'='a",
        "o''brien",
        "back\\slash'",
        "a#2001-01-01#'",
        "ucase('admin')",
        "?",
        ":admin",
    };
    for (const char* name : hostile)
        EXPECT_FALSE(GetPassword(m_session, kModePersonal, name, &m_messages)) << name;
    EXPECT_TRUE(m_messages.shown.isEmpty()) << m_messages.shown.join("|").toStdString();
    EXPECT_EQ(m_profile.logText(), "");
    // All three users still exist after the hostile names, and admin can still be found.
    EXPECT_EQ(users().list().size(), 3u);
    EXPECT_TRUE(GetPassword(m_session, kModePersonal, "admin", &m_messages).has_value());
}

TEST_P(UserDatabaseTest, DatabaseFailureShowsTheConnectionStringAndLogs) {
    Connection(cs()).execute("drop table MivoUsers");
    EXPECT_FALSE(GetPassword(m_session, kModePersonal, "admin", &m_messages));
    ASSERT_EQ(m_messages.shown.size(), 1);
    // The message shows the connection string in its masked form, so any password in it is hidden.
    EXPECT_EQ(m_messages.shown[0],
              "There was a problem acessing the database:\n\n" + platform::maskedConnectionString(cs()));
    EXPECT_TRUE(m_profile.logText().contains("DBUserMgmt.GetPassword")) << m_profile.logText().toStdString();
}

TEST_P(UserDatabaseTest, RegisterIdsStartAtOneAndFollowTheHighest) {
    // The first id is 1 and each later id follows the highest. The address "it's" is stored as
    // typed, and logintime is set.
    EXPECT_EQ(DBInsertRegistry(m_session, kModePersonal, 7, "10.1.2.3"), 1);
    EXPECT_EQ(DBInsertRegistry(m_session, kModePersonal, 8, "it's"), 2);
    EXPECT_EQ(registerRows(), (std::vector<RegisterRow>{{1, 7, "10.1.2.3", true}, {2, 8, "it's", true}}));
    EXPECT_EQ(m_profile.logText(), "");
}

TEST_P(UserDatabaseTest, DeleteRemovesOnlyThatUsersRows) {
    DBInsertRegistry(m_session, kModePersonal, 7, "a");
    DBInsertRegistry(m_session, kModePersonal, 8, "b");
    DBInsertRegistry(m_session, kModePersonal, 7, "c");
    // Deleting user 7 removes both of their rows and leaves user 8's row with id 2.
    DBDeleteRegistry(m_session, kModePersonal, 7);
    EXPECT_EQ(registerRows(), (std::vector<RegisterRow>{{2, 8, "b", true}}));

    // The highest remaining id is 2, so the new row gets 3 even though only one row exists.
    EXPECT_EQ(DBInsertRegistry(m_session, kModePersonal, 7, "d"), 3);
    DBDeleteRegistry(m_session, kModePersonal, 8);
    DBDeleteRegistry(m_session, kModePersonal, 7);
    EXPECT_TRUE(registerRows().empty());
    // With the table empty again, ids restart at 1.
    EXPECT_EQ(DBInsertRegistry(m_session, kModePersonal, 7, "e"), 1) << "an emptied register starts again";
}

TEST_P(UserDatabaseTest, RegisterFailuresAreLoggedOnly) {
    Connection(cs()).execute("drop table loginregister");
    // With loginregister dropped, the delete does not throw and the insert returns 0. Both
    // failures are logged, and neither shows a message.
    EXPECT_NO_THROW(DBDeleteRegistry(m_session, kModePersonal, 1));
    EXPECT_EQ(DBInsertRegistry(m_session, kModePersonal, 1, "10.0.0.1"), 0);
    const QString log = m_profile.logText();
    EXPECT_TRUE(log.contains("DBUserMgmt.DBDeleteRegistry")) << log.toStdString();
    EXPECT_TRUE(log.contains("DBUserMgmt.DBInsertRegistry")) << log.toStdString();
    EXPECT_TRUE(m_messages.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, UserDatabaseTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
