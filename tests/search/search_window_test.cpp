/*
 * Drives the Find window through its widgets and key presses on the SQLite engine. The fixture
 * puts a text on a fake clipboard and adds the Personal folders Accounts and Payments, with an
 * Invoice item under Accounts. open() builds and loads a fresh frmSearch on each call, so anything
 * seen across opens must pass through the data-folder files or the shared SearchState. The tests
 * cover the first, empty open, what a search remembers, named filter slots saved through scripted
 * input answers, and a filter file that names a node which is gone.
 */
#include "Controls.h"
#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "SearchFixture.h"
#include "organizer/gui/ItemTree.h"
#include "platform/Clipboard.h"
#include "search/SearchFiles.h"
#include "search/gui/frmSearch.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace mivora;

namespace {

/// Find over Personal folders Accounts and Payments, opened the way the command opens it.
class SearchWindowTest : public test::SearchTest {
protected:
    void SetUp() override {
        clipboard.holdText("from the clipboard");
        SearchTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        accounts = folder("Accounts", 5);
        payments = folder("Payments", 5);
        item("Invoice", "form", accounts);
    }

    std::unique_ptr<frmSearch> open() {
        // Every window shares the fixture's clipboard, messages and state, so a later window sees
        // what earlier ones left there.
        auto window = std::make_unique<frmSearch>(env->session, *tables, clipboard, messages, state,
                                                  env->profile.dataFolder());
        window->load();
        return window;
    }
    template <typename T> static T* control(frmSearch& window, const QString& name) {
        return test::control<T>(window, name);
    }
    static QTreeWidgetItem* node(frmSearch& window, qint32 key) {
        // Tree nodes are keyed "S2" followed by the item key, the same form the filter files hold.
        return window.tree().TVFindNodeByKey(QString("S2%1").arg(key));
    }
    static QStringList tickedKeys(frmSearch& window) {
        QStringList keys;
        // Visits only the checked nodes of tvMenuNode, in tree order.
        for (QTreeWidgetItemIterator it(control<QTreeWidget>(window, "tvMenuNode"),
                                        QTreeWidgetItemIterator::Checked);
             *it; ++it)
            keys << ItemTree::keyOf(*it);
        return keys;
    }
    /// Types a search text and presses Enter in it.
    static void searchFor(frmSearch& window, const QString& text) {
        QLineEdit* edit = control<QComboBox>(window, "Combo1")->lineEdit();
        // The existing text is selected first so the typed text replaces it, for example a
        // remembered search.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QByteArray file(const QString& name) {
        QFile f(env->profile.dataFolder() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::FakeClipboard clipboard;
    test::ScriptedMessages messages;
    SearchState state;
    qint32 accounts = 0, payments = 0;
};

TEST_P(SearchWindowTest, OpensEmptyWithoutFilesAndWithTheClipboardText) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Find");
    EXPECT_EQ(control<QComboBox>(*window, "Combo1")->count(), 0);
    EXPECT_EQ(control<QLineEdit>(*window, "txtClipboard")->text(), "from the clipboard");
    EXPECT_TRUE(tickedKeys(*window).isEmpty());
    ASSERT_NE(node(*window, accounts), nullptr);
    // With no filter files, every slot shows an empty, non-bold load button next to a Save button.
    for (int i = 0; i < SearchFiles::kFilterSlots; ++i) {
        auto* load = control<QPushButton>(*window, QString("cmdLoad_%1").arg(i));
        EXPECT_EQ(load->text(), "") << i;
        EXPECT_FALSE(load->font().bold()) << i;
        EXPECT_EQ(control<QPushButton>(*window, QString("cmdSave_%1").arg(i))->text(), "Save");
    }
    EXPECT_FALSE(state.SearchRequested);
}

TEST_P(SearchWindowTest, SearchRemembersTextTickedFoldersAndRecentSearchOnce) {
    // Runs twice: the second window must restore the text and the ticked Payments folder that the
    // first one saved.
    for (int time = 0; time < 2; ++time) {
        auto window = open();
        if (time == 1) {
            EXPECT_EQ(control<QComboBox>(*window, "Combo1")->currentText(), "invoice form");
            EXPECT_EQ(tickedKeys(*window), QStringList{QString("S2%1").arg(payments)});
        }
        node(*window, payments)->setCheckState(0, Qt::Checked);
        searchFor(*window, "invoice form");
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(state.SearchRequested);
        EXPECT_EQ(state.LastSearchText, "invoice form");
        EXPECT_EQ(state.SearchFolderCount, 0);
        EXPECT_EQ(state.SearchFolderIndexes, std::vector<qint32>{rowOf(payments)});
    }
    // After both rounds there is still one recent line and one filter record, each ending in LF;
    // the unnamed filter is stored with the name Default.
    EXPECT_EQ(file("recent_searches.txt"), "invoice form\n");
    EXPECT_EQ(file("search_restrictions.txt"),
              QString("\"S2%1\",\"2\",\"Default\"\n").arg(payments).toUtf8());

    auto window = open();
    // Command1_2 searches for the clipboard text but leaves the recent list as it was.
    QTest::mouseClick(control<QPushButton>(*window, "Command1_2"), Qt::LeftButton);
    EXPECT_EQ(state.LastSearchText, "from the clipboard");
    EXPECT_EQ(file("recent_searches.txt"), "invoice form\n") << "the typed text is what is remembered";

    window = open();
    // SearchRequested is false afterwards, even though earlier windows had set it in the shared
    // state.
    QTest::mouseClick(control<QPushButton>(*window, "Command1_1"), Qt::LeftButton);
    EXPECT_FALSE(state.SearchRequested);
}

TEST_P(SearchWindowTest, NamedFiltersSaveLoadAndShowTheirNames) {
    messages.answerInput(QString("Customer \"key\" accounts"));
    // The scripted answers are consumed in order: a name for the first save, then a cancel for the
    // second.
    messages.answerInput(std::nullopt);
    {
        auto window = open();
        node(*window, accounts)->setCheckState(0, Qt::Checked);
        node(*window, payments)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(control<QPushButton>(*window, "cmdSave_3"), Qt::LeftButton);
        EXPECT_EQ(messages.boxes.back().text, "Please enter a short name for this filter");
        EXPECT_EQ(messages.boxes.back().title, "Mivora");
        // Slot 4 gets the cancelled answer, so no file may appear for it.
        QTest::mouseClick(control<QPushButton>(*window, "cmdSave_4"), Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(env->profile.dataFolder() + "/search_restrictions4_.txt"))
            << "Cancel saves nothing";
    }
    auto window = open();
    auto* load = control<QPushButton>(*window, "cmdLoad_3");
    // The button shows the name cut to its first ten characters: "Customer " is nine characters,
    // and the quote makes ten. The full name appears in the tooltip.
    EXPECT_EQ(load->text(), "Customer \"");
    EXPECT_TRUE(load->font().bold());
    EXPECT_EQ(load->toolTip(), "Load search filters for Customer \"key\" accounts");
    // Opening the window shows the named slot but ticks nothing until its load button is clicked.
    EXPECT_TRUE(tickedKeys(*window).isEmpty());
    QTest::mouseClick(load, Qt::LeftButton);
    EXPECT_EQ(tickedKeys(*window).size(), 2);
    QTest::mouseClick(control<QPushButton>(*window, "cmdUnCheck"), Qt::LeftButton);
    EXPECT_TRUE(tickedKeys(*window).isEmpty());
}

TEST_P(SearchWindowTest, FilterNamingAGoneNodeTicksOnlyTheOthers) {
    // Three records: a key with no node, Accounts, and Payments listed with 1 in its second field
    // instead of 2.
    const QByteArray content =
        QString("\"S2999999\",\"2\",\"Old\"\r\n\"S2%1\",\"2\",\"Old\"\r\n\"S2%2\",\"1\",\"Old\"\r\n")
            .arg(accounts)
            .arg(payments)
            .toUtf8();
    env->profile.writeDataFile("search_restrictions.txt", content);
    auto window = open();
    EXPECT_EQ(tickedKeys(*window), QStringList{QString("S2%1").arg(accounts)})
        << "a missing key and a key with the wrong database tick nothing";
}

// Only SQLite is instantiated for the window tests.
INSTANTIATE_TEST_SUITE_P(Engines, SearchWindowTest, testing::Values(test::EngineParam::Sqlite),
                         test::engineName);

} // namespace
