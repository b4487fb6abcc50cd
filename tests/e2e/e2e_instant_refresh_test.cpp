#include "PrivatePostgres.h"
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <memory>
#include <optional>

using mivora::test::PgServer;
using mivora::test::PrivatePostgres;
using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

// A teammate's change must be in the menu this soon after the write.
constexpr int kWithinMs = 1000;
// The refresh timer is set far beyond every wait here, so whatever arrives came by announcement.
constexpr int kTimerMs = 600000;
// Guards against a hang where no promise about speed is made (listening again after a restart).
constexpr int kPatienceMs = 20000;

/// The running program over a Shared database on a PostgreSQL server, made by the administration command as
/// an installation makes it, and a teammate writing to that database directly.
class AnnouncedChanges : public testing::Test {
protected:
    void SetUp() override { MIVORA_REQUIRE_E2E_DISPLAY(); }

    void startOn(const PgServer& server, bool dropAfterwards) {
        static int serial = 0;
        m_server = server;
        m_name = QString("mivora_e2e_notify_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        if (dropAfterwards)
            m_drop.emplace(server, m_name);
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(program.useSharedServer(server.host, server.port, server.user, server.password, m_name,
                                            kTimerMs));
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden()) << "the start-up notice stayed on screen";
    }

    void teammateAdds(int key, const QString& caption) const {
        write("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
              "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
              "Values (" +
              QString::number(key) + ",0,2,'" + caption +
              "',1,15,getdate(),getdate(),1,'teammate','teammate',0)");
    }
    void teammateRenames(int key, const QString& caption) const {
        write(
            "Update ClipboardItems set smenutext='" + caption +
            "', LastUserId='teammate', LastUpdateDateTime=getdate() where lclipkey=" + QString::number(key));
    }
    void write(const QString& sql) const {
        mivora::platform::Connection connection(m_server.connectionString(m_name));
        connection.execute(sql);
    }

    /// The width of the Shared knowledge menu, opened at the pointer and closed again; -1 when it did not
    /// open. Each caption below is longer than any before it, so a wider menu shows that it arrived.
    int menuWidth(const QString& picture) const {
        ProgramDriver::xdotool({"mousemove", "400", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+s"});
        if (!program.waitForPopup())
            return -1;
        const std::optional<QRect> shown = program.popup();
        ProgramDriver::screenshot(picture);
        ProgramDriver::xdotool({"key", "Escape"});
        program.waitForNoPopup();
        return shown ? shown->width() : -1;
    }

    /// Opens the menu until it is wider than `width`; the time from `since` to the opening that showed it,
    /// or -1 when none did within `timeoutMs`. The menu is looked at as it opens, so a change counts as
    /// shown by the time the hot key was pressed.
    qint64 shownAfter(int* width, const QElapsedTimer& since, const QString& picture, int timeoutMs) const {
        qint64 pressedAt = -1;
        const bool shown = waitUntil(
            [&] {
                pressedAt = since.elapsed();
                const int now = menuWidth(picture);
                if (now <= *width)
                    return false;
                *width = now;
                return true;
            },
            timeoutMs);
        return shown ? pressedAt : -1;
    }

    /// Drops a database of the suite's server, which outlives the test.
    struct Drop {
        PgServer server;
        QString name;
        Drop(PgServer s, QString n) : server(std::move(s)), name(std::move(n)) {}
        ~Drop() {
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(server.user, server.password, server.host)
                                           .arg(server.port),
                                       "-qc", "drop database if exists " + name + " with (force)"});
        }
    };

    PgServer m_server;
    QString m_name;
    // Declared before the program, so that the program ends before its database and its server go.
    std::optional<Drop> m_drop;
    std::unique_ptr<PrivatePostgres> m_private;
    ProgramDriver program;
};

TEST_F(AnnouncedChanges, TeammatesAdditionAndRenameAreInTheMenuWithinASecond) {
    MIVORA_REQUIRE_POSTGRES(server);
    startOn(server, true);
    if (HasFatalFailure())
        return;
    int width = menuWidth("notify-menu-before");
    ASSERT_GT(width, 0) << "the Shared knowledge menu did not open";

    QElapsedTimer sinceWrite;
    teammateAdds(-30999, "A note of a teammate with a long caption");
    sinceWrite.start();
    const qint64 added = shownAfter(&width, sinceWrite, "notify-menu-added", kPatienceMs);
    EXPECT_GE(added, 0) << "the teammate's item never reached the menu";
    EXPECT_LT(added, kWithinMs) << "the item was not in the menu within a second";

    teammateRenames(-30999, "A note of a teammate renamed to a caption longer than it was");
    sinceWrite.restart();
    const qint64 renamed = shownAfter(&width, sinceWrite, "notify-menu-renamed", kPatienceMs);
    EXPECT_GE(renamed, 0) << "the new caption never reached the menu";
    EXPECT_LT(renamed, kWithinMs) << "the new caption was not in the menu within a second";
}

// The server restarts while the program runs and a teammate writes before the program could listen again:
// the program listens again without a restart of its own, catches up on that write, and hears the next one
// at once.
TEST_F(AnnouncedChanges, ServerRestartIsListenedThroughAndNothingWrittenMeanwhileIsLost) {
    QString reason;
    if (!PrivatePostgres::available(&reason)) {
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_PG"))
            FAIL() << reason.toStdString();
        GTEST_SKIP() << reason.toStdString();
    }
    m_private = std::make_unique<PrivatePostgres>();
    ASSERT_TRUE(m_private->create()) << m_private->error().toStdString();
    startOn(m_private->server(), false);
    if (HasFatalFailure())
        return;
    int width = menuWidth("notify-restart-before");
    ASSERT_GT(width, 0);

    // Frozen, the program can neither notice the restart nor listen again before the teammate's write.
    const qsizetype logBefore = program.log().size();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGSTOP), 0);
    const bool restarted = m_private->stop() && m_private->start();
    std::optional<std::string> failure;
    try {
        teammateAdds(-30999, "Written while the program was not listening");
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ::kill(static_cast<pid_t>(program.pid()), SIGCONT);
    ASSERT_TRUE(restarted) << m_private->error().toStdString();
    ASSERT_EQ(failure, std::nullopt);

    QElapsedTimer sinceResume;
    sinceResume.start();
    EXPECT_GE(shownAfter(&width, sinceResume, "notify-restart-caught-up", kPatienceMs), 0)
        << "the write made during the restart never reached the menu\n"
        << program.log().mid(logBefore).toStdString();
    EXPECT_TRUE(program.logGains("DBTeam.ListenForChanges", logBefore, kPatienceMs))
        << "the lost listening connection is not in the log";

    QElapsedTimer sinceWrite;
    teammateAdds(-30998, "Written after the restart, once the program listened again to the server");
    sinceWrite.start();
    const qint64 after = shownAfter(&width, sinceWrite, "notify-restart-after", kPatienceMs);
    EXPECT_GE(after, 0) << "the write after the restart never reached the menu";
    EXPECT_LT(after, kWithinMs) << "the program does not listen again after the restart";
}

} // namespace
