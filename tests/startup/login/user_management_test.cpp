/*
 * Tests UserManagement, which lets the logged-in user change their login name and password,
 * together with the DBUpdateUserName and DBUpdateUserPasswordChange routines. The fixture logs
 * "admin" in by putting GetPassword's result into the session. choose() then looks that user up
 * again and returns the name and password to show; saveEnabled() and save() act on what was typed.
 * Each test checks the rows read back and deciphered with "pp", the session's user, the message
 * boxes and the log.
 */
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/clsEncryption.h"
#include "platform/Database.h"
#include "platform/crypto/SodiumCipher.h"
#include "startup/login/StoredPassword.h"
#include "startup/login/UserDatabase.h"
#include "startup/login/UserManagement.h"
#include "store/Schema.h"

using namespace mivora;
using platform::Connection;

namespace {

// The Personal database on the engine of the parameter, with the user logged in to it as "admin". A second
// user whose login name is the first one's stored name shows which column the lookup uses.
class UserManagementTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_profile.writeDataFile("options.dat", "PERSONALPASSPHRASE=pp\n" + m_database->personalOptions());
        ASSERT_EQ(m_session.options.init(), clsOptionsRead::InitResult::Done);
        platform::createDatabase(cs());
        Connection connection(cs());
        store::createItemTables(connection);
        // Admin's display name is "Boss", and the second user's login name is also "Boss". A
        // lookup by display name would therefore land on the wrong row.
        m_adminId = users().add("admin", "secret", "Boss");
        m_bossId = users().add("Boss", "other", "Someone Else");

        m_session.dbModeInUse = kModePersonal;
        // Passes no message sink and dereferences the result, relying on "admin" having just been
        // added.
        m_session.user = *GetPassword(m_session, kModePersonal, "admin", nullptr);
    }

    QString cs() const { return m_session.connectionString(kModePersonal); }
    admin::UserAdmin users() const { return admin::UserAdmin(cs(), "pp"); }

    struct Row {
        QString username;
        QString uname;
        QString password; // deciphered
        bool operator==(const Row&) const = default;
    };
    // Returns an empty Row when the id is absent; the password is deciphered with the fixture's
    // passphrase.
    Row row(int id) const {
        Connection connection(cs());
        auto rows =
            connection.open("select username, uname, userpassword from MivoUsers where userid = ?", {id});
        if (rows.eof())
            return {};
        return {rows.text("username"), rows.text("uname"),
                clsEncryption::decipher("pp", rows.text("userpassword"))};
    }

    test::TempProfile m_profile;
    Session m_session;
    test::ScriptedMessages m_messages;
    int m_adminId = 0;
    int m_bossId = 0;
};

TEST_P(UserManagementTest, FindsTheUserByLoginNameAndStoresWhatWasTyped) {
    UserManagement management(m_session, m_messages);
    // choose() gives the login name and the deciphered password, so the user sees their current
    // password.
    const auto shown = management.choose(UserManagement::kPersonal);
    EXPECT_EQ(shown.user, "admin");
    EXPECT_EQ(shown.password, "secret");
    EXPECT_TRUE(management.saveEnabled(shown.user, shown.password));

    // Quotes in both the name and the password must survive the save.
    ASSERT_TRUE(management.save("O'Brien", "n3w 'pass'"));
    // Only the login name and password change; the display name "Boss" and the other user stay as
    // they were.
    EXPECT_EQ(row(m_adminId), (Row{"O'Brien", "Boss", "n3w 'pass'"})) << "the stored name stays";
    EXPECT_EQ(row(m_bossId), (Row{"Boss", "Someone Else", "other"}));
    EXPECT_EQ(m_session.user.username, "O'Brien");
    // The comparison relies on encipher giving the same text for the same passphrase and password.
    EXPECT_EQ(m_session.user.userpassword, clsEncryption::encipher("pp", "n3w 'pass'")) << "kept enciphered";
    EXPECT_TRUE(m_messages.shown.isEmpty());

    // The new login name is what finds the user from now on.
    const auto again = UserManagement(m_session, m_messages).choose(UserManagement::kPersonal);
    EXPECT_EQ(again.user, "O'Brien");
    EXPECT_EQ(again.password, "n3w 'pass'");
}

