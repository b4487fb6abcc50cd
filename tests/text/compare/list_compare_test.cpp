/*
 * Checks the list comparison without any window. It covers how a text is cut into items, how items
 * from up to ten lists merge into distinct items carrying a bitmask of the lists that hold them,
 * the exact layout of the report, and the limits on lists and buffer size. Helpers build a
 * ListCompare from named texts and run analyse into a buffer too large to overrun. The expected
 * reports are assembled from CR LF ended lines and fixed runs of empty lines, so any change to the
 * report's spacing, order or wording shows up as a mismatch.
 */
#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "text/TextBuffer.h"
#include "text/compare/ListCompare.h"

#include <gtest/gtest.h>
#include <limits>

using namespace mivora;
using namespace mivora::compare;

namespace {

struct NamedList {
    QString name;
    QString text;
};

// Every add is expected to succeed, so a case whose text has no items fails here rather than
// silently dropping the list.
ListCompare listsOf(const std::vector<NamedList>& lists) {
    ListCompare compare;
    for (const NamedList& list : lists)
        EXPECT_TRUE(compare.add(list.name, list.text)) << list.name.toStdString();
    return compare;
}

// The buffer is as large as qint32 allows, so the report never overruns it.
QString analyse(const ListCompare& compare, CompareOptions options = {}) {
    TextBuffer buffer(std::numeric_limits<qint32>::max());
    return compare.analyse(options, buffer);
}

/// Lines joined with CR LF after each, as the report writes them.
QString lines(std::initializer_list<const char*> all) {
    QString text;
    for (const char* line : all)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

const char* const kDashes = "----------------------------------------";

// The report separates its sections with fixed runs of empty lines, which these counts reproduce.
QString emptyLines(int count) {
    return QStringLiteral("\r\n").repeated(count);
}

TEST(ListCompareReport, TwoListsGiveTheCommonItemsAndWhatEachHasAloneOrLacks) {
    const ListCompare compare = listsOf({{"A", "x\r\ny\r\nz"}, {"B", "y\r\nz\r\nw\r\n"}});
    // With two lists, no combination is short of all, so the thirteen and three empty lines around
    // that section come out back to back.
    const QString expected =
        // The last list read comes first, as it was on the clipboard.
        lines({"y", "z", "w"}) +
        lines({"Total Distinct Items :4", kDashes, "Items Common to all:", "y", "z", "",
               "Total Common Items :2", kDashes}) +
        emptyLines(4) +
        lines({"Items Only found in :A", "x", "", "Total Distinct Items for :A (1)", kDashes,
               "Items Only found in :B", "w", "", "Total Distinct Items for :B (1)", kDashes}) +
        emptyLines(13) + emptyLines(3) +
        lines({"Items NOT Found in  :A", "w", "", "Total Items Missing :A (1)", kDashes,
               "Items NOT Found in  :B", "x", "", "Total Items Missing :B (1)", kDashes}) +
        emptyLines(3);
    EXPECT_EQ(analyse(compare), expected);
}

TEST(ListCompareReport, CombinationsComeInTheOrderTheyFirstOccurAndEmptyBlocksKeepTheirShape) {
    // p only in A; q in A and B; r in all; s in B and C. B and C have nothing alone; C lacks two.
    const ListCompare compare =
        listsOf({{"A", "p\r\nq\r\nr\r\n"}, {"B", "s\r\nr\r\nq\r\n"}, {"C", "r\r\ns\r\n"}});
    // B and C have nothing alone, so their blocks hold only the name, an empty line and the
    // dashes, with no total. q first occurs before s when the lists are read in turn, so the A, B
    // combination comes before B, C.
    const QString expected =
        lines({"r", "s"}) +
        lines({"Total Distinct Items :4", kDashes, "Items Common to all:", "r", "", "Total Common Items :1",
               kDashes}) +
        emptyLines(4) +
        lines({"Items Only found in :A", "p", "", "Total Distinct Items for :A (1)", kDashes,
               "Items Only found in :B", "", kDashes, "Items Only found in :C", "", kDashes}) +
        emptyLines(13) +
        lines({"Items Found Only in : A, B", "q", "", "Total : 1", kDashes, "Items Found Only in : B, C", "s",
               "", "Total : 1", kDashes}) +
        emptyLines(3) +
        lines({"Items NOT Found in  :A", "s", "", "Total Items Missing :A (1)", kDashes,
               "Items NOT Found in  :B", "p", "", "Total Items Missing :B (1)", kDashes,
               "Items NOT Found in  :C", "p", "q", "", "Total Items Missing :C (2)", kDashes}) +
        emptyLines(3);
    EXPECT_EQ(analyse(compare), expected);
}

// A holds both x and y, so its missing block has two empty lines and no Total line before the
// dashes.
TEST(ListCompareReport, AListLackingNothingEndsItsBlockWithTwoEmptyLines) {
    const QString report = analyse(listsOf({{"A", "x\r\ny"}, {"B", "x"}}));
    EXPECT_TRUE(report.contains(lines({"Items NOT Found in  :A", "", "", kDashes}))) << report.toStdString();
    EXPECT_TRUE(report.contains(lines({"Items NOT Found in  :B", "y", "", "Total Items Missing :B (1)"})));
}

// options are written as {Trim, Match Case}, as the cases below set them. Each mask gives the
// first list 2, the second 4, doubling up to 1024 for the tenth. For example, x in A twice and in
// B gives 2 | 4 = 6, while y only in A gives 2.
struct DistinctCase {
    const char* what;
    std::vector<NamedList> lists;
    CompareOptions options;
    std::vector<std::pair<QString, quint32>> expected; ///< text of the first occurrence, mask
};

class DistinctItems : public testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctItems, MatchUnderTheOptions) {
    const DistinctCase& c = GetParam();
    std::vector<std::pair<QString, quint32>> found;
    const ListCompare compare = listsOf(c.lists);
    // Items come in the order of their first occurrence, with the lists read in turn.
    for (const DistinctItem& item : compare.distinct(c.options))
        found.emplace_back(item.text.toString(), item.mask);
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ListCompare, DistinctItems,
    testing::Values(
        DistinctCase{"a repeat within one list counts once",
                     {{"A", "x\r\nx\r\ny"}, {"B", "x"}},
                     {},
                     {{"x", 6}, {"y", 2}}},
        DistinctCase{"case is ignored unless asked for, the first occurrence's text kept",
                     {{"A", "Y\r\nä"}, {"B", "y\r\nÄ"}},
                     {},
                     {{"Y", 6}, {"ä", 6}}},
        DistinctCase{
            "Match Case tells Y from y", {{"A", "Y"}, {"B", "y"}}, {false, true}, {{"Y", 2}, {"y", 4}}},
        DistinctCase{"Trim joins an item with its blank-padded twin",
                     {{"A", " y "}, {"B", "y"}},
                     {true, false},
                     {{" y ", 6}}},
        DistinctCase{"without Trim the blanks count", {{"A", " y"}, {"B", "y"}}, {}, {{" y", 2}, {"y", 4}}},
        DistinctCase{"Trim takes blanks only, not tabs",
                     {{"A", "\ty"}, {"B", "y"}},
                     {true, false},
                     {{"\ty", 2}, {"y", 4}}},
        DistinctCase{"the tenth list sets the highest bit",
                     {{"0", "a"},
                      {"1", "b"},
                      {"2", "c"},
                      {"3", "d"},
                      {"4", "e"},
                      {"5", "f"},
                      {"6", "g"},
                      {"7", "h"},
                      {"8", "i"},
                      {"9", "a"}},
                     {},
                     {{"a", 2 | 1024},
                      {"b", 4},
                      {"c", 8},
                      {"d", 16},
                      {"e", 32},
                      {"f", 64},
                      {"g", 128},
                      {"h", 256},
                      {"i", 512}}}),
    [](const testing::TestParamInfo<DistinctCase>& info) { return "case" + std::to_string(info.index); });

TEST(ListCompareItems, OnlyLinesWithMoreThanBlanksAreItemsAndTheyStayAsRead) {
    const struct {
        QString text;
        QStringList items;
        QString stored;
    } cases[] = {
        {"a", {"a"}, "a\r\n"},
        {"a\r\n\r\n   \r\n b \r\n", {"a", " b "}, "a\r\n\r\n   \r\n b \r\n"},
        {"\t\r\nx", {"\t", "x"}, "\t\r\nx\r\n"},
        {"", {}, "\r\n"},
        {"  \r\n  ", {}, "  \r\n  \r\n"},
    };
    // splitItems works on the text in place: a text not ending in CR LF gets one appended, so the
    // empty text becomes a bare CR LF. Items are ranges into that stored text. Lines of blanks
    // only are skipped, a tab-only line is kept, and an item keeps its own blanks.
    for (const auto& c : cases) {
        QString text = c.text;
        QStringList items;
        for (const ComparedList::Item& item : ListCompare::splitItems(text))
            items << text.mid(item.start, item.length);
        EXPECT_EQ(items, c.items) << c.text.toStdString();
        EXPECT_EQ(text, c.stored);
    }
}

TEST(ListCompareItems, ATextWithoutItemsOrAnEleventhListAddsNothing) {
    ListCompare compare;
    // A text of blank lines alone is refused and leaves no list behind.
    EXPECT_FALSE(compare.add("blank", "   \r\n\r\n"));
    EXPECT_TRUE(compare.lists().empty());
    for (int i = 0; i < ListCompare::kMaxLists; ++i)
        ASSERT_TRUE(compare.add(QString::number(i), "x"));
    // After kMaxLists successful adds the next one fails, and the count stays unchanged.
    EXPECT_FALSE(compare.add("eleventh", "x"));
    EXPECT_EQ(compare.lists().size(), std::size_t(ListCompare::kMaxLists));
}

TEST(ListCompareLimits, ListsAndDistinctItemsHaveNoFixedCap) {
    // Past both of the old fixed capacities: 60,000 items a list, 120,000 distinct items in all.
    QString a;
    QString b;
    for (int i = 0; i < 60000; ++i) {
        a += QStringLiteral("a%1\r\n").arg(i);
        b += QStringLiteral("b%1\r\n").arg(i);
    }
    // B also ends with A's last item, which is shared rather than new: 60,000 a items plus 60,000
    // b items make 120,000 distinct.
    b += QStringLiteral("a59999\r\n");
    const ListCompare compare = listsOf({{"A", a}, {"B", b}});
    EXPECT_EQ(compare.lists()[0].items.size(), 60000u);
    const std::vector<DistinctItem> items = compare.distinct({});
    ASSERT_EQ(items.size(), 120000u);
    // a59999 is the last of A's items, at index 59999, and is in both lists, so its mask is 2 | 4
    // = 6.
    EXPECT_EQ(items[59999].mask, 6u);
    // The shared a59999 at the end of B adds no item, so b59999 is last.
    EXPECT_EQ(items.back().text, u"b59999");
    EXPECT_TRUE(analyse(compare).contains(QStringLiteral("Total Distinct Items :120000\r\n")));
}

TEST(ListCompareLimits, AReportBeyondTheWorkBufferFailsWithoutAPartialResult) {
    const ListCompare compare = listsOf({{"A", "x\r\ny"}, {"B", "y\r\nz"}});
    // The size of the full report, measured with the large buffer, sets both buffer sizes below.
    const qsizetype fullSize = analyse(compare).size();
    TextBuffer small(fullSize - 1);
    try {
        (void)compare.analyse({}, small);
        ADD_FAILURE() << "a report larger than the buffer was made";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kBufferOverrun);
    }
    // The failed analysis leaves the buffer position at zero, so nothing of the partial report
    // remains in it.
    EXPECT_EQ(small.position(), 0);
    TextBuffer exact(fullSize);
    // A buffer of exactly the report's size is enough.
    EXPECT_EQ(compare.analyse({}, exact).size(), fullSize);
}

} // namespace
