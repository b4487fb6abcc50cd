/*
 * Tests the start-up login against a Personal database on SQLite and on PostgreSQL, with
 * standard_conforming_strings both on and off. The parameterised fixture writes options.dat into a
 * temporary profile, creates the database and its item tables, adds two users through UserAdmin
 * and calls load(). Only after that do the tests drive login(). Outcomes are read from the
 * attempt's result and status, the Session fields a login fills in, the stored settings, the
 * MivoUsers and loginregister rows, the scripted message boxes and the log. A second fixture, with
 * no users, covers the tick clock and how load() reacts to a bad, missing or unreachable
 * configuration.
 */
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/clsEncryption.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "startup/login/StartUpLogin.h"
#include "store/Schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace mivora;
using platform::Connection;
using Result = StartUpLogin::Attempt::Result;

namespace mivora {
// Lets gtest print a Result by name in failure messages; any value other than LoggedIn or
// WrongPassword prints as UserNotFound.
void PrintTo(Result result, std::ostream* out) {
    *out << (result == Result::LoggedIn        ? "LoggedIn"
             : result == Result::WrongPassword ? "WrongPassword"
                                               : "UserNotFound");
}
} // namespace mivora

namespace {

// Returns the whole file, or empty bytes when it cannot be opened, so appending to a missing
// options.dat would write only the appended text.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The engines a login runs on; PostgreSQL also with the server's old quoting, where a backslash escapes a
/// quote inside a text literal.
enum class Server { Sqlite, PostgresStandardStrings, PostgresBackslashEscapes };

// Declared ahead so that PrintTo below can reuse the same names.
std::string serverName(const testing::TestParamInfo<Server>& info);

// Wraps the value in a TestParamInfo with index 0 only to reuse serverName; argument-dependent
// lookup finds this overload because Server lives in this namespace.
void PrintTo(Server server, std::ostream* out) {
    *out << serverName(testing::TestParamInfo<Server>(server, 0));
}

// These strings become the suffixes of the instantiated test names, so each must stay distinct and
// made only of letters.
std::string serverName(const testing::TestParamInfo<Server>& info) {
    switch (info.param) {
    case Server::Sqlite:
        return "SQLite";
    case Server::PostgresStandardStrings:
        return "PostgreSQLStandardStrings";
    case Server::PostgresBackslashEscapes:
        return "PostgreSQLBackslashEscapes";
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

/// A Personal database reached through options.dat as the program reaches it, with the user "first" (no
/// password: whoever a broken query lets in gets in) and "admin" (password "Secret").
class StartUpLoginTest : public testing::TestWithParam<Server> {
protected:
    // Order matters here: PGOPTIONS is set before any session opens, and options.dat is written
    // before personal() is called, because personal() reads the connection string back from that
    // file.
    void SetUp() override {
        QByteArray options = "PERSONALPASSPHRASE=pp\n";
        if (GetParam() == Server::Sqlite) {
            options += "PERSONALTECHNOLOGY=MDB\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\n";
        } else {
            // The macro names the server used on the next line.
            MIVORA_REQUIRE_POSTGRES(server);
            m_database = test::ScratchDatabase::postgres(server);
            // Every session the program opens starts with the setting, as a server or role configured so
            // would.
            const bool off = GetParam() == Server::PostgresBackslashEscapes;
            // Keeps any value set before the test so that TearDown can put it back rather than
            // unset it.
            if (qEnvironmentVariableIsSet("PGOPTIONS"))
                m_savedPgOptions = qgetenv("PGOPTIONS");
            // With the setting off, escape_string_warning=off stops the server from warning on
            // every backslash it meets in a literal.
            qputenv("PGOPTIONS", off ? "-c standard_conforming_strings=off -c escape_string_warning=off"
                                     : "-c standard_conforming_strings=on");
            options += m_database->personalOptions();
        }
        m_profile.writeDataFile("options.dat", options);
        // The file form names the fixed file below the data folder.
        platform::createDatabase(personal());
        Connection connection(personal());
        store::createItemTables(connection);
        if (GetParam() != Server::Sqlite) {
            // The program's own sessions insist on standard strings; a client that does not is what shows
            // the setting every session of this database starts with.
            const auto target = platform::parseConnectionString(m_database->connectionString());
            {
                // The inner block destroys this handle and the query before removeDatabase; Qt
                // warns when a connection is removed while still in use.
                QSqlDatabase plain = QSqlDatabase::addDatabase("QPSQL", "plain-client");
                plain.setHostName(target.host);
                plain.setPort(target.port);
                plain.setDatabaseName(target.database);
                plain.setUserName(target.user);
                plain.setPassword(target.password);
                ASSERT_TRUE(plain.open()) << plain.lastError().text().toStdString();
                QSqlQuery show("show standard_conforming_strings", plain);
                ASSERT_TRUE(show.next());
                // Confirms that PGOPTIONS really reached the server, so the backslash case is not
                // silently run with standard strings.
                EXPECT_EQ(show.value(0).toString(),
                          GetParam() == Server::PostgresBackslashEscapes ? "off" : "on");
            }
            QSqlDatabase::removeDatabase("plain-client");
        }
        // The passphrase matches PERSONALPASSPHRASE, so the stored passwords are enciphered with
        // the same key the login uses.
        admin::UserAdmin users(personal(), "pp");
        // "first" gets an empty password, so any query that wrongly matches this row lets the
        // login through.
        m_firstId = users.add("first", "", "First");
        m_adminId = users.add("admin", "Secret", "The Admin");
        // load() must succeed, and its title names the Personal database, before any test calls
        // login().
        ASSERT_EQ(m_login.load(), "Login credentials (Personal)");
    }

    // Also runs for SQLite, where nothing was saved, so PGOPTIONS ends up unset.
    void TearDown() override {
        if (m_savedPgOptions)
            qputenv("PGOPTIONS", *m_savedPgOptions);
        else
            qunsetenv("PGOPTIONS");
    }

    // Re-reads options.dat on every call, so it reflects any rewrite a test makes to the file.
    QString personal() const {
        clsOptionsRead options;
        options.init();
        return options.getPersonalConnectionString();
    }
    // Counts only users whose itemDeleted is null, that is, users not marked deleted.
    int liveUsers() const {
        Connection connection(personal());
        return connection.open("select count(*) from MivoUsers where itemDeleted is null").value(0).toInt();
    }

    test::TempProfile m_profile;
    std::unique_ptr<test::ScratchDatabase> m_database; // PostgreSQL only: the file form names its own file
    // Holds a value only when PGOPTIONS existed before SetUp.
    std::optional<QByteArray> m_savedPgOptions;
    Session m_session;
    test::ScriptedMessages m_messages;
    // Declared after the session and messages it is built from, so both are constructed first.
    StartUpLogin m_login{m_session, m_messages};
    int m_firstId = 0;
    int m_adminId = 0;
};

// Names match whatever their case, and passwords are trimmed of spaces only. "  Secret " logs in,
// while "Secret\t" keeps its tab and fails. For "first", "   " trims to the empty stored password.
TEST_P(StartUpLoginTest, PasswordsAreComparedTrimmedOfBlanksAndCaseSensitive) {
    struct Case {
        const char* name;
        const char* password;
        Result expected;
    };
    const Case cases[] = {
        {"admin", "Secret", Result::LoggedIn},      {"ADMIN", "  Secret ", Result::LoggedIn},
        {"admin", "secret", Result::WrongPassword}, {"admin", "Secret\t", Result::WrongPassword},
        {"admin", "", Result::WrongPassword},       {"first", "   ", Result::LoggedIn},
        {"first", "x", Result::WrongPassword},      {"nobody", "", Result::UserNotFound},
    };
    for (const Case& c : cases) {
        const auto attempt = m_login.login(c.name, c.password);
        EXPECT_EQ(attempt.result, c.expected) << c.name << " / " << c.password;
        if (c.expected == Result::WrongPassword) {
            EXPECT_EQ(attempt.status, "Invalid Password. Also check passphrase.");
        } else if (c.expected == Result::UserNotFound) {
            EXPECT_EQ(attempt.status, "User Not Found. Also check settings.");
        }
    }
    // A wrong password or an unknown user is reported only through the attempt's status, never in
    // a box.
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_P(StartUpLoginTest, SuccessfulLoginSetsUpTheSessionAndTheRegister) {
    ASSERT_EQ(m_login.login("Admin", "Secret").result, Result::LoggedIn);
    EXPECT_EQ(m_session.user.Userid, m_adminId);
    // The session keeps the name with the case it was typed in, not the stored "admin".
    EXPECT_EQ(m_session.user.username, "Admin") << "as typed";
    EXPECT_EQ(m_session.dbModeInUse, kModePersonal);
    EXPECT_EQ(m_session.encryption.Password, "pp");
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "Login", "LoginName"), "Admin");
    EXPECT_EQ(StartUpLogin::storedLoginName(), "Admin");

    // A second login by the same user must leave exactly one row for them in loginregister.
    ASSERT_EQ(m_login.login("admin", "Secret").result, Result::LoggedIn);
    Connection connection(personal());
    auto rows = connection.open("select userid from loginregister");
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.value(0).toInt(), m_adminId);
    rows.moveNext();
    EXPECT_TRUE(rows.eof()) << "a new login replaces the user's register row";
}

// Names typed to break out of the name's place in the statement. With backslash escapes on, "\'" used to end
// a literal whose quotes had been doubled, so the rest of the name ran as SQL: the first user was let in, or
// the users table was dropped.
TEST_P(StartUpLoginTest, WithTheModernSchemeAnOldPasswordBecomesAHashAtLoginAndStillLetsTheUserIn) {
    // Reads the raw stored column, without deciphering it.
    const auto stored = [&](int id) {
        Connection connection(personal());
        return connection.open("select userpassword from MivoUsers where Userid = ?", {id})
            .value(0)
            .toString();
    };
    // Under the default scheme, the stored form is the password enciphered with the passphrase, so
    // it deciphers back to "Secret".
    const QString oldForm = stored(m_adminId);
    ASSERT_EQ(clsEncryption::decipher("pp", oldForm), "Secret");
    ASSERT_EQ(m_login.login("admin", "Secret").result, Result::LoggedIn);
    EXPECT_EQ(stored(m_adminId), oldForm) << "the old scheme keeps the old form";

    // Appending PERSONALENCRYPTION=XCHACHA20 switches the scheme, and load() is called again so
    // that it takes effect.
    m_profile.writeDataFile("options.dat", fileBytes(m_profile.dataFolder() + "/options.dat") +
                                               "\nPERSONALENCRYPTION=XCHACHA20\n");
    ASSERT_EQ(m_login.load(), "Login credentials (Personal)");
    EXPECT_EQ(m_login.login("admin", "secret").result, Result::WrongPassword);
    EXPECT_EQ(stored(m_adminId), oldForm) << "a failed login changes nothing";

    // The first successful login under the new scheme, with the password trimmed, rewrites the
    // stored value as a hash.
    ASSERT_EQ(m_login.login("admin", " Secret ").result, Result::LoggedIn);
    const QString hash = stored(m_adminId);
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_FALSE(hash.contains("Secret"));
    // The hash is not the enciphered form, so deciphering it with the passphrase does not give the
    // password back.
    EXPECT_NE(clsEncryption::decipher("pp", hash).left(6), "Secret");
    EXPECT_EQ(m_session.user.userpassword, hash);

    // Later logins are checked against the hash; trailing spaces are still trimmed and case still
    // counts.
    for (const auto& [password, result] : {std::pair{"Secret", Result::LoggedIn},
                                           {"Secret  ", Result::LoggedIn},
                                           {"secret", Result::WrongPassword},
                                           {"", Result::WrongPassword}})
        EXPECT_EQ(m_login.login("admin", password).result, result) << password;
    EXPECT_EQ(stored(m_adminId), hash) << "hashed once, at the first login";
    // A user with no password keeps an empty column; it is not hashed.
    ASSERT_EQ(m_login.login("first", "").result, Result::LoggedIn);
    EXPECT_TRUE(stored(m_firstId).isEmpty()) << "no password stays none";
}

// Each name below must give UserNotFound under all three server settings. The list covers
// backslash-quotes, doubled backslashes, plain quotes, comment markers, statements to drop or
// update tables, and the placeholder forms "?" and "$1". Afterwards there must be no message box
// and no log, both users must still be there, and admin's password must still work.
TEST_P(StartUpLoginTest, HostileLoginNamesFindNobodyAndChangeNothing) {
    const char* hostile[] = {
        "\\' or 1=1 --",
        "x\\'; drop table mivousers; --",
        "\\'; update MivoUsers set userpassword = null; --",
        "\\\\' or 1=1 --",
        "' or 1=1 --",
        "' or ''='",
        "admin' --",
        "x'; drop table MivoUsers; --",
        "first\\",
        "?",
        "$1",
    };
    for (const char* name : hostile) {
        const auto attempt = m_login.login(name, "");
        EXPECT_EQ(attempt.result, Result::UserNotFound) << name;
    }
    EXPECT_TRUE(m_messages.boxes.empty()) << m_messages.shown.join("|").toStdString();
    EXPECT_EQ(m_profile.logText(), "");
    EXPECT_EQ(liveUsers(), 2);
    EXPECT_EQ(m_login.login("admin", "Secret").result, Result::LoggedIn)
        << "the stored password is untouched";
}

// Names with quotes and backslashes are ordinary names: stored as typed, they are found as typed.
TEST_P(StartUpLoginTest, NamesWithQuotesAndBackslashesAreFoundLiterally) {
    // The names are added with quotes and backslashes in them, then typed in upper case. Finding
    // the new id each time shows that the lookup is case-insensitive and otherwise literal.
    admin::UserAdmin users(personal(), "pp");
    for (const char* name : {"o'brien\\", "back\\slash", "\\' or 1=1 --"}) {
        const int id = users.add(name, "pw", "");
        ASSERT_EQ(m_login.login(QString(name).toUpper(), "pw").result, Result::LoggedIn) << name;
        EXPECT_EQ(m_session.user.Userid, id) << name;
    }
}

// With MivoUsers dropped, the lookup fails. This is reported as UserNotFound, plus exactly one
// message that shows the connection string with its password masked.
TEST_P(StartUpLoginTest, DatabaseFailureShowsWhereWithoutThePassword) {
    Connection(personal()).execute("drop table MivoUsers");
    EXPECT_EQ(m_login.login("admin", "Secret").result, Result::UserNotFound);
    ASSERT_EQ(m_messages.shown.size(), 1);
    const QString text = m_messages.shown[0];
    // The SQLite connection string carries an empty password. The PostgreSQL one shows eight
    // asterisks instead: for example, "Password=abc;" becomes "Password=********;".
    const QString expectedPassword = GetParam() == Server::Sqlite ? "Password=;" : "Password=********;";
    QString shown = personal();
    shown.replace("Password=" + platform::parseConnectionString(shown).password + ";", expectedPassword);
    EXPECT_EQ(text, "There was a problem acessing the database:\n\n" + shown);
    // The log names the routine that failed.
    EXPECT_TRUE(m_profile.logText().contains("DBUserMgmt.GetPassword"));
}

// Produces names such as
// Servers/StartUpLoginTest.PasswordsAreComparedTrimmedOfBlanksAndCaseSensitive/SQLite.
INSTANTIATE_TEST_SUITE_P(Servers, StartUpLoginTest,
                         testing::Values(Server::Sqlite, Server::PostgresStandardStrings,
                                         Server::PostgresBackslashEscapes),
                         serverName);

// Start-up decisions that need no database.
class StartUpLoginLoad : public testing::Test {
protected:
    // No options.dat exists unless a test writes one.
    test::TempProfile m_profile;
    Session m_session;
    test::ScriptedMessages m_messages;
    StartUpLogin m_login{m_session, m_messages};
};

// The first tick keeps ticking, the second shows the frame, and ticks 3 to 20 keep ticking. Typing
// after tick 20 restarts the count so that the next tick counts as 4. That gives 27 more ticks up
// to 30; the 48th tick overall exits.
TEST_F(StartUpLoginLoad, ClockShowsTheFrameAtTwoAndEndsAfterThirtyCountingFromThreeAfterTyping) {
    using Tick = StartUpLogin::Tick;
    EXPECT_EQ(m_login.tick(), Tick::KeepTicking);
    EXPECT_EQ(m_login.tick(), Tick::ShowFrame);
    for (int i = 3; i <= 20; ++i)
        EXPECT_EQ(m_login.tick(), Tick::KeepTicking) << i;
    m_login.textEdited();
    for (int i = 4; i <= 30; ++i)
        EXPECT_EQ(m_login.tick(), Tick::KeepTicking) << "typing at 20 gives ticks 4 to 30 again, tick " << i;
    EXPECT_EQ(m_login.tick(), Tick::Exit);
}

// A bad line stops the reading before any database is named; the message must say which line to mend.
TEST_F(StartUpLoginLoad, BadOptionsLineIsNamedInTheMessage) {
    m_profile.writeDataFile("options.dat", "# team settings\nUDPPORT=12o4\nPERSONALTECHNOLOGY=MDB\n");
    EXPECT_EQ(m_login.load(), "");
    ASSERT_EQ(m_messages.shown.size(), 1);
    // The database folder shows as empty brackets because reading stopped before any database was
    // named.
    EXPECT_EQ(
        m_messages.shown[0],
        "Neither the Shared or the Personal databases can be opened.  \n\nPlease ensure that the options.dat "
        "file is located at [" +
            m_profile.profileFolder() +
            "/My Documents/mivora/options.dat] and in working order.\nAlso ensure that the databases are "
            "located at []\n\noptions.dat could not be read past line 2 (UDPPORT): Type mismatch");
    EXPECT_TRUE(m_profile.logText().contains("options.dat line 2 (UDPPORT): Type mismatch"));
}

// A Shared server that refuses the program is never a silent fall-back to the Personal database: the login
// says why, in the words of the server or its library, and the log keeps them.
TEST_F(StartUpLoginLoad, RefusedSharedServerIsNamedAtTheLoginAndLogged) {
    // Shared use is pointed at this PostgreSQL server, either with a wrong password or on port 1,
    // where nothing listens.
    MIVORA_REQUIRE_POSTGRES(server);
    // Creates the Personal file so that load() has a database to fall back to.
    ASSERT_TRUE(platform::createDatabase(clsOptionsRead::fileConnectionString(
        "Microsoft.Jet.OLEDB.4.0", platform::Paths::databaseFolder() + "/Personal.mdb", "")));
    const struct {
        const char* what;
        int port;
        QString password;
        QString words;
    } cases[] = {
        {"a wrong password", server.port, "not the password", "password authentication failed"},
        {"nothing listening", 1, server.password, "Connection refused"},
    };
    for (const auto& c : cases) {
        m_profile.writeDataFile("options.dat",
                                ("PERSONALTECHNOLOGY=MDB\nSHAREDUSE=YES\nSHAREDDBTECHNOLOGY=PGSQL\n"
                                 "SHAREDPROVIDER=PostgreSQL\nSHAREDDATASOURCE=" +
                                 server.host + ":" + QString::number(c.port) +
                                 "\nSHAREDDATABASE=postgres\nSHAREDUSERID=" + server.user +
                                 "\nSHAREDPASSWORD=" + c.password + "\n")
                                    .toUtf8());
        // Only what is logged after this point is checked, so the first case's entries cannot
        // satisfy the second case.
        const qsizetype logBefore = m_profile.logText().size();

        // load() still offers the Personal login, and the reason the Shared server was refused
        // goes into notice() instead of a box.
        EXPECT_EQ(m_login.load(), "Login credentials (Personal)") << c.what;
        EXPECT_TRUE(m_login.notice().startsWith("Shared database not reached: ")) << c.what;
        EXPECT_TRUE(m_login.notice().contains(c.words)) << c.what << ": " << m_login.notice().toStdString();
        const QString logged = m_profile.logText().mid(logBefore);
        EXPECT_TRUE(logged.contains("verifyconnectionsauto") && logged.contains(c.words))
            << c.what << ": " << logged.toStdString();
        EXPECT_TRUE(m_messages.shown.isEmpty()) << "the login waits on no message box";
    }
}

// The temporary profile has no options.dat, so load() returns an empty title and shows exactly
// this one message.
TEST_F(StartUpLoginLoad, MissingOptionsFileEndsWithItsOwnMessage) {
    EXPECT_EQ(m_login.load(), "");
    EXPECT_EQ(m_messages.shown, QStringList{"Problem reading the options.dat file"});
}

} // namespace
