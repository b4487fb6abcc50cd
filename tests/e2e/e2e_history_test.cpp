/*
 * Checks that an item's earlier versions are kept and can be restored, against both storage
 * engines. SetUp seeds one item "Snippet" holding "first text" as version 1, either in the
 * Personal SQLite file or straight into a fresh Shared PostgreSQL database, and it does so after
 * install and before start. The test saves new text twice through the Update window, which a right
 * click on the menu entry opens. It reads the versions back with the command-line tool, restores
 * the oldest from the History window and checks that the restore is added as a new version.
 * TearDown drops the PostgreSQL database.
 */
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

using mivora::test::CommandRun;
using mivora::test::EngineParam;
using mivora::test::ProgramDriver;
using mivora::test::waitUntil;
using mivora::test::Window;

namespace {

/// One item, saved twice through the Update window of the real program and brought back through its History
/// window: a Personal item in the SQLite file, or a Shared item on a PostgreSQL server.
class ItemHistoryEndToEnd : public testing::TestWithParam<EngineParam> {
protected:
    void SetUp() override {
        MIVORA_REQUIRE_E2E_DISPLAY();
        ASSERT_TRUE(program.install());
        if (GetParam() == EngineParam::Postgres) {
            // The macro provides `server`; it is kept in m_server so TearDown can reach the same
            // server.
            MIVORA_REQUIRE_POSTGRES(server);
            m_server = server;
            // The process id keeps runs sharing one server apart, and a non-empty m_name tells
            // TearDown there is a database to drop.
            m_name = QString("mivora_e2e_history_%1").arg(QCoreApplication::applicationPid());
            ASSERT_TRUE(
                program.useSharedServer(server.host, server.port, server.user, server.password, m_name));
            mivora::platform::Connection c(server.connectionString(m_name));
            // Written as a teammate would write it: key -30999 under parent 2, version 1, by user
            // 'teammate'. The matching memo row below holds its text.
            c.execute(
                "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                "Values (-30999,0,2,'Snippet',1,15,getdate(),getdate(),1,'teammate','teammate',0)");
            c.execute("Insert into ClipboardMemo (lmemokey,musertext,versionnumber) Values (-30999,'first "
                      "text',1)");
            // The Shared item lives in another menu, so the Personal path and hot key of the
            // fields are replaced.
            m_path = "Shared Knowledge Base > Snippet";
            m_menuKey = "ctrl+alt+s";
        } else {
            ASSERT_TRUE(program.addPersonalItem(1001, "Snippet", "first text"));
        }
        // Started only once the seeded item exists, so the program sees it from the first menu.
        ASSERT_TRUE(program.start()) << "the login window did not appear";
        ASSERT_TRUE(program.logIn()) << program.log().toStdString();
        ASSERT_TRUE(program.noticeHidden());
    }
    void TearDown() override {
        // Only the PostgreSQL case sets m_name, so a SQLite run drops nothing.
        if (!m_name.isEmpty())
            QProcess::execute("psql", {QString("postgresql://%1:%2@%3:%4/postgres")
                                           .arg(m_server.user, m_server.password, m_server.host)
                                           .arg(m_server.port),
                                       "-qc", "drop database if exists " + m_name + " with (force)"});
    }

    // Runs the command-line tool on the same installation; the result carries out, err and
    // exitCode.
    CommandRun mivora(const QStringList& arguments) const { return program.runMivora(arguments); }
    QStringList history() const {
        // One line per version, newest first, for example "3\t…(current)"; empty lines are
        // dropped.
        return mivora({"item", "--history", m_path}).out.split('\n', Qt::SkipEmptyParts);
    }

    bool openMenu() {
        ProgramDriver::xdotool({"mousemove", "500", "400"});
        ProgramDriver::xdotool({"key", "--clearmodifiers", m_menuKey});
        // Leaves the menu open; callers close it or choose from it.
        return program.waitForPopup();
    }
    /// The Update window of the item, opened with a right click on its menu entry.
    std::optional<Window> openUpdate() {
        if (!openMenu())
            return std::nullopt;
        const QRect menu = *program.popup();
        // The folder's header breaks the column: the item stands beside it, at the menu's right end.
        ProgramDriver::xdotool(
            {"mousemove", QString::number(menu.right() - 20), QString::number(menu.center().y())});
        // A right click on the item asks for its properties; Escape then closes the menu, and the
        // menu must be gone before the Update window is looked for.
        ProgramDriver::xdotool({"click", "3"});
        ProgramDriver::xdotool({"key", "Escape"});
        if (!program.waitForNoPopup())
            return std::nullopt;
        const auto update = program.waitForWindowTitled("Update");
        if (update) {
            // Waits for the notice that may cover the window; its result is not checked here.
            program.noticeHidden();
            ProgramDriver::xdotool({"windowactivate", "--sync", update->id});
        }
        return update;
    }
    // Buttons sit in the bottom right corner, so dx and dy count from there: 140,27 reaches OK and
    // 50,27 reaches Cancel.
    static void clickFromBottomRight(const Window& w, int dx, int dy) {
        ProgramDriver::xdotool({"mousemove", "--window", w.id, QString::number(w.rect.width() - dx),
                                QString::number(w.rect.height() - dy)});
        ProgramDriver::xdotool({"click", "1"});
    }
    void saveText(const QString& text) {
        const auto update = openUpdate();
        ASSERT_TRUE(update) << "the right click opened no properties";
        // The caption has the focus; two tabs on, past the tab strip, is the text.
        ProgramDriver::xdotool({"key", "Tab", "Tab", "ctrl+a"});
        // Types one character every 20 ms.
        ProgramDriver::xdotool({"type", "--delay", "20", text});
        clickFromBottomRight(*update, 140, 27);
        ASSERT_TRUE(program.waitForWindowGone("Update")) << "OK saves and closes";
    }

    ProgramDriver program;
    mivora::test::PgServer m_server;
    QString m_name;
    QString m_path = "Personal Knowledge Base > Snippet";
    QString m_menuKey = "ctrl+alt+p";
};

} // namespace

TEST_P(ItemHistoryEndToEnd, TwoSavesGiveThreeVersionsAndRestoringTheFirstMakesItCurrentAsAFourth) {
    // Two saves on top of the seeded version 1 give versions 2 and 3.
    saveText("second text");
    saveText("third text");
    QStringList versions = history();
    // 1 seeded plus 2 saved gives 3 lines.
    ASSERT_EQ(versions.size(), 3) << versions.join('\n').toStdString();
    EXPECT_TRUE(versions[0].startsWith("3\t") && versions[0].endsWith("(current)"))
        << versions[0].toStdString();
    // Version 2 was saved by the logged-in user, unlike version 1, which the 'teammate' user
    // wrote.
    EXPECT_TRUE(versions[1].startsWith("2\t") && versions[1].contains("\tadmin"))
        << versions[1].toStdString();
    EXPECT_TRUE(versions[2].startsWith("1\t")) << versions[2].toStdString();
    // The tool prints that version's text exactly, with no newline added.
    EXPECT_EQ(mivora({"item", "--version", "2", m_path}).out, "second text");

    const auto update = openUpdate();
    ASSERT_TRUE(update);
    ProgramDriver::xdotool({"key", "alt+h"});
    const auto window = program.waitForWindowTitled("History - Snippet");
    ASSERT_TRUE(window) << "History... opened no window\n" << program.log().toStdString();
    ProgramDriver::xdotool({"windowactivate", "--sync", window->id});
    // End selects the last row, the oldest version, which holds "first text".
    ProgramDriver::xdotool({"key", "End"});
    ProgramDriver::screenshot(GetParam() == EngineParam::Postgres ? "history-window-postgres"
                                                                  : "history-window");
    // alt+r restores the selected version as a new version 4 rather than overwriting.
    ProgramDriver::xdotool({"key", "alt+r"});
    // Polled for up to 10 s until the restore shows in the tool's output.
    ASSERT_TRUE(waitUntil([&] { return history().size() == 4; }, 10000))
        << history().join('\n').toStdString();
    versions = history();
    EXPECT_TRUE(versions[0].startsWith("4\t") && versions[0].endsWith("(current)"))
        << versions[0].toStdString();
    EXPECT_EQ(mivora({"item", m_path}).out, "first text");
    EXPECT_EQ(mivora({"item", "--version", "3", m_path}).out, "third text") << "nothing was overwritten";
    // Asking for a version that does not exist gives exit code 3 and a message naming it.
    const CommandRun missing = mivora({"item", "--version", "9", m_path});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.contains("no version 9")) << missing.err.toStdString();

    // Cancel closes the Update window and the History window with it; the menu gives the restored text.
    ProgramDriver::xdotool({"windowactivate", "--sync", update->id});
    clickFromBottomRight(*update, 50, 27);
    ASSERT_TRUE(program.waitForWindowGone("Update"));
    EXPECT_TRUE(program.waitForWindowGone("History - Snippet"));
    // Another text first, so the check below passes only if choosing the menu entry wrote the
    // item's text.
    ASSERT_TRUE(ProgramDriver::setClipboardText("something else"));
    ASSERT_TRUE(openMenu());
    // Down selects the item in the opened menu and Return chooses it.
    ProgramDriver::xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(program.waitForNoPopup());
    EXPECT_TRUE(ProgramDriver::clipboardBecomes("first text"))
        << ProgramDriver::clipboardText().toStdString();
}

// Each test runs once per engine, and the run is named after the engine by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ItemHistoryEndToEnd,
                         testing::Values(EngineParam::Sqlite, EngineParam::Postgres),
                         mivora::test::engineName);
