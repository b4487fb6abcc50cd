/*
 * Tests the path from clipboard text to import entries. CopiedRange::read splits tab-separated
 * text into rows of cells, undoing quoted cells. cleanCell tidies one cell. SheetEntries::build
 * turns the rows into entries, each with folders, key, value and source row, under the
 * FolderColumns or IdentityHeaders layout. entriesOf runs read and build, then reduces each entry
 * to a comparable Entry. The last test feeds a spreadsheet fixture through the program's line-end
 * conversion, so the whole path runs on real clipboard text.
 */
#include "TestSupport.h"
#include "organizer/import/CopiedRange.h"
#include "organizer/import/SheetEntries.h"
#include "platform/Clipboard.h"

#include <QFile>

using namespace mivora;
using namespace mivora::import;

namespace {

using Rows = QList<QStringList>;

TEST(CopiedRangeTest, ReadsRowsAndCellsWithQuotedCellsUndone) {
    struct Case {
        const char* name;
        QString text;
        Rows rows;
    };
    // Only text up to the last line break makes rows: "a\tb\r\nc\td" gives one row. A line holding
    // nothing but its break gives a row of one empty cell.
    const Case cases[] = {
        {"rows end in CR LF", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"rows end in LF", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
        {"what follows the last line break is no row", "a\tb\r\nc\td", {{"a", "b"}}},
        {"empty cells count", "\t\tx\r\n\r\n", {{"", "", "x"}, {""}}},
        {"a line break in a quoted cell stays in it as LF", "\"one\r\ntwo\"\tz\r\n", {{"one\ntwo", "z"}}},
        {"a tab in a quoted cell stays in it", "\"a\tb\"\tc\r\n", {{"a\tb", "c"}}},
        {"doubled quotes become one", "\"say \"\"hi\"\"\"\tc\r\n", {{"say \"hi\"", "c"}}},
        {"a quote inside an unquoted cell is text", "5\" disk\tc\r\n", {{"5\" disk", "c"}}},
        {"a quote never closed is read as it stands", "\"open\tc\r\nd\r\n", {{"\"open", "c"}, {"d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopiedRange::read(c.text).rows(), c.rows);
    }
}

// From the cases: blanks at either end go and surrounding quotes go. Tab, backspace and CR each
// become one blank, while LF stays. A cell of just two quotes becomes empty.
TEST(CopiedRangeTest, CleaningBlanksTabsQuotesAndCarriageReturnsButKeepsLineFeeds) {
    struct Case {
        QString cell;
        QString cleaned;
    };
    for (const Case& c : {Case{"  Acme  ", "Acme"}, Case{"\"Acme\"", "Acme"}, Case{"a\tb\bc\rd", "a b c d"},
                          Case{"one\ntwo ", "one\ntwo"}, Case{"\"\"", ""}}) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(cleanCell(c.cell), c.cleaned);
    }
}

// Keeps only the fields the tests compare; the defaulted == lets EXPECT_EQ compare whole vectors
// of entries.
struct Entry {
    qint32 row;
    QStringList folders;
    QString key;
    QString value;
    bool operator==(const Entry&) const = default;
};

// Purpose defaults to Import, which passes over rows that the Preview purpose keeps.
std::vector<Entry> entriesOf(const QString& text, ImportLayout layout,
                             SheetEntries::Purpose purpose = SheetEntries::Purpose::Import) {
    const SheetEntries sheet = SheetEntries::build(CopiedRange::read(text), layout, purpose);
    std::vector<Entry> result;
    for (const SheetEntry& e : sheet.entries)
        result.push_back({e.sourceRow, e.folders, e.key, e.value});
    return result;
}

// gtest finds PrintTo by argument-dependent lookup in this namespace, so a failed comparison
// prints each entry as "row [A > B] key = value" rather than as raw bytes.
void PrintTo(const Entry& e, std::ostream* out) {
    *out << e.row << " [" << e.folders.join(" > ").toStdString() << "] " << e.key.toStdString() << " = "
         << e.value.toStdString();
}

// Both layouts give no entries and the same Shape here. In the second case the text has two lines,
// but the last one lacks its line break, so only one row counts.
TEST(SheetEntriesTest, ShapesThatGiveNothing) {
    struct Case {
        const char* name;
        QString text;
        SheetEntries::Shape shape;
    };
    const Case cases[] = {
        {"a single row", "Folder\tKey\tValue\r\n", SheetEntries::Shape::TooFewRows},
        {"a single row without its line break", "a\tb\r\nc\td", SheetEntries::Shape::TooFewRows},
        {"a single column", "Key\r\nValue\r\n", SheetEntries::Shape::SingleColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ImportLayout layout : {ImportLayout::FolderColumns, ImportLayout::IdentityHeaders}) {
            const SheetEntries sheet =
                SheetEntries::build(CopiedRange::read(c.text), layout, SheetEntries::Purpose::Preview);
            EXPECT_EQ(sheet.shape, c.shape);
            EXPECT_TRUE(sheet.entries.empty());
        }
    }
}

// Each row is folder cells, then a key, then a value. Row 1 "\t\tFax\t556" takes Clients and Acme
// from row 0, giving Clients > Acme > Fax. In the width case, row 0 has three cells, so "extra" is
// dropped, and row "H" takes its missing key and value (m, n) from row 1.
TEST(SheetEntriesTest, FolderColumnsFillEmptyCellsFromTheRowAbove) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"two columns go straight into the destination",
         "Phone\t555\r\nFax\t556\r\n",
         {{0, {}, "Phone", "555"}, {1, {}, "Fax", "556"}}},
        {"leading empty cells continue the folders above",
         "Clients\tAcme\tPhone\t555\r\n\t\tFax\t556\r\n\tZeta\tPhone\t557\r\n",
         {{0, {"Clients", "Acme"}, "Phone", "555"},
          {1, {"Clients", "Acme"}, "Fax", "556"},
          {2, {"Clients", "Zeta"}, "Phone", "557"}}},
        {"a row of tabs repeats the row above completely",
         "Clients\tPhone\t555\r\n\t\t\r\n",
         {{0, {"Clients"}, "Phone", "555"}, {1, {"Clients"}, "Phone", "555"}}},
        {"filling continues from the row as it stood after its own filling",
         "A\tk\tv\r\n\t\tw\r\n\t\t\r\n",
         {{0, {"A"}, "k", "v"}, {1, {"A"}, "k", "w"}, {2, {"A"}, "k", "w"}}},
        {"cells beyond row 0's count are ignored, missing ones are empty (then filled)",
         "F\tk\tv\r\nG\tm\tn\textra\r\nH\r\n",
         {{0, {"F"}, "k", "v"}, {1, {"G"}, "m", "n"}, {2, {"H"}, "m", "n"}}},
        {"quotes become blanks and go with the trimming",
         "\"\"\"Acme\"\"\"\tk\tv\r\n",
         {{0, {"Acme"}, "k", "v"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row of a range has its line break, so the rows here all count.
        EXPECT_EQ(entriesOf(c.text + "\r\n", ImportLayout::FolderColumns), c.entries);
    }
}

// Row 0 holds only headers, so entries start at source row 1. Each data row gives one entry per
// key column, in column order, and nothing is filled from the row above.
TEST(SheetEntriesTest, IdentityHeadersMakeFolderColumnsAndKeyColumns) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"without an IDENTITY header every column is a key",
         "Phone\tFax\r\n555\t556\r\n",
         {{1, {}, "Phone", "555"}, {1, {}, "Fax", "556"}}},
        {"IDENTITY and IDENTIFY in any case mark folder columns, in column order",
         "identity\tPhone\tIdentify\r\nClients\t555\tAcme\r\n",
         {{1, {"Clients", "Acme"}, "Phone", "555"}}},
        {"an empty folder cell is a folder with an empty caption, not the one above",
         "IDENTITY\tPhone\r\nClients\t555\r\n\t556\r\n",
         {{1, {"Clients"}, "Phone", "555"}, {2, {""}, "Phone", "556"}}},
        {"empty values and N/A are entries all the same; an empty header is an empty caption",
         "IDENTITY\t\tFax\r\nA\tx\tN/A\r\n",
         {{1, {"A"}, "", "x"}, {1, {"A"}, "Fax", "N/A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entriesOf(c.text, ImportLayout::IdentityHeaders), c.entries);
    }
}

// Row 1 holds only blanks and row 2 is empty. The preview shows row 1 filled from row 0 and leaves
// row 2 out. The import passes over both.
TEST(SheetEntriesTest, PreviewKeepsRowsOfBlanksThatTheImportPassesOver) {
    const QString text = "Phone\t555\r\n   \r\n\r\nFax\t556\r\n";
    const auto preview = entriesOf(text, ImportLayout::FolderColumns, SheetEntries::Purpose::Preview);
    const auto imported = entriesOf(text, ImportLayout::FolderColumns, SheetEntries::Purpose::Import);
    EXPECT_EQ(preview,
              (std::vector<Entry>{{0, {}, "Phone", "555"}, {1, {}, "Phone", "555"}, {3, {}, "Fax", "556"}}));
    EXPECT_EQ(imported, (std::vector<Entry>{{0, {}, "Phone", "555"}, {3, {}, "Fax", "556"}}));
}

// The expectation shows a quoted cell keeping its inner LF, and row 2's missing value taken from
// row 1 while row 2 keeps its own key.
TEST(SheetEntriesTest, RangeCopiedFromTheSpreadsheetKeepsItsMultiLineCell) {
    QFile file(QStringLiteral(MIVORA_IMPORT_FIXTURES "/calc-multiline-range.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // As the program receives it: the clipboard's LF line ends become CR LF.
    const QString text = platform::toProgramLineEnds(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(entriesOf(text, ImportLayout::FolderColumns),
              (std::vector<Entry>{{0, {"Clients", "Acme"}, "Address", "12 Main Street\nSpringfield"},
                                  {1, {"Clients", "Acme"}, "Note", "Says  call first"},
                                  {2, {"Clients", "Zeta"}, "Address", "Says  call first"}}));
}

} // namespace
