#include "PrivatePostgres.h"
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

using mivora::test::PgServer;
using mivora::test::PrivatePostgres;
using mivora::test::ProgramDriver;
using mivora::test::waitUntil;

namespace {

// The driver sets a refresh interval of one second; a change has this long to reach the menu, which leaves
// room for many ticks on a busy machine. Waits end as soon as the change is seen.
constexpr int kRefreshedWithinMs = 20000;

/// A running program whose Shared database lives on a PostgreSQL server, and a teammate who writes to that
/// database directly, as another program of the team would.
class SharedDatabaseRunning : public testing::Test {
protected:
    void SetUp() override { MIVORA_REQUIRE_E2E_DISPLAY(); }

    /// Installs the program with its Shared database on `server`, starts it and logs in.
    void startOn(const PgServer& server) {
        static int serial = 0;
        m_database.server = server;
        m_database.name =
            QString("mivora_e2e_shared_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        ASSERT_TRUE(program.install());
        ASSERT_TRUE(
            program.useSharedServer(server.host, server.port, server.user, server.password, m_database.name));
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << "no start-up notice after the login\n" << program.log().toStdString();
        // Keys typed while the notice is still fading could go to it rather than to a menu.
        ASSERT_TRUE(program.noticeHidden()) << "the start-up notice stayed on screen";
    }

    /// Starts a server of the test's own, which it may stop and start, and the program on it.
    void startOnPrivateServer() {
        QString reason;
        if (!PrivatePostgres::available(&reason)) {
            if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_PG"))
                FAIL() << reason.toStdString();
            GTEST_SKIP() << reason.toStdString();
        }
        m_private = std::make_unique<PrivatePostgres>();
        ASSERT_TRUE(m_private->create()) << m_private->error().toStdString();
        m_database.dropAfterwards = false; // the whole server goes
        startOn(m_private->server());
    }

    /// The teammate's SQL on the Shared database; the failure's text when it fails.
    std::optional<std::string> teammate(const QStringList& statements) const {
        try {
            mivora::platform::Connection connection(m_database.server.connectionString(m_database.name));
            for (const QString& sql : statements)
                connection.execute(sql);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }
    std::optional<std::string> teammateAdds(int key, const QString& caption, const QString& text) const {
        const QString k = QString::number(key);
        return teammate(
            {"Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
             "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
             "Values (" +
                 k + ",0,2,'" + caption + "',1,15,getdate(),getdate(),1,'teammate','teammate',0)",
             "Insert into ClipboardMemo (lmemokey,musertext,versionnumber) Values (" + k + ",'" + text +
                 "',1)"});
    }

    /// Pops up the Shared knowledge menu at the pointer.
    bool openSharedMenu() const {
        ProgramDriver::xdotool({"mousemove", "400", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+s"});
        return program.waitForPopup();
    }
    /// Opens the Shared knowledge menu, types `letter` and presses Enter: true when an entry was chosen. A
    /// letter that no entry starts with highlights nothing, so Enter leaves the menu open; Escape then closes
    /// it.
    bool chooseByFirstLetter(const QString& letter, const QString& picture) const {
        if (!openSharedMenu())
            return false;
        ProgramDriver::xdotool({"key", letter});
        ProgramDriver::screenshot(picture);
        ProgramDriver::xdotool({"key", "Return"});
        if (program.waitForNoPopup(1500))
            return true;
        ProgramDriver::xdotool({"key", "Escape"});
        program.waitForNoPopup();
        return false;
    }

    struct SharedDatabase {
        PgServer server;
        QString name;
        bool dropAfterwards = true;
        ~SharedDatabase() {
            if (name.isEmpty() || !dropAfterwards)
                return;
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(server.user, server.password, server.host)
                                           .arg(server.port),
                                       "-qc", "drop database if exists " + name + " with (force)"});
        }
    };
    // Declared before the program, so that the program ends before its database and its server go.
    std::unique_ptr<PrivatePostgres> m_private;
    SharedDatabase m_database;
    ProgramDriver program;
};

} // namespace

// A teammate's item added to the Shared database on the PostgreSQL server appears in the running program's
// menu within one refresh interval.
TEST_F(SharedDatabaseRunning, TeammatesItemAppearsInTheMenuAfterARefresh) {
    MIVORA_REQUIRE_POSTGRES(server);
    startOn(server);
    if (HasFatalFailure())
        return;

    auto menuWidth = [&](const QString& picture) -> int {
        if (!openSharedMenu())
            return -1;
        const std::optional<QRect> shown = program.popup();
        ProgramDriver::screenshot(picture);
        ProgramDriver::xdotool({"key", "Escape"});
        program.waitForNoPopup();
        return shown && shown->topLeft() == QPoint(400, 400) ? shown->width() : -1;
    };
    const int before = menuWidth("shared-menu-before");
    ASSERT_GT(before, 0) << "the Shared knowledge menu did not open at the pointer";

    ASSERT_EQ(teammateAdds(-30999, "A note from a teammate with a long caption", "The note"), std::nullopt);
    EXPECT_TRUE(
        waitUntil([&] { return menuWidth("shared-menu-after-refresh") > before; }, kRefreshedWithinMs))
        << "the new item did not join the Shared knowledge menu";
}

// A teammate renames a Shared item: after a refresh the menu finds it by the first letter of its new caption,
// and no longer by the old one. Typing a letter highlights the next entry whose caption starts with it, so
// which letter chooses the item tells which caption the menu shows.
TEST_F(SharedDatabaseRunning, RenamedItemIsFoundByItsNewCaptionAfterARefresh) {
    MIVORA_REQUIRE_POSTGRES(server);
    startOn(server);
    if (HasFatalFailure())
        return;
    const QString text = "Vinegar and water, one hour, rinse twice";
    ASSERT_EQ(teammateAdds(-30990, "Kettle descaling", text), std::nullopt);

    ASSERT_TRUE(ProgramDriver::setClipboardText("before"));
    ASSERT_TRUE(
        waitUntil([&] { return chooseByFirstLetter("k", "shared-item-old-caption"); }, kRefreshedWithinMs))
        << "the teammate's item is not in the menu";
    EXPECT_TRUE(ProgramDriver::clipboardBecomes(text)) << ProgramDriver::clipboardText().toStdString();
    ASSERT_TRUE(ProgramDriver::setClipboardText("unchanged"));
    EXPECT_FALSE(chooseByFirstLetter("z", "shared-no-z-before-rename")) << "an entry starts with Z already";
    EXPECT_EQ(ProgramDriver::clipboardText(), "unchanged");

    ASSERT_EQ(
        teammate({"Update ClipboardItems set smenutext='Zebra crossing descaled', LastUserId='teammate', "
                  "LastUpdateDateTime=getdate() where lclipkey=-30990"}),
        std::nullopt);

    EXPECT_TRUE(
        waitUntil([&] { return chooseByFirstLetter("z", "shared-item-new-caption"); }, kRefreshedWithinMs))
        << "the menu does not show the new caption";
    EXPECT_TRUE(ProgramDriver::clipboardBecomes(text)) << ProgramDriver::clipboardText().toStdString();
    ASSERT_TRUE(ProgramDriver::setClipboardText("unchanged"));
    EXPECT_FALSE(chooseByFirstLetter("k", "shared-no-k-after-rename"))
        << "the old caption is still in the menu";
    EXPECT_EQ(ProgramDriver::clipboardText(), "unchanged");
}

// The Shared server goes down while the program runs: the program stays up and usable and logs the failed
// refresh; once the server is back the next refresh brings both what a teammate added just before the outage
// and what they added after it.
TEST_F(SharedDatabaseRunning, ProgramOutlastsAServerOutageAndCatchesUpAfterIt) {
    startOnPrivateServer();
    if (HasFatalFailure() || IsSkipped())
        return;

    // Frozen, the program cannot refresh between the teammate's addition and the outage, so it has certainly
    // not seen the item when the server goes down.
    const QString beforeText = "Figures of the last quarter";
    ASSERT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGSTOP), 0);
    const std::optional<std::string> added = teammateAdds(-30990, "Quarterly figures", beforeText);
    const qsizetype logBefore = program.log().size();
    const bool stopped = m_private->stop();
    ::kill(static_cast<pid_t>(program.pid()), SIGCONT);
    ASSERT_EQ(added, std::nullopt);
    ASSERT_TRUE(stopped) << m_private->error().toStdString();

