/*
 * Tests SpreadsheetTools, which rewrites tab-separated rows taken from the clipboard. Two plain
 * tests call the static helpers that join cells and that replace second cells by matching first
 * cells. The fixture then adds items to both databases with their bodies uncached, and run()
 * passes a text through a command with a fake clipboard while collecting messages. The tests cover
 * finding items by path or text regardless of case, listing a matched item's folder, searching
 * texts loaded meanwhile, and commands that refuse their input.
 */
#include "FakeDesktop.h"
#include "StoreFixture.h"
#include "platform/Clipboard.h"
#include "search/spreadsheet/SpreadsheetTools.h"

using namespace mivora;
using search::SpreadsheetTools;

namespace {

TEST(SpreadsheetRowsTest, JoinRowCellsJoinsWithBlanksAndDropsWhatFollowsTheLastLineBreak) {
    struct Case {
        QString text;
        QString joined;
    };
    // Tabs become single blanks and rows stay separated by CRLF, but anything after the last CRLF
    // is dropped: "a\tb\tc\r\nd\te\tf" gives only "a b c". In the third case the outer blanks are
    // trimmed and the empty cell leaves two blanks.
    for (const Case& c :
         {Case{"a\tb\tc\r\nd\te\tf\r\n", "a b c\r\nd e f"}, Case{"a\tb\tc\r\nd\te\tf", "a b c"},
          Case{"  a\t\tc  \r\n\r\nx\r\n", "a  c\r\n\r\nx"}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SpreadsheetTools::JoinRowCells(c.text), c.joined);
    }
}

TEST(SpreadsheetRowsTest, MatchColumnValuesReplacesSecondCellsByTheFirstCellHoldingThem) {
    struct Case {
        const char* name;
        QString text;
        QString matched;
        qsizetype rowWithoutTab;
    };
    // A second cell is looked up case-blind among the first cells, so "acme" becomes "Clients >
    // Acme". A value found nowhere is trimmed and upper-cased, so "  nobody " gives "NOBODY", and
    // "x" gives "X" because only "" and "Acme" are first cells.
    const Case cases[] = {
        {"found in first cells", "Clients > Acme\tacme\r\nSuppliers > Zeta\tzeta\r\n",
         "Clients > Acme\r\nSuppliers > Zeta", 0},
        {"found nowhere stays upper-cased", "Clients > Acme\t  nobody \r\n", "NOBODY", 0},
        {"an empty second cell gives the first non-empty first cell", "\tx\r\nAcme\t\r\n", "X\r\nAcme", 0},
        {"a row without a tab leaves the text alone", "a\tb\r\nno tab\r\n", "a\tb\r\nno tab\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 so that a case with every row tabbed must leave it there; the row count is
        // 1-based, giving 2 for the second row.
        qsizetype rowWithoutTab = 0;
        EXPECT_EQ(SpreadsheetTools::MatchColumnValues(c.text, &rowWithoutTab), c.matched);
        EXPECT_EQ(rowWithoutTab, c.rowWithoutTab);
    }
}

/// Items of both databases: Personal "Forms > Invoice form" (text "the invoice form"), "Forms > Order"
/// ("order form"), "Forms > Sub" (a folder); Shared "Invoice archive" (text "old invoice form"). Bodies are
/// not cached, as after the start-up load.
class SpreadsheetToolsTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        forms = folder("Forms", 5, kModePersonal);
        add("Invoice archive", "old invoice form", 2, kModeShared);
        add("Invoice form", "the invoice form", forms, kModePersonal);
        add("Order", "order form", forms, kModePersonal);
        folder("Sub", forms, kModePersonal);
        // The bodies are dropped after creation, so the commands must read them from the
        // databases.
        for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row) {
            tables->clip(row).bCached = false;
            tables->clip(row).mUserText.clear();
        }
    }
    qint32 add(const QString& caption, const QString& body, qint32 parent, DbMode mode) {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, mode, 15);
        EXPECT_GE(row, 0);
        return tables->clip(row).lClipKey;
    }
    qint32 folder(const QString& caption, qint32 parent, DbMode mode) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, mode, 15);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, mode));
        return tables->clip(row).lClipKey;
    }
    QString run(qint32 key, const QString& text) {
        // The same text goes to the clipboard and to working; run edits working in place and that
        // result is returned.
        clipboard.setText(text);
        QString working = text;
        SpreadsheetTools(env->session, *tables, *db, clipboard, [this](const QString& m) {
            messages << m;
        }).run(key, working);
        return working;
    }
    QString pathOf(const QString& caption) {
        // Scans from the last row down, so the latest item with a caption wins. Its path comes
        // back with tabs between levels, as the tools write it.
        for (qint32 row = tables->ClipCount; row > tables->SystemItemBoundary; --row)
            if (tables->clip(row).sMenuText == caption)
                return tables->clip(row).fullyQualifiedName.toString().replace(" > ", "\t");
        return {};
    }

    test::FakeClipboard clipboard;
    QStringList messages;
    qint32 forms = 0;
};