TEST_P(UserManagementTest, WithTheModernSchemeANewPasswordIsStoredAsAHashNeverShownAgain) {
    // Setting the scheme on the session's options takes effect without re-reading options.dat.
    m_session.options.sPersonalEncryption = "XCHACHA20";
    UserManagement management(m_session, m_messages);
    // Under the new scheme, the old enciphered password can still be shown before it is changed.
    EXPECT_EQ(management.choose(UserManagement::kPersonal).password, "secret") << "the old form still reads";
    ASSERT_TRUE(management.save("admin", "n3w pass"));
    Connection connection(cs());
    const QString stored = connection.open("select userpassword from MivoUsers where userid = ?", {m_adminId})
                               .value(0)
                               .toString();
    EXPECT_TRUE(platform::crypto::SodiumCipher::isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(StoredPassword::matches(stored, "n3w pass", "pp"));
    EXPECT_FALSE(StoredPassword::matches(stored, "secret", "pp"));
    EXPECT_EQ(m_session.user.userpassword, stored);
    // Once the password is a hash, choose() returns an empty password, because there is nothing to
    // decipher.
    const auto again = UserManagement(m_session, m_messages).choose(UserManagement::kPersonal);
    EXPECT_EQ(again.user, "admin");
    EXPECT_TRUE(again.password.isEmpty()) << "a hash cannot be shown";
}

TEST_P(UserManagementTest, AUserMissingFromTheDatabaseLeavesNothingToSave) {
    // The session still holds admin, but the row is gone, so choose() returns empty fields and
    // shows one message. After that, saving is both disabled and refused.
    users().remove("admin");
    UserManagement management(m_session, m_messages);
    const auto shown = management.choose(UserManagement::kPersonal);
    EXPECT_TRUE(shown.user.isEmpty());
    EXPECT_TRUE(shown.password.isEmpty());
    EXPECT_EQ(m_messages.shown, QStringList({"Sorry, your old password could not be retrieved."}));
    EXPECT_FALSE(management.saveEnabled("typed", "anyway"));
    EXPECT_FALSE(management.save("typed", "anyway"));
}

TEST_P(UserManagementTest, AFailedSaveIsReportedAndChangesNothing) {
    const struct {
        const char* what;
        const char* sabotage;
    } cases[] = {
        // First the one that is undone afterwards, so that the second finds the user again.
        {"the password cannot be stored", "alter table MivoUsers rename column userpassword to gone"},
        {"the user went meanwhile", "delete from MivoUsers where username = 'admin'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the session user, so the test can show that a failed save leaves it as it was.
        const clsMivoUsers before = m_session.user;
        UserManagement management(m_session, m_messages);
        ASSERT_EQ(management.choose(UserManagement::kPersonal).user, "admin");
        const Row stored = row(m_adminId);
        // Renaming the password column makes the password update fail. Deleting the row makes the
        // user vanish between choose() and save().
        Connection(cs()).execute(c.sabotage);

        EXPECT_FALSE(management.save("renamed", "changed"));
        EXPECT_EQ(m_messages.shown,
                  QStringList({"The new name and password could not be stored; nothing was changed."}));
        m_messages.shown.clear();
        EXPECT_EQ(m_session.user.username, before.username);
        EXPECT_EQ(m_session.user.userpassword, before.userpassword);
        EXPECT_NE(m_profile.logText().indexOf("DBUserMgmt."), -1);
        // The name is not stored without the password, so the two updates succeed or fail
        // together. The column is renamed back so that the next case can run.
        if (QLatin1String(c.what) == QLatin1String("the password cannot be stored")) {
            Connection connection(cs());
            auto rows = connection.open("select username from MivoUsers where userid = ?", {m_adminId});
            EXPECT_EQ(rows.text("username"), stored.username)
                << "the name is not stored without the password";
            connection.execute("alter table MivoUsers rename column gone to userpassword");
        }
    }
}

TEST_P(UserManagementTest, UpdateProceduresStoreTextsIntactAndNoPasswordAsEmpty) {
    // A backslash, both quote kinds, % and _ are all stored and read back unchanged.
    const QString enciphered = clsEncryption::encipher("pp", "a\\b'c\"d%_");
    EXPECT_TRUE(DBUpdateUserName(m_session, kModePersonal, m_adminId, "it's \\ me"));
    EXPECT_TRUE(DBUpdateUserPasswordChange(m_session, kModePersonal, m_adminId, enciphered));
    EXPECT_EQ(row(m_adminId), (Row{"it's \\ me", "Boss", "a\\b'c\"d%_"}));

    // An empty QString is stored as an empty text, not as null.
    EXPECT_TRUE(DBUpdateUserPasswordChange(m_session, kModePersonal, m_adminId, QString()));
    Connection connection(cs());
    auto rows = connection.open("select userpassword from MivoUsers where userid = ?", {m_adminId});
    EXPECT_FALSE(rows.isNull(0));
    EXPECT_EQ(rows.text("userpassword"), "");

    // An id that matches no row, such as 4711, returns false and is logged.
    EXPECT_FALSE(DBUpdateUserName(m_session, kModePersonal, 4711, "nobody"));
    EXPECT_NE(m_profile.logText().indexOf("DBUpdateUserName"), -1);
}

INSTANTIATE_TEST_SUITE_P(Engines, UserManagementTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
