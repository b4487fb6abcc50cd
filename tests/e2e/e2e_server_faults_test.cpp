#include "PrivatePostgres.h"
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <memory>
#include <optional>

using mivora::platform::Connection;
using mivora::test::CommandRun;
using mivora::test::PgServer;
using mivora::test::PrivatePostgres;
using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

const QString kDatabase = QStringLiteral("team");

/// Later lines of options.dat win over earlier ones.
bool appendOptions(const ProgramDriver& program, const QString& lines) {
    QFile options(program.homePath() + "/profile/My Documents/mivora/options.dat");
    return options.open(QIODevice::Append) && options.write(lines.toUtf8()) == lines.toUtf8().size();
}

/// A teammate's item with its body, written straight into the Shared database.
QStringList teammateItem(int key, const QString& caption, const QString& text) {
    return {
        "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
        "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) values (" +
            QString::number(key) + ",0,2,'" + caption +
            "',1,15,getdate(),getdate(),1,'teammate','teammate',0)",
        "insert into ClipboardMemo (lmemokey,musertext,versionnumber) values (" + QString::number(key) +
            ",'" + text + "',1)"};
}

/// Leaves a stopped server running again, whatever the test did meanwhile.
struct Resume {
    PrivatePostgres& server;
    ~Resume() { server.signalAll(SIGCONT); }
};

/// The real program over a Shared database on a server of the test's own, which the test may stop, fill or
/// give certificates.
class ServerFaults : public testing::Test {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        QString reason;
        if (!PrivatePostgres::available(&reason))
            GTEST_SKIP() << reason.toStdString();
    }

    void createServer(const QStringList& settings = {}) {
        server.setSettings(settings);
        ASSERT_TRUE(server.create()) << server.error().toStdString();
    }

    /// Installs and starts the program over the server's Shared database, logged in.
    void startProgram(int refreshMs) {
        const PgServer s = server.server();
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.addPersonalItem(1001, "Greeting", "Hello from the Personal database"));
        ASSERT_TRUE(program.useSharedServer(s.host, s.port, s.user, s.password, kDatabase, refreshMs));
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }

    void write(const QStringList& statements) const {
        Connection connection(server.server().connectionString(kDatabase));
        for (const QString& sql : statements)
            connection.execute(sql);
    }

    /// Client sessions on the Shared database, the test's own excluded.
    int sessions() const {
        Connection connection(server.server().connectionString("postgres"));
        return connection
            .open("select count(*) from pg_stat_activity where backend_type = 'client backend' and datname = "
                  "'" +
                  kDatabase + "'")
            .value(0)
            .toInt();
    }

    /// Waits until `mivora item` gives `text` for the Shared item; the time it took, or -1.
    qint64 sharedItemArrives(const QString& caption, const QString& text, int timeoutMs) const {
        QElapsedTimer since;
        since.start();
        const bool arrived = waitUntil(
            [&] {
                return program.runMivora({"item", "Shared Knowledge Base > " + caption}).out == text;
            },
            timeoutMs);
        return arrived ? since.elapsed() : -1;
    }

    PrivatePostgres server;
    // Declared after the server, so that it ends first.
    ProgramDriver program;
};

// One connection carries the listening and the refreshes, and other work only borrows one briefly: a
// default server then serves its slots' worth of programs, not half of them.
TEST_F(ServerFaults, ARunningProgramHoldsOneConnectionToTheServer) {
    createServer();
    startProgram(1000);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return sessions() == 1; }, 10000))
        << sessions() << " sessions after the start";

    write(teammateItem(-30990, "Counted", "Counted text"));
    EXPECT_GE(sharedItemArrives("Counted", "Counted text", 5000), 0);
    // Several refresh ticks later, with the item read and a refresh behind it.
    QThread::msleep(3000);
    EXPECT_TRUE(waitUntil([&] { return sessions() == 1; }, 5000)) << sessions() << " sessions while running";
}

// A server that stops answering (its processes stopped, the connections open) across several refresh ticks:
// Personal items answer at once all the while, and the team's changes arrive once it is back.
TEST_F(ServerFaults, FrozenServerLeavesPersonalItemsAnsweringAndIsCaughtUpAfterwards) {
    createServer();
    startProgram(1000);
    if (HasFatalFailure())
        return;
    {
        Resume resume{server};
        ASSERT_TRUE(server.signalAll(SIGSTOP));
        QElapsedTimer frozen;
        frozen.start();
        int asked = 0;
        while (frozen.elapsed() < 8000) {
            const CommandRun reply = program.runMivora({"item", "Personal Knowledge Base > Greeting"});
            ++asked;
            EXPECT_EQ(reply.out, "Hello from the Personal database") << reply.err.toStdString();
            EXPECT_LT(reply.ms, 2000) << "answer " << asked << " took " << reply.ms << " ms";
            QThread::msleep(300);
        }
        ProgramDriver::screenshot("server-frozen");
    }
    write(teammateItem(-30991, "After the freeze", "Written once the server answered again"));
    EXPECT_GE(sharedItemArrives("After the freeze", "Written once the server answered again", 20000), 0)
        << program.log().toStdString();
}

