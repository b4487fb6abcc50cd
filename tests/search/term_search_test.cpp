/*
 * Tests the search menu's matching of typed terms against items in the Personal and Shared
 * databases. TermSearchTest and StoredQueryTest run on SQLite and Postgres, and ResultLimitTest
 * runs on SQLite only. Each fixture prepares rows, builds a SearchState of ticked folder rows and
 * calls SearchMenu::ReCreateSearchMenu, which returns whether the popup is shown. The tests then
 * compare the captions found. StoredQueryTest ticks a System entry whose stored SQL picks the
 * results. ResultLimitTest fills the table directly to check the result cap and the column breaks.
 * A last test checks TermMatcher alone against a two-part path.
 */
#include "SearchFixture.h"
#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "platform/Database.h"
#include "search/SearchMenu.h"
#include "search/SearchState.h"
#include "store/Schema.h"

#include <QDir>

using namespace mivora;

namespace {

/// Items a user might search among: knowledge items in Accounts and in its sibling Accounts Payable,
/// templates in both databases, texts with quotes and letters beyond ASCII, an enciphered item, and a folder
/// whose caption holds the words searched for.
class TermSearchTest : public test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        // Later steps use env, tables and db, so a skipped or failed base set-up ends here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Accounts Payable begins with the same word as Accounts, which the folder-tick cases
        // below depend on.
        accounts = folder("Accounts", 5);
        payable = folder("Accounts Payable", 5);
        item("Invoice", "The form to fill in", accounts);
        item("Receipt", "invoice only", accounts);
        item("Supplier invoice", "a FORM for suppliers", payable);
        // The case "köln grüße" must find this item, so case is ignored beyond ASCII as well.
        item("Umlaut", "Grüße aus KÖLN", 5);
        // The case "\"hello\" it's" must find this item, so quote marks and apostrophes in the
        // search text must not break the search.
        item("Quoted", "say \"hello\" and it's done", 5);
        item("Invoice template", "form", 6, kModePersonal, kCategoryTemplate);
        item("Shared invoice", "form letter", 3, kModeShared, kCategoryTemplate);
        // This folder's caption holds both "invoice" and "form", yet no case lists it, so folders
        // are not results themselves.
        folder("Invoice forms", 5);
        // The "invoice form" cases expect Secret, whose caption has neither word, so the match
        // must be on the deciphered body.
        const qint32 secret = item("Secret", "invoice form hidden", 5);
        tables->clip(rowOf(secret)).itemencrypted = 1;
        ASSERT_TRUE(db->SaveItemAndMenu(rowOf(secret), kUpdateBody, kModePersonal));
        // Checks that the newest stored version of the body is not the plain text, so a match
        // cannot come from the stored column.
        ASSERT_NE(
            env->scalar(kModePersonal, QString("select musertext from ClipboardMemo where lmemokey = %1 "
                                               "order by versionnumber desc")
                                           .arg(secret))
                .toString(),
            "invoice form hidden")
            << "the body is stored enciphered";
    }

    /// Searches as after a start-up, with nothing loaded yet; the captions found, sorted.
    QStringList search(const QString& text, const std::vector<std::pair<qint32, DbMode>>& ticked = {}) {
        // Bodies cached by an earlier case are dropped, so every search must load and decipher
        // them itself.
        forgetBodies();
        SearchState state;
        // Each ticked key and mode becomes a row index in the item table.
        for (const auto& [key, mode] : ticked)
            state.SearchFolderIndexes.push_back(tables->GetIndexFromClipKey(key, mode));
        // The count is the last index, not the size: two ticks give 1, and none gives -1.
        state.SearchFolderCount = static_cast<qint32>(state.SearchFolderIndexes.size()) - 1;
        SearchMenu menu(env->session, *tables, *db, *builder);
        // Kept so the tests can check whether a popup would appear.
        shown = menu.ReCreateSearchMenu(text, state);
        QStringList captions = resultCaptions();
        // Sorting makes the comparison independent of the order in which the search adds results.
        captions.sort();
        return captions;
    }

    // The keys SetUp gets for the two folders; cases refer to them as 0 and 1.
    qint32 accounts = 0, payable = 0;
    bool shown = false;
};