    EXPECT_TRUE(program.logGains("DBTeam.GetLastUpdateDateTime", logBefore, kRefreshedWithinMs))
        << "no refresh failure in the log:\n"
        << program.log().mid(logBefore).toStdString();
    EXPECT_FALSE(program.waitForExit(500));
    ASSERT_NE(program.pid(), 0) << "the program ended while the server was down";
    EXPECT_TRUE(openSharedMenu()) << "the hot key opened no menu while the server was down";
    ProgramDriver::screenshot("shared-menu-server-down");
    ProgramDriver::xdotool({"key", "Escape"});
    ASSERT_TRUE(program.waitForNoPopup());

    ASSERT_TRUE(m_private->start()) << m_private->error().toStdString();
    const QString afterText = "Tune the xylophone from the lowest bar";
    ASSERT_EQ(teammateAdds(-30989, "Xylophone tuning", afterText), std::nullopt);

    EXPECT_TRUE(waitUntil([&] { return chooseByFirstLetter("x", "shared-item-added-after-outage"); },
                          kRefreshedWithinMs))
        << "the item added after the outage is not in the menu";
    EXPECT_TRUE(ProgramDriver::clipboardBecomes(afterText)) << ProgramDriver::clipboardText().toStdString();
    EXPECT_TRUE(chooseByFirstLetter("q", "shared-item-added-before-outage"))
        << "the item added just before the outage is not in the menu";
    EXPECT_TRUE(ProgramDriver::clipboardBecomes(beforeText)) << ProgramDriver::clipboardText().toStdString();
}
