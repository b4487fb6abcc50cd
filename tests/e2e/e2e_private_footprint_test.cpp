/*
 * End-to-end tests of what an installed copy leaves on disk, how it treats a socket folder it does
 * not own, and how it recovers a move between databases that was cut short. The first two tests
 * loosen or subvert a fresh install's permissions, start and log in through ProgramDriver, then
 * check the log, the file modes and the command-line client's refusal. InterruptedMove seeds a
 * large folder in Personal with sqlite3 and points Shared at a PostgreSQL database named after the
 * test's pid. It holds Personal's write lock from a second sqlite3 process and kills the program
 * once Shared has the copies. It then checks that a restart finishes the move with each item in
 * exactly one database.
 */
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using mivora::test::CommandRun;
using mivora::test::ProgramDriver;
using mivora::test::waitUntil;
using mivora::test::Window;

namespace {

// Permission bits of the path itself, since lstat does not follow a final link, masked to 07777;
// when lstat fails the result is 07777, which equals none of the modes the tests expect, so a
// missing file fails its check.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

/// Runs the test under the umask most systems give, and restores the test run's own at the end.
class UnderUmask022 : public testing::Test {
protected:
    // umask returns the mask that was in force, kept so TearDown can restore it; under 022 a file
    // created with 0666 comes out 0644, so any 0600 or 0700 seen later must come from the program
    // itself.
    void SetUp() override { m_saved = ::umask(022); }
    void TearDown() override { ::umask(m_saved); }
    mode_t m_saved = 0;
};

// Exists only to give the footprint tests the 022 umask.
class PrivateFootprint : public UnderUmask022 {};

// An installation an older copy left readable by everyone, started under umask 022: the program closes what
// is there, says so in its log, and what it makes from then on is the user's alone.
TEST_F(PrivateFootprint, FilesAndFoldersAreTheUsersAloneWhateverTheUmask) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    const QString data = program.homePath() + "/profile/My Documents/mivora";
    const QString log = program.homePath() + "/home/log/mivo.log";
    // Removing the log means the mode checked later is the one this run creates it with, not one
    // left over from the install.
    QFile::remove(log);
    // Loosen the folders to 0755 and the files to 0644 so the start-up has something to close;
    // each chmod must succeed, or the later checks would prove nothing.
    for (const QString& path : {data, data + "/database"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    for (const QString& path : {data + "/options.dat", program.personalDatabase()})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());

    // The program reports the tightening in its log and names the files it changed, options.dat
    // among them.
    EXPECT_TRUE(program.log().contains("Closed to other users")) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(data + "/options.dat"));
    struct Expected {
        QString path;
        mode_t mode;
    };
    // Entries that already existed must be tightened to 0700 for folders and 0600 for files; the
    // log and the lock file, made by this run, must be created that way despite the 022 umask.
    const Expected expected[] = {
        {data, 0700},
        {data + "/database", 0700},
        {data + "/options.dat", 0600},
        {program.personalDatabase(), 0600},
        {log, 0600},                   // made by this run
        {data + "/mivora.lock", 0600}, // made by this run
    };
    for (const Expected& e : expected)
        EXPECT_EQ(modeOf(e.path), e.mode) << e.path.toStdString();
    // Beyond the listed paths, every entry directly in the data folder, hidden ones included, must
    // grant nothing to group or others: its 077 bits must be zero.
    const QStringList everything =
        QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : everything)
        EXPECT_EQ(modeOf(data + "/" + entry) & 077, 0u) << entry.toStdString();
}

// The socket's folder is a link, or another user's: the program says why commands cannot reach it, and a
// command refuses to send anything there.
TEST_F(PrivateFootprint, ASocketPlaceTakenBySomeoneElseIsRefusedWithAMessage) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    // needsRoot marks the case that must chown a folder to another uid, which only root can do.
    struct Case {
        const char* name;
        const char* reason;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a symbolic link", "is a symbolic link", false},
        {"another user's folder", "belongs to someone else", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the ownership case is skipped rather than failed; the link case runs for
        // every user.
        if (c.needsRoot && ::getuid() != 0)
            continue;
        ProgramDriver program;
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.addPersonalItem(1001, "Greeting", "Hello"));
        // The socket folder the program looks for, runtime/mivora-<uid> under the driver's home;
        // it is made before the start, so the program finds the place already taken.
        const QString folder = program.homePath() + "/runtime/mivora-" + QString::number(::getuid());
        const QString elsewhere = program.homePath() + "/elsewhere";
        ASSERT_TRUE(QDir().mkdir(elsewhere));
        ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
        // Either a real folder owned by uid and gid 65534, or a symbolic link to the private
        // folder elsewhere.
        if (c.needsRoot) {
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        } else {
            ASSERT_TRUE(QFile::link(elsewhere, folder));
        }

        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << program.log().toStdString();
        // The log must give the case's reason and its consequence, and must not fall back to a
        // generic error.
        EXPECT_TRUE(program.log().contains(c.reason)) << program.log().toStdString();
        EXPECT_TRUE(program.log().contains("Commands from the desktop cannot reach this copy"));
        EXPECT_FALSE(program.log().contains("Unknown error"));
        // An empty target shows the program did not create its socket through the link.
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing was put where the link leads";

        // The client command meets the same check: exit code 1, the reason and a not-sent notice
        // on stderr, and nothing on stdout.
        const CommandRun item = program.runMivora({"item", "Personal Knowledge Base > Greeting"});
        EXPECT_EQ(item.exitCode, 1);
        EXPECT_TRUE(item.err.contains(c.reason)) << item.err.toStdString();
        EXPECT_TRUE(item.err.contains("The request was not sent")) << item.err.toStdString();
        EXPECT_TRUE(item.out.isEmpty());
        ::kill(static_cast<pid_t>(program.pid()), SIGTERM);
        // Each case installs afresh, so the running copy is ended before the next loop; the
        // chowned folder is then removed explicitly.
        program.waitForExit(10000);
        if (c.needsRoot)
            QDir(folder).removeRecursively();
    }
}