// Terms match whatever their case and spacing, in the path as well as the caption and body.
// "accounts", for example, finds items under both Accounts folders through their paths.
TEST_P(TermSearchTest, FindsItemsHoldingEveryTermInPathCaptionOrBody) {
    const struct {
        const char* text;
        std::vector<std::pair<qint32, DbMode>> ticked;
        QStringList found;
    } cases[] = {
        {"invoice form", {}, {"Invoice", "Invoice template", "Secret", "Shared invoice", "Supplier invoice"}},
        {"INVOICE   form ",
         {},
         {"Invoice", "Invoice template", "Secret", "Shared invoice", "Supplier invoice"}},
        {"köln grüße", {}, {"Umlaut"}},
        {"\"hello\" it's", {}, {"Quoted"}},
        {"accounts", {}, {"Invoice", "Receipt", "Supplier invoice"}},
        {"nowhere", {}, {}},
        // A folder lets through every path that begins with its own, the sibling Accounts Payable too.
        {"invoice form", {{0, kModePersonal}}, {"Invoice", "Supplier invoice"}},
        {"form", {{1, kModePersonal}}, {"Supplier invoice"}},
        // A root lets through its own database and category only.
        {"invoice form", {{6, kModePersonal}}, {"Invoice template"}},
        {"invoice form", {{3, kModeShared}}, {"Shared invoice"}},
        {"invoice form", {{3, kModeShared}, {6, kModePersonal}}, {"Invoice template", "Shared invoice"}},
    };
    // Taken by value because the ticked keys are rewritten in the copy, while cases stays const.
    for (auto c : cases) {
        for (auto& [key, mode] : c.ticked)
            key = key == 0 ? accounts : key == 1 ? payable : key;
        EXPECT_EQ(search(c.text, c.ticked), c.found) << c.text;
        EXPECT_TRUE(shown) << c.text;
    }
    // The searches, including the enciphered body and the Shared database, must log nothing.
    EXPECT_EQ(env->profile.logText(), QString());
}

TEST_P(TermSearchTest, BlankTextShowsNoPopupAndLeavesOnlyTheFixedEntries) {
    // Fills the results first, so the blank search has something to clear.
    EXPECT_EQ(search("invoice form").size(), 5);
    // Text of spaces alone finds nothing and returns false.
    EXPECT_TRUE(search("   ").isEmpty());
    EXPECT_FALSE(shown);
    const auto& entries = store.entries(builder->CreateMenuHandle(menukeys::kSearchResults, kModeBuiltIn));
    ASSERT_EQ(entries.size(), 7u) << "a break, then the six fixed entries";
    // Index 3 counts the leading break, so the export command is the third fixed entry.
    EXPECT_EQ(entries[3].id, menukeys::kExportTable);
}

INSTANTIATE_TEST_SUITE_P(Engines, TermSearchTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

/// The System database with the stored query and its entry, which the user ticks last.
class StoredQueryTest : public test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString system = env->session.connectionString(kModeBuiltIn);
        QDir().mkpath(env->profile.dataFolder() + "/database");
        platform::createDatabase(system);
        platform::Connection c(system);
        store::createSystemTables(c);
        // Stored query 2 selects the keys of non-folder items whose body is exactly one space.
        c.execute("insert into SQLText (lSQLID, strSQLText) values (?, ?)",
                  {2,
                   "select ClipboardItems.lclipkey as lClipKey from ClipboardItems, ClipboardMemo where "
                   "ClipboardMemo.lmemokey = ClipboardItems.lclipkey and ClipboardItems.bmenustyle = 0 and "
                   "ClipboardMemo.musertext = ' '"});
        const qint32 row = tables->appendLoadedRow();
        ClipRecord& entry = tables->clip(row);
        // Key 704 is the entry that search() ticks.
        entry.lClipKey = 704;
        entry.sMenuText = "Find Rows With only a Space";
        entry.iTextOrTemplate = 14;
        tables->SystemItemBoundary = row;
    }

    QStringList search(const QString& text) {
        SearchState state;
        state.SearchFolderIndexes = {tables->GetIndexFromClipKey(704, kModeBuiltIn)};
        // Count 0 means exactly one ticked entry.
        state.SearchFolderCount = 0;
        shown = SearchMenu(env->session, *tables, *db, *builder).ReCreateSearchMenu(text, state);
        return resultCaptions();
    }
    bool shown = false;
};