TEST_P(SpreadsheetToolsTest, FindItemsMatchesPathsAndTextsWhateverTheirCase) {
    // Unmatched rows pass through unchanged, the empty one included. A matched row gets its item's
    // path cells and caption put in front of its original cells.
    const QString found =
        run(SpreadsheetTools::kFindItems, "INVOICE\t form \r\nnothing like it\r\n\r\norder\r\n");
    // "invoice" and "form" occur in both invoice items; the later row, the Personal item, wins. The order
    // matches by its text alone.
    EXPECT_EQ(found, pathOf("Invoice form") + "\tInvoice form\tINVOICE\t form \r\nnothing like it\r\n\r\n" +
                         pathOf("Order") + "\tOrder\torder\r\n");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(env->profile.logText(), QString());
}

TEST_P(SpreadsheetToolsTest, ListFolderItemsListsTheMatchAndItsSiblingsWithTheirTexts) {
    // One match lists every item of its folder, the folder Sub included, each with path, caption
    // and text. They come in the order Sub, Order, Invoice form, the reverse of their creation,
    // and the last line has no CRLF.
    const QString listed = run(SpreadsheetTools::kListFolderItems, "order form\r\n");
    // "Sub" began as a text item, so its stored body is the one blank an empty text is stored as.
    EXPECT_EQ(listed, pathOf("Sub") + "\tSub\t \r\n" + pathOf("Order") + "\tOrder\torder form\r\n" +
                          pathOf("Invoice form") + "\tInvoice form\tthe invoice form");
}

TEST_P(SpreadsheetToolsTest, FindItemsLooksInPathAndTextApartAndInTextsLoadedMeanwhile) {
    SpreadsheetTools tools(env->session, *tables, *db, clipboard, [](const QString&) {});
    // "Forms > Order" holds "order form": a cell running from the path's end into the text is in neither.
    EXPECT_EQ(tools.IdentifyItemForRows("derorder\r\nzebra\r\n"), "derorder\r\nzebra\r\n");

    // A text loaded after the command first read the texts is the one looked in from then on.
    qint32 order = -1;
    // Searches from the end and stops at the first row captioned Order.
    for (qint32 row = tables->ClipCount; row > tables->SystemItemBoundary && order < 0; --row)
        if (tables->clip(row).sMenuText == "Order")
            order = row;
    ASSERT_GE(order, 0);
    tables->clip(order).mUserText = "Zebra crossing";
    // Marked as cached, so the tool uses the new text. "zebra" now matches Order, and "order form"
    // no longer matches anything and passes through.
    tables->clip(order).bCached = true;
    EXPECT_EQ(tools.IdentifyItemForRows("zebra\r\norder form\r\n"),
              pathOf("Order") + "\tOrder\tzebra\r\norder form\r\n");
}

TEST_P(SpreadsheetToolsTest, CommandsThatCannotWorkKeepTheTextAndSayWhy) {
    // The second row has no tab, so kMatchColumns keeps the text and reports row 2 in a single
    // message.
    EXPECT_EQ(run(SpreadsheetTools::kMatchColumns, "a\tb\r\nc\r\n"), "a\tb\r\nc\r\n");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Row 2 has no second cell"));

    messages.clear();
    // With the clipboard emptied, kJoinCells refuses with kNotPlainText even though working still
    // holds tabbed text.
    clipboard.content = {};
    QString working = "a\tb\r\n";
    SpreadsheetTools(env->session, *tables, *db, clipboard, [this](const QString& m) {
        messages << m;
    }).run(SpreadsheetTools::kJoinCells, working);
    EXPECT_EQ(working, "a\tb\r\n");
    EXPECT_EQ(messages, QStringList{SpreadsheetTools::kNotPlainText});
}

// Each fixture test runs on both SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, SpreadsheetToolsTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