/// A folder of 5,500 items in Personal and the Shared database on the test run's server; the Organizer
/// moves the folder into Shared while another program holds Personal's write lock, so that the program is
/// killed between the two databases' transactions.
class InterruptedMove : public testing::Test {
protected:
    // One folder row plus 5,500 children, so every bulk count checked later is kItems + 1.
    static constexpr int kItems = 5500;

    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        MIVORA_REQUIRE_POSTGRES(server);
        m_server = server;
        m_database = QString("mivora_e2e_move_%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(
            program.useSharedServer(server.host, server.port, server.user, server.password, m_database));
        // Set only after Shared has been configured, so TearDown drops a database only when setup
        // got that far.
        m_cleanUp = true;
        // Row 1001 is a level-1 folder (bmenustyle 3) under parent 5. A recursive CTE adds kItems
        // level-2 children under it, and each child gets a memo. For example, n = 4321 gives key
        // 5322, caption "Bulk 4321" and text "text of Bulk 4321".
        const QString sql =
            QString(
                "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                "values (1001,3,5,'Bulk',1,15,datetime('now'),datetime('now'),1,'e2e','e2e',0); "
                "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                "with recursive k(n) as (select 1 union all select n + 1 from k where n < %1) "
                "select 1001 + n, 0, 1001, 'Bulk ' || n, 2, 15, datetime('now'), datetime('now'), 1, 'e2e', "
                "'e2e', 0 from k; "
                "insert into ClipboardMemo (lmemokey,musertext,versionnumber) "
                "select lclipkey, 'text of ' || smenutext, 1 from ClipboardItems where lparentkey = 1001;")
                .arg(kItems);
        // sqlite3 runs all three statements in one call; a nonzero exit fails the setup.
        ASSERT_EQ(QProcess::execute("sqlite3", {program.personalDatabase(), sql}), 0);
        // The same short drag delay as the Organizer tests, so the drag starts soon after the
        // press.
        QSettings settings(program.homePath() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
        settings.setValue("frmOrganizer./Timer Master", "300");
        settings.sync();
    }
    // The lock process goes first so nothing holds Personal, then the program, then the Shared
    // database is dropped with force so open connections do not block the drop.
    void TearDown() override {
        if (m_lock.state() != QProcess::NotRunning) {
            m_lock.kill();
            m_lock.waitForFinished(5000);
        }
        if (program.pid() > 0)
            ::kill(static_cast<pid_t>(program.pid()), SIGKILL);
        if (m_cleanUp)
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(m_server.user, m_server.password, m_server.host)
                                           .arg(m_server.port),
                                       "-qc", "drop database if exists " + m_database + " with (force)"});
    }

    // First column of the first row as an int, or -1 when there is no row, so an empty result
    // never matches an expected count.
    int shared(const QString& sql) const {
        mivora::platform::Connection connection(m_server.connectionString(m_database));
        const auto rows = connection.open(sql);
        return rows.eof() ? -1 : rows.value(0).toInt();
    }
    int personal(const QString& sql) const { return program.queryPersonal(sql).toInt(); }
    // Live rows of the moved tree, the folder "Bulk" and its "Bulk n" children; rows marked
    // deleted are not counted.
    static QString liveBulk() {
        return "select count(*) from ClipboardItems where itemDeleted is null and (smenutext = 'Bulk' or "
               "smenutext like 'Bulk %')";
    }

    /// Holds Personal's write lock (readers go on) until `releaseLock`.
    bool holdPersonalLock() {
        // An interactive sqlite3 whose "begin immediate" takes the write lock; readers still
        // proceed, so the program can copy from Personal but its removal there has to wait.
        m_lock.start("sqlite3", {program.personalDatabase()});
        if (!m_lock.waitForStarted(5000))
            return false;
        // "locked" is echoed only after "begin immediate" has succeeded; each poll waits at most
        // 50 ms for output within the 5 s limit.
        m_lock.write("begin immediate;\nselect 'locked';\n");
        return waitUntil(
            [&] {
                m_lock.waitForReadyRead(50);
                return m_lock.readAllStandardOutput().contains("locked");
            },
            5000);
    }
    // Rollback frees the lock without writing anything; closing stdin and waiting lets sqlite3
    // exit.
    void releaseLock() {
        m_lock.write("rollback;\n.quit\n");
        m_lock.closeWriteChannel();
        m_lock.waitForFinished(5000);
    }

    /// The Organizer's tree: with Shared in use its two roots come first, Personal's root is the third row
    /// and "Bulk" the fourth.
    void dragBulkIntoShared() {
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+o"});
        const auto w = program.waitForWindowTitled("Organizer");
        ASSERT_TRUE(w) << program.log().toStdString();
        ProgramDriver::xdotool({"windowactivate", "--sync", w->id});
        // Same geometry as the Organizer fixture; for example, row 3 at depth 1 gives x = 17 +
        // 20·2 + 30 = 87 and y = 19 + 3·18 + 9 = 82.
        const auto row = [](int row, int depth) {
            return QPoint{17 + 20 * (depth + 1) + 30, 19 + row * 18 + 9};
        };
        const auto moveTo = [&](QPoint at) {
            ProgramDriver::xdotool(
                {"mousemove", "--window", w->id, QString::number(at.x()), QString::number(at.y())});
        };
        // Row 3 is "Bulk"; row 0 at depth 0 is the first root, which is one of Shared's.
        const QPoint from = row(3, 1);
        const QPoint to = row(0, 0);
        moveTo(from);
        const auto before = program.visibleWindows().size();
        // The drag picture appears as an extra window once the drag timer fires, proving a drag
        // started before the pointer moves.
        ProgramDriver::xdotool({"mousedown", "1"});
        ASSERT_TRUE(waitUntil([&] { return program.visibleWindows().size() > before; }, 5000))
            << "no drag started";
        // Six steps from start to target; for example, step 3 is halfway.
        for (int step = 1; step <= 6; ++step)
            moveTo(from + (to - from) * step / 6);
        ProgramDriver::xdotool({"mouseup", "1"});
    }

    ProgramDriver program;
    mivora::test::PgServer m_server;
    QString m_database;
    bool m_cleanUp = false;
    QProcess m_lock;
};

