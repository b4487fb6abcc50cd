#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QThread>
#include <optional>

using mivora::test::ProgramDriver;
using mivora::test::Window;

// A teammate's item added to the Shared database on the PostgreSQL server appears in the running program's menu
// within one refresh interval.
TEST(SharedDatabaseRunning, TeammatesItemAppearsInTheMenuAfterARefresh) {
    QString reason;
    if (!ProgramDriver::displayAvailable(&reason)) {
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))
            FAIL() << reason.toStdString();
        GTEST_SKIP() << reason.toStdString();
    }
    MIVORA_REQUIRE_POSTGRES(server);
    const QString database = QString("mivora_e2e_shared_%1").arg(QCoreApplication::applicationPid());
    struct Drop {
        mivora::test::PgServer server;
        QString name;
        ~Drop() {
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(server.user, server.password, server.host)
                                           .arg(server.port),
                                       "-qc", "drop database if exists " + name + " with (force)"});
        }
    } drop{server, database};

    ProgramDriver program;
    ASSERT_TRUE(program.install());
    ASSERT_TRUE(program.useSharedServer(server.host, server.port, server.user, server.password, database));
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();

    auto menuWidth = [&](const QString& picture) -> int {
        ProgramDriver::xdotool({"mousemove", "400", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+s"});
        std::optional<QRect> shown;
        program.waitForWindows([&](const std::vector<Window>& windows) {
            for (const Window& w : windows)
                if (w.id != program.noticeWindow() && w.rect.width() > 48 && w.rect.topLeft() == QPoint(400, 400))
                    shown = w.rect;
            return shown.has_value();
        }, 5000);
        ProgramDriver::screenshot(picture);
        ProgramDriver::xdotool({"key", "Escape"});
        QThread::msleep(500);
        return shown ? shown->width() : -1;
    };
    const int before = menuWidth("shared-menu-before");
    ASSERT_GT(before, 0) << "the Shared knowledge menu did not open";

    // Another program of the team adds an item below the Shared knowledge root.
    mivora::platform::Connection teammate(server.connectionString(database));
    teammate.execute("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                     "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                     "Values (-30999,0,2,'A note from a teammate with a long caption',1,15,getdate(),getdate(),1,"
                     "'teammate','teammate',0)");
    QThread::msleep(3000); // the refresh interval is one second

    const int after = menuWidth("shared-menu-after-refresh");
    EXPECT_GT(after, before) << "the new item did not join the Shared knowledge menu";
}
