/*
 * Runs the built admin command as a child process against a private profile and checks what it
 * leaves: the files and databases that init makes and keeps on a second run, the log folder, user
 * commands with their exit codes and messages, databases made on Postgres, and the encryption
 * commands. Results are read back through the program's own options reader, database layer, cipher
 * and login check, and once through the sqlite3 tool, so a test fails when the command and the
 * program disagree about what is stored.
 */
#include "TestSupport.h"
#include "admin/catalog/SystemCatalog.h"
#include "common/clsEncryption.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "startup/login/StoredPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace mivora;

namespace {

// Exit code, or -1 when the process did not exit normally, with output and errors kept apart so
// that a test looks for a message on the stream it belongs to.
struct AdminRun {
    int exitCode = -1;
    QString out;
    QString err;
};

AdminRun runAdmin(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MIVORA_ADMIN_BINARY), arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class AdminInstallation : public testing::Test {
protected:
    // Path of a database under the profile's data folder, e.g. database("System.mdb") gives <data
    // folder>/database/System.mdb.
    QString database(const char* name) const { return profile.dataFolder() + "/database/" + name; }
    test::TempProfile profile;
};

TEST_F(AdminInstallation, InitMakesAWorkingInstallationAndChangesNothingTheSecondTime) {
    const AdminRun first = runAdmin({"init"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    for (const char* file : {"options.dat", "systemkeys.dat"})
        EXPECT_TRUE(QFileInfo::exists(profile.dataFolder() + "/" + file)) << file;
    EXPECT_TRUE(QFileInfo::exists(database("System.mdb")));
    EXPECT_TRUE(QFileInfo::exists(database("Personal.mdb")));

    // The options it wrote are read by the program's own reader and name these files.
    clsOptionsRead options;
    // The checks below follow the connection strings the reader takes from options.dat, so they
    // test the databases that file names.
    ASSERT_EQ(options.init(), clsOptionsRead::InitResult::Done);
    EXPECT_TRUE(options.verifypersonalconnection());
    EXPECT_FALSE(options.bSharedUse);
    {
        platform::Connection system(options.getSystemDBConnectionString());
        // Each live row of ClipboardItems must come from the system catalog, one per entry, and
        // stored queries 1 and 2 must both be present.
        auto items = system.open("select count(*) from ClipboardItems where itemDeleted is null");
        EXPECT_EQ(items.value(0).toInt(), static_cast<int>(admin::systemCatalog().size()));
        auto queries = system.open("select count(*) from SQLText where lSQLID in (1, 2)");
        EXPECT_EQ(queries.value(0).toInt(), 2);
    }

    // Bytes are kept before the second run, so a second init that changes even one byte of these
    // files fails.
    const QByteArray optionsBefore = fileBytes(profile.dataFolder() + "/options.dat");
    const QByteArray personalBefore = fileBytes(database("Personal.mdb"));
    const QByteArray systemBefore = fileBytes(database("System.mdb"));
    // The key file holds the user's own text first; the second init must keep it rather than write
    // the default again.
    profile.writeDataFile("systemkeys.dat", "# my own keys\nSearch=CTRL+F3\n");
    const AdminRun second = runAdmin({"init"});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("nothing to do")) << second.out.toStdString();
    EXPECT_EQ(fileBytes(profile.dataFolder() + "/options.dat"), optionsBefore);
    EXPECT_EQ(fileBytes(profile.dataFolder() + "/systemkeys.dat"),
              QByteArray("# my own keys\nSearch=CTRL+F3\n"));
    EXPECT_EQ(fileBytes(database("Personal.mdb")), personalBefore);
    EXPECT_EQ(fileBytes(database("System.mdb")), systemBefore);
}

// Without the log folder every error record is lost; an installed copy, whose folder the user cannot write,
// logs below the user's state folder instead, and init makes that one.
TEST_F(AdminInstallation, InitMakesTheLogFolderTheProgramWillWriteTo) {
    // The log folder is removed first, so init has to make it and report the path it made.
    QDir(profile.programFolder() + "/log").removeRecursively();
    const AdminRun run = runAdmin({"init"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(profile.programFolder() + "/log").isDir());
    EXPECT_TRUE(run.out.contains("made the log folder " + profile.programFolder() + "/log"))
        << run.out.toStdString();

    // When /proc/1 is writable the test runs with rights no folder refuses, so an unwritable
    // installation cannot be imitated and the rest is skipped.
    if (QFileInfo("/proc/1").isWritable())
        GTEST_SKIP() << "no folder here is closed to this user";
    QTemporaryDir state;
    const QByteArray savedHome = qgetenv("MIVORA_HOME"), savedState = qgetenv("XDG_STATE_HOME");
    // MIVORA_HOME points the command at a folder it cannot write and XDG_STATE_HOME at a temporary
    // one, under which mivora/log is expected. The child takes both at start; they are restored
    // before any assertion, because a failing ASSERT returns at once and would leave them set for
    // later tests.
    qputenv("MIVORA_HOME", "/proc/1");
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    const AdminRun installed = runAdmin({"init"});
    qputenv("MIVORA_HOME", savedHome);
    qputenv("XDG_STATE_HOME", savedState);
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    EXPECT_TRUE(QFileInfo(state.path() + "/mivora/log").isDir()) << installed.out.toStdString();
}

TEST_F(AdminInstallation, PasswordSetByTheCommandDeciphersFromTheStoredRow) {
    ASSERT_EQ(runAdmin({"init"}).exitCode, 0);
    const AdminRun set = runAdmin({"user", "set-password", "ADMIN", "S3cret pass"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();

    // Read the row the way any other tool would, without the program's database layer.
    QProcess sqlite;
    // hex() keeps the stored text exact whatever characters the cipher produced; it is turned back
    // into bytes and read as UTF-8 below. The row is found as 'admin' although the command named
    // ADMIN.
    sqlite.start(
        "sqlite3",
        {database("Personal.mdb"),
         "select hex(userpassword) from MivoUsers where username = 'admin' and itemDeleted is null"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    const QByteArray hex = sqlite.readAllStandardOutput().trimmed();
    ASSERT_FALSE(hex.isEmpty()) << sqlite.readAllStandardError().toStdString();
    const QString stored = QString::fromUtf8(QByteArray::fromHex(hex));
    // "S3cret pass" has 11 characters, so the stored text must also have 11, differ from the plain
    // text, and decipher back with an empty passphrase.
    EXPECT_EQ(stored.size(), 11) << "an enciphered text is as long as its plain text";
    EXPECT_NE(stored, "S3cret pass");
    EXPECT_EQ(clsEncryption::decipher(QString(), stored), "S3cret pass")
        << "the Personal passphrase is empty";
}

TEST_F(AdminInstallation, UserCommandsAndTheirErrors) {
    ASSERT_EQ(runAdmin({"init"}).exitCode, 0);
    EXPECT_EQ(runAdmin({"user", "add", "alice", "--password", "pw", "--name", "Alice A."}).exitCode, 0);
    const AdminRun list = runAdmin({"user", "list"});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.contains("admin\tAdministrator\tno password")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("alice\tAlice A.\tpassword set")) << list.out.toStdString();

    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Each case must exit with 2 and a message on standard error. ALICE fails because alice
    // exists, so names are compared regardless of case. The last case gives a connection the
    // command cannot use; its empty message matches any text, so only a non-empty error is
    // required.
    const Case failures[] = {
        {{}, "Name a command"},
        {{"frobnicate"}, "Unknown command"},
        {{"user", "add", "ALICE"}, "already exists"},
        {{"user", "remove", "nobody"}, "no user"},
        {{"user", "set-password", "alice"}, "Wrong number of arguments"},
        {{"init", "--bogus"}, "Unknown option"},
        {{"create-database", "item", "--connection",
          "Provider=x;Data Source=127.0.0.1:1;Initial Catalog=x;User Id=u;Password=p;"},
         ""},
    };
    for (const Case& c : failures) {
        const AdminRun run = runAdmin(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }

    EXPECT_EQ(runAdmin({"user", "remove", "alice"}).exitCode, 0);
    EXPECT_FALSE(runAdmin({"user", "list"}).out.contains("alice"));
    EXPECT_EQ(runAdmin({"user", "add", "alice"}).exitCode, 0) << "a removed name can be used again";
}

TEST_F(AdminInstallation, CreatesItemAndSystemDatabasesOnPostgres) {
    MIVORA_REQUIRE_POSTGRES(server);
    // The process id goes into the database names, so runs at the same time use databases of their
    // own.
    const QString name = QStringLiteral("mivora_admin_%1").arg(QCoreApplication::applicationPid());
    const QString items = server.connectionString(name + "_items");
    const QString system = server.connectionString(name + "_system");
    // Drops both databases when the test ends, also after a failed ASSERT; with (force) ends
    // sessions still open. The connections declared later are destroyed first, since locals go in
    // reverse order.
    struct Cleanup {
        std::vector<QString> names;
        test::PgServer server;
        ~Cleanup() {
            for (const QString& n : names)
                QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                               .arg(server.user, server.password, server.host)
                                               .arg(server.port),
                                           "-qc", "drop database if exists " + n + " with (force)"});
        }
    } cleanup{{name + "_items", name + "_system"}, server};

    AdminRun run = runAdmin({"create-database", "item", "--connection", items});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("created database")) << run.out.toStdString();
    EXPECT_EQ(runAdmin({"create-database", "item", "--connection", items}).exitCode, 0)
        << "a second run is harmless";
    run = runAdmin({"create-database", "system", "--connection", system});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The password carries a non-ASCII character and is stored under the passphrase Team; the row
    // must decipher with that passphrase.
    ASSERT_EQ(runAdmin({"user", "add", "bob", "--connection", items, "--passphrase", "Team"}).exitCode, 0);
    ASSERT_EQ(
        runAdmin({"user", "set-password", "bob", "p\u00e4ss", "--connection", items, "--passphrase", "Team"})
            .exitCode,
        0);
    platform::Connection connection(items);
    auto row = connection.open("select userpassword from MivoUsers where username = 'bob'");
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(clsEncryption::decipher("Team", row.value(0).toString()), QString::fromUtf8("p\u00e4ss"));

    platform::Connection systemConnection(system);
    auto count = systemConnection.open("select count(*) from help");
    // The system database must be filled, not only created: its help table needs more than 70
    // rows.
    EXPECT_GT(count.value(0).toInt(), 70);
}

// An older release marked texts enciphered although the database had no passphrase, and stored them in clear.
TEST_F(AdminInstallation, UnmarkClearKeepsClearTextsReadableOnceAPassphraseIsSet) {
    ASSERT_EQ(runAdmin({"init"}).exitCode, 0);
    clsOptionsRead options;
    ASSERT_EQ(options.init(), clsOptionsRead::InitResult::Done);
    const QString personal = options.getPersonalConnectionString();
    {
        // Item 1001 is marked enciphered while its memo text is in clear, the state unmark-clear
        // is for.
        platform::Connection c(personal);
        c.execute(
            "insert into ClipboardItems (lclipkey, bmenustyle, lparentkey, smenutext, ilevel, icategory, "
            "versionnumber, itemencrypted) values (1001, 0, 5, 'Marked', 1, 15, 1, 1)");
        c.execute(
            "insert into ClipboardMemo (lmemokey, musertext, versionnumber) values (1001, 'in clear', 1)");
    }
    const QString withPassphrase[] = {"--connection", personal, "--passphrase", "set now"};

    // With a passphrase given, unmark-clear must refuse; convert without one refuses as well, so
    // only unmark-clear without a passphrase changes anything.
    AdminRun run =
        runAdmin(QStringList{"encryption", "unmark-clear"} << withPassphrase[0] << withPassphrase[1]
                                                           << withPassphrase[2] << withPassphrase[3]);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("has a passphrase")) << run.err.toStdString();
    run = runAdmin({"encryption", "convert", "XCHACHA20"});
    EXPECT_EQ(run.exitCode, 2) << "nothing is enciphered without a passphrase";

    run = runAdmin({"encryption", "unmark-clear"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "unmarked 1 items\n");
    platform::Connection c(personal);
    EXPECT_EQ(c.open("select itemencrypted from ClipboardItems where lclipkey = 1001").value(0).toInt(), 0);

    // Once unmarked, the text is left alone by convert even under a passphrase and stays readable
    // in clear; the algorithm name is taken in lower case and reported in upper case.
    run = runAdmin(QStringList{"encryption", "convert", "xchacha20"}
                   << withPassphrase[0] << withPassphrase[1] << withPassphrase[2] << withPassphrase[3]);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "converted 0 texts to XCHACHA20\n") << "an unmarked text is not touched";
    EXPECT_EQ(c.open("select musertext from ClipboardMemo where lmemokey = 1001").value(0).toString(),
              "in clear");
}

TEST_F(AdminInstallation, WithModernPasswordsTheCommandStoresAHashTheLoginChecks) {
    ASSERT_EQ(runAdmin({"init"}).exitCode, 0);
    clsOptionsRead options;
    ASSERT_EQ(options.init(), clsOptionsRead::InitResult::Done);
    const QString personal = options.getPersonalConnectionString();
    const AdminRun run = runAdmin({"user", "add", "carol", "--password", "c4rol", "--connection", personal,
                                   "--passphrase", "pp", "--modern"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    platform::Connection c(personal);
    const QString stored =
        c.open("select userpassword from MivoUsers where username = 'carol'").value(0).toString();
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
    // The login check must accept the right password and reject one that differs by a single
    // character.
    EXPECT_TRUE(StoredPassword::matches(stored, "c4rol", "pp"));
    EXPECT_FALSE(StoredPassword::matches(stored, "carol", "pp"));
}