TEST_F(InterruptedMove, KilledBetweenTheDatabasesEveryMovedItemEndsUpInExactlyOneOfThem) {
    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());
    ASSERT_TRUE(holdPersonalLock());
    ASSERT_NO_FATAL_FAILURE(dragBulkIntoShared());

    // The copies committed while the originals wait for the lock: the moment a kill leaves both.
    const bool copied = waitUntil([&] { return shared(liveBulk()) == kItems + 1; }, 60000);
    ::kill(static_cast<pid_t>(program.pid()), SIGKILL);
    // SIGKILL leaves no chance to finish the move; `copied` is asserted only after the kill, so a
    // timeout still leaves no program running.
    ASSERT_TRUE(program.waitForExit(10000));
    ProgramDriver::screenshot("move-killed");
    ASSERT_TRUE(copied) << program.log().toStdString();
    // With the lock gone, Personal must still hold every original, showing the kill fell between
    // the two databases' commits.
    releaseLock();
    EXPECT_EQ(personal(liveBulk()), kItems + 1) << "the kill came before the originals were removed";

    // On the next start the program finds the unfinished move and logs that it was completed.
    ASSERT_TRUE(program.start()) << "the login window did not appear again";
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains("it was completed")) << program.log().toStdString();

    // Afterwards Personal holds none of the tree and Shared holds all of it once.
    EXPECT_EQ(personal(liveBulk()), 0);
    EXPECT_EQ(shared(liveBulk()), kItems + 1);
    // Distinct captions equal to kItems rule out duplicated children in Shared.
    EXPECT_EQ(shared("select count(distinct smenutext) from ClipboardItems where itemDeleted is null and "
                     "smenutext like 'Bulk %'"),
              kItems);
    // Each child's memo must hold the text derived from its own caption.
    EXPECT_EQ(
        shared("select count(*) from ClipboardMemo m, ClipboardItems i where m.lmemokey = i.lclipkey and "
               "i.itemDeleted is null and m.musertext = 'text of ' || i.smenutext"),
        kItems)
        << "every text arrived with its item";
    // The client reads one moved item by its path through Shared; its text must be the seeded one.
    const CommandRun item = program.runMivora({"item", "Shared Knowledge Base > Bulk > Bulk 4321"});
    EXPECT_EQ(item.out, "text of Bulk 4321") << item.err.toStdString();
}

} // namespace