// A teammate's transaction that stays open while others commit and the program refreshes past them: its row
// carries a time the refreshes have left behind, and still arrives once it commits.
TEST_F(ServerFaults, RowOfATransactionOpenTwelveSecondsArrivesAfterItsCommit) {
    createServer();
    startProgram(15000);
    if (HasFatalFailure())
        return;
    Connection slow(server.server().connectionString(kDatabase));
    slow.beginTransaction();
    for (const QString& sql : teammateItem(-30992, "Long", "From a long transaction"))
        slow.execute(sql);
    QElapsedTimer open;
    open.start();
    int other = -30980;
    while (open.elapsed() < 12000) {
        QThread::msleep(3000);
        const QString caption = "Meanwhile " + QString::number(-other);
        write(teammateItem(other, caption, caption));
        ASSERT_GE(sharedItemArrives(caption, caption, 5000), 0)
            << "the refresh did not move past " << caption.toStdString();
        ++other;
    }
    slow.commit();
    const qint64 arrived = sharedItemArrives("Long", "From a long transaction", 20000);
    EXPECT_GE(arrived, 0) << "the row of the long transaction never arrived";
    EXPECT_LE(arrived, 20000);
}

// Every slot a role may take is taken: the starting program says why it runs without the Shared database, in
// the server's words, at its login and in its log.
TEST_F(ServerFaults, FullServerIsShownAtTheLoginInTheServersWords) {
    // Three slots for roles that are not superusers.
    createServer({"max_connections=6", "superuser_reserved_connections=3"});
    const PgServer s = server.server();
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.useSharedServer(s.host, s.port, s.user, s.password, kDatabase));
    write({"create role teammate login password 'teammate'",
           "grant all on all tables in schema public to teammate"});
    ASSERT_TRUE(appendOptions(program, "SHAREDUSERID=teammate\nSHAREDPASSWORD=teammate\n"));
    PgServer teammate = s;
    teammate.user = "teammate";
    teammate.password = "teammate";
    std::vector<std::unique_ptr<Connection>> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(std::make_unique<Connection>(teammate.connectionString(kDatabase)));

    ASSERT_TRUE(program.start()) << "the login window did not appear";
    EXPECT_TRUE(program.logGains("remaining connection slots are reserved", 0, 10000))
        << program.log().toStdString();
    // The login frame, with the reason under it, shows on the clock's second tick; the picture is an artifact
    // for a reader, not a check.
    QThread::msleep(1500);
    ProgramDriver::screenshot("login-with-a-full-server");
    EXPECT_TRUE(program.loginWindowShown());
}

// The server speaks TLS with a certificate for "localhost" from a CA of the test's own: verifying it with the
// right host name connects, encrypted; with another name the program says the certificate does not match.
TEST_F(ServerFaults, VerifiedTlsConnectsWithTheRightHostAndRefusesAnother) {
    const QString folder = server.folder();
    auto openssl = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("openssl", arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };
    QFile extension(folder + "/san.ext");
    ASSERT_TRUE(extension.open(QIODevice::WriteOnly) &&
                extension.write("subjectAltName=DNS:localhost\n") > 0);
    extension.close();
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.crt", "-days", "2", "-subj", "/CN=Mivora test CA"}));
    ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                         "server.csr", "-subj", "/CN=localhost"}));
    ASSERT_TRUE(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext"}));
    ASSERT_TRUE(
        QFile::setPermissions(folder + "/server.key", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    createServer(
        {"ssl=on", "ssl_cert_file=" + folder + "/server.crt", "ssl_key_file=" + folder + "/server.key"});
    if (HasFatalFailure())
        return;
    const PgServer s = server.server();
    const QString tls = "SHAREDTLSMODE=verify-full\nSHAREDTLSCAFILE=" + folder + "/ca.crt\n";

    ASSERT_TRUE(program.install());
    // Made over the server's default TLS (without verifying), then switched to verifying it.
    ASSERT_TRUE(program.useSharedServer("localhost", s.port, s.user, s.password, kDatabase));
    ASSERT_TRUE(appendOptions(program, tls));
    ASSERT_TRUE(program.start()) << "the login window did not appear";
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();
    ASSERT_TRUE(program.noticeHidden());
    Connection observer(s.connectionString("postgres"));
    const auto encrypted = [&](bool ssl) {
        return observer
            .open(
                QString(
                    "select count(*) from pg_stat_ssl join pg_stat_activity using (pid) where datname = '%1' "
                    "and ssl = %2")
                    .arg(kDatabase, ssl ? "true" : "false"))
            .value(0)
            .toInt();
    };
    EXPECT_TRUE(waitUntil([&] { return encrypted(true) >= 1; }, 10000)) << "no encrypted session";
    EXPECT_EQ(encrypted(false), 0) << "a session in clear";
    EXPECT_FALSE(program.log().contains("Shared database could not be reached"))
        << program.log().toStdString();

    ProgramDriver wrongHost;
    ASSERT_TRUE(wrongHost.install());
    ASSERT_TRUE(appendOptions(
        wrongHost, "SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=PGSQL\nSHAREDPROVIDER=PostgreSQL\n"
                   "SHAREDDATASOURCE=127.0.0.1:" +
                       QString::number(s.port) + "\nSHAREDDATABASE=" + kDatabase +
                       "\nSHAREDUSERID=" + s.user + "\nSHAREDPASSWORD=" + s.password + "\n" + tls));
    ASSERT_TRUE(wrongHost.start()) << "the login window did not appear";
    EXPECT_TRUE(wrongHost.logGains("does not match host name", 0, 10000)) << wrongHost.log().toStdString();
    QThread::msleep(1500);
    ProgramDriver::screenshot("login-with-a-wrong-tls-host");
}

} // namespace