TEST_P(StoredQueryTest, FindsBlankBodiesAndAsksSharedOnlyWhenInUse) {
    item("Blank personal", " ", 5);
    item("Filled", "text", 5);
    item("Blank shared", " ", 2, kModeShared);

    // The text does not filter the results: the stored query alone decides, across both databases.
    EXPECT_EQ(search("ignored"), (QStringList{"Blank personal", "Blank shared"}));
    EXPECT_TRUE(shown);
    // Without Shared use its connection is not even tried: a bad one would log a failure.
    env->session.options.bSharedUse = false;
    // With the table dropped, any query against Shared would fail and write to the log checked
    // below.
    env->execute(kModeShared, "drop table ClipboardMemo");
    EXPECT_EQ(search(""), QStringList{"Blank personal"});
    EXPECT_TRUE(shown) << "a stored query needs no text";
    EXPECT_EQ(env->profile.logText(), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredQueryTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

/// Results added straight to the table: only the cap and the popup's columns matter here.
class ResultLimitTest : public test::SearchTest {
protected:
    void addItems(int count) {
        for (int i = 0; i < count; ++i) {
            const qint32 row = tables->appendLoadedRow();
            ClipRecord& r = tables->clip(row);
            // Keys from 5000 up; the three-digit, zero-padded numbers make the caption order match
            // the numeric order.
            r.lClipKey = 5000 + i;
            r.lParentKey = 5;
            r.DBMode = kModePersonal;
            r.iTextOrTemplate = kCategoryKnowledge;
            // Marked cached, so the search matches without loading any body.
            r.bCached = true;
            r.sMenuText = QString("match %1").arg(i, 3, 10, QChar('0'));
            r.fullyQualifiedName = ItemPath("Folder", r.sMenuText);
        }
    }
    bool run() {
        SearchMenu menu(env->session, *tables, *db, *builder);
        // Searches with an empty state, so nothing is ticked.
        return menu.ReCreateSearchMenu("match", {});
    }
    /// Every break row lies within the table and every row above the results is a break.
    void expectBreaksFit() {
        ASSERT_LE(tables->SearchCount, tables->SearchCapacity);
        const qint32 results = resultCaptions().size();
        // One break begins each column of kRowsPerColumn rows, counted from the first result row,
        // and the fixed break is included in the count.
        const qint32 breaks = (search::kFirstResultRow + results - 1) / search::kRowsPerColumn + 1;
        // The table holds the rows before the first result, the results and the extra breaks, and
        // nothing more.
        EXPECT_EQ(tables->SearchCount, search::kFirstResultRow - 1 + results + breaks);
    }
};

TEST_P(ResultLimitTest, ScanEndsAtTheCapAndBreaksFitTheCapacity) {
    const struct {
        int items;
        qint32 capacity;
        int results;
    } cases[] = {
        {177, 190, 176}, {176, 190, 176}, {60, 50, 43}, // 43 results, two breaks: rows 6..50
        {10, 6, 0},                                     // room for the one break only
        {40, 4000, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, capacity " << c.capacity);
        tables->SearchCapacity = c.capacity;
        // Drops the previous case's rows so that items do not pile up across cases.
        tables->ClipCount = tables->SystemItemBoundary;
        addItems(c.items);
        EXPECT_TRUE(run());
        EXPECT_EQ(resultCaptions().size(), c.results);
        expectBreaksFit();
    }
}

TEST_P(ResultLimitTest, FortyResultsMakeTwoColumnsOfUnchoosableBreaks) {
    addItems(40);
    ASSERT_TRUE(run());
    // Row 5 keeps key 105 after the results are sorted.
    EXPECT_EQ(tables->search(5).lClipKey, 105) << "the sort leaves the fixed break in place";
    EXPECT_EQ(resultCaptions().front(), "match 000");
    EXPECT_EQ(resultCaptions().back(), "match 039");
    const auto& entries = store.entries(builder->CreateMenuHandle(menukeys::kSearchResults, kModeBuiltIn));
    // Forty results, six fixed entries and two column breaks give 48 entries.
    ASSERT_EQ(entries.size(), 46u + 2u);
    std::vector<std::size_t> breaks;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].breakKind == platform::EntryBreak::BarColumn) {
            breaks.push_back(i);
            EXPECT_FALSE(entries[i].enabled);
            EXPECT_TRUE(entries[i].text.isEmpty());
            // A break's id must not resolve to any row in the mode its key implies.
            EXPECT_LT(tables->GetIndexFromClipKey(entries[i].id, GetDBModeFromKey(entries[i].id)), 0)
                << "no item or command has the key of a break";
            EXPECT_EQ(entries[i].id, static_cast<qint16>(entries[i].id)) << "menus report 16 bits";
        }
    EXPECT_EQ(breaks, (std::vector<std::size_t>{0, 35})) << "34 entries in the first column";
    // Two breaks need ids of their own.
    EXPECT_NE(entries[0].id, entries[35].id);
    // The first column holds entries 1 to 34: six fixed entries and results 000 to 027. So the
    // second column opens with result 028, shown with its folder path.
    EXPECT_EQ(entries[36].text, "Folder > match 028");
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultLimitTest, testing::Values(test::EngineParam::Sqlite),
                         test::engineName);

} // namespace

namespace {

// The path is kept as a folder and a name; a term is looked for in the two parts, except one that may run
// across the separator between them, which is looked for in the joined path.
TEST(TermMatcherPath, FindsTermsInEitherPartAndAcrossTheSeparator) {
    // Joined, the path reads "Accounts > Payable > Invoice". "e > i" spans the separator and is
    // found there. "le>" and "ts>" drop the space, and "payableinvoice" glues the parts, so none
    // of them match.
    ClipRecord row;
    row.fullyQualifiedName = ItemPath(QStringLiteral("Accounts > Payable"), QStringLiteral("Invoice"));
    const struct {
        const char* term;
        bool found;
    } cases[] = {
        {"PAYABLE", true}, {"voice", true}, {">", true},         {"e > i", true},
        {"le>", false},    {"ts>", false},  {"invoices", false}, {"payableinvoice", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::TermMatcher({QString::fromUtf8(c.term)}).found(row), c.found) << c.term;
}

} // namespace
