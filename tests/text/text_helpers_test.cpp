/*
 * Tests the text helpers: splitting on a delimiter, joining a 1-based range of a list into a
 * bounded TextBuffer, deriving WorkBuffers capacities from a byte setting, counting CRLF lines,
 * zero padding, trimming and collapsing blanks, expanding tabs and counting characters over
 * surrogate pairs. Helpers that can fail return std::nullopt and write their name to the log,
 * which a TempProfile captures.
 */
#include "TestSupport.h"
#include "text/ReplaceWildCard.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"

using namespace mivora;

namespace {

const QString CRLF = QStringLiteral("\r\n");
QString S(const char* s) {
    return QString::fromLatin1(s);
}

// One split input with the list it must produce.
struct SplitCase {
    const char* text;
    const char* delimiter;
    QStringList expected;
};

TEST(BreakDelimetedIntoArray, SplitsOnTheExactDelimiterWithoutAnEmptyLastEntry) {
    const SplitCase cases[] = {
        {"", "\r\n", {S("")}},
        {"abc", "\r\n", {S("abc")}},
        {"a\r\nb\r\n", "\r\n", {S("a"), S("b")}},
        {"a\r\n\r\nb", "\r\n", {S("a"), S(""), S("b")}},
        {"\r\n", "\r\n", {S("")}},
        {"a\nb\rc", "\r\n", {S("a\nb\rc")}},
        {",a,,b,", ",", {S(""), S("a"), S(""), S("b")}},
        {"xAbAB", "AB", {S("xAb")}}, // case sensitive
        {"1ab2ab3", "ab", {S("1"), S("2"), S("3")}},
    };
    for (const SplitCase& c : cases) {
        // The list starts with a stale entry, so the test shows the split replaces the contents
        // rather than appending.
        QStringList list{S("stale")};
        const qint32 n = BreakDelimetedIntoArray(S(c.text), list, S(c.delimiter));
        EXPECT_EQ(n, c.expected.size()) << c.text;
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(BreakDelimetedIntoArray, ManyLinesFromAShortFirstLine) {
    // The first line is short, so the estimated capacity is far too small and has to grow many times.
    QString text = S("a") + CRLF;
    for (int i = 0; i < 5000; ++i)
        text += QString::number(i) + S("-line") + CRLF;
    QStringList list;
    // One line "a" plus 5000 numbered lines; the trailing CRLF adds no empty entry.
    ASSERT_EQ(BreakDelimetedIntoArray(text, list, CRLF), 5001);
    EXPECT_EQ(list.at(5000), S("4999-line"));
}

// The range is 1-based and inclusive. kJoinAll concatenates, kJoinNonEmpty skips empty entries,
// and kJoinLines puts CRLF between every pair, including empty entries. A first index past the
// last gives the empty string, and {2,2} with kJoinNonEmpty selects only the empty entry, so it
// gives the empty string too.
TEST(PutArrayIntoString, JoinsARangeInEachMode) {
    const QStringList list{S("a"), S(""), S("b"), S("c")};
    struct Case {
        qint32 first, last;
        quint8 mode;
        const char* expected;
    } cases[] = {
        {1, 4, kJoinAll, "abc"},     {1, 4, kJoinNonEmpty, "abc"}, {1, 4, kJoinLines, "a\r\n\r\nb\r\nc"},
        {2, 3, kJoinLines, "\r\nb"}, {3, 3, kJoinLines, "b"},      {4, 3, kJoinLines, ""},
        {2, 2, kJoinNonEmpty, ""},
    };
    TextBuffer buffer(100);
    for (const Case& c : cases)
        EXPECT_EQ(PutArrayIntoString(list, c.first, c.last, c.mode, buffer), std::optional(S(c.expected)))
            << c.first << ".." << c.last << " mode " << int(c.mode);
}

// The split drops the last empty entry, so the join loses a final CRLF; "" splits to one empty
// entry and joins back to "".
TEST(PutArrayIntoString, SplitAndJoinGiveTheTextBackWithoutItsFinalLineBreak) {
    TextBuffer buffer(100);
    for (const char* text : {"", "a\r\nb\r\n", "a\r\n\r\nb", "one"}) {
        QStringList list;
        const qint32 n = BreakDelimetedIntoArray(S(text), list, CRLF);
        QString expected = S(text);
        if (expected.endsWith(CRLF))
            expected.chop(2);
        EXPECT_EQ(PutArrayIntoString(list, 1, n, kJoinLines, buffer), std::optional(expected)) << text;
    }
}

TEST(PutArrayIntoString, AResultLargerThanTheBufferFailsAndIsLogged) {
    test::TempProfile profile;
    const QStringList list{S("abc"), S("def")};
    TextBuffer buffer(8);
    EXPECT_EQ(PutArrayIntoString(list, 1, 2, kJoinLines, buffer),
              std::optional(S("abc\r\ndef"))); // exactly 8
    // A join that fits writes nothing to the log.
    EXPECT_TRUE(profile.logText().isEmpty());
    TextBuffer small(7);
    EXPECT_EQ(PutArrayIntoString(list, 1, 2, kJoinLines, small), std::nullopt);
    EXPECT_TRUE(profile.logText().contains(S("Library.PutArrayIntoString")))
        << profile.logText().toStdString();
    // The buffer is usable again afterwards, from its first character.
    EXPECT_EQ(PutArrayIntoString(list, 2, 2, kJoinAll, small), std::optional(S("def")));
}

// A range reaching past the single entry and a first index of 0 are both rejected as outside the
// 1-based list.
TEST(PutArrayIntoString, ARangeOutsideTheListFails) {
    test::TempProfile profile;
    TextBuffer buffer(100);
    EXPECT_EQ(PutArrayIntoString({S("a")}, 1, 2, kJoinAll, buffer), std::nullopt);
    EXPECT_EQ(PutArrayIntoString({S("a")}, 0, 1, kJoinAll, buffer), std::nullopt);
    EXPECT_FALSE(profile.logText().isEmpty());
}

// The byte count is halved with rounding up (21 gives 11, 1 gives 1), a negative count gives 0,
// and the replace capacity is 500000 in every case.
TEST(WorkBuffers, TheTextBufferHoldsHalfTheOptionsBytes) {
    const struct {
        qint32 bytes;
        qsizetype characters;
    } cases[] = {{0, 0}, {1, 1}, {20, 10}, {21, 11}, {-4, 0}};
    for (const auto& c : cases) {
        const WorkBuffers buffers(WorkBuffers::textCapacityFor(c.bytes));
        EXPECT_EQ(buffers.text.capacity(), c.characters) << c.bytes;
        EXPECT_EQ(buffers.replace.capacity(), 500000);
    }
    // Without the option nothing can be joined; with it a join uses the work buffer.
    test::TempProfile profile;
    WorkBuffers none(WorkBuffers::textCapacityFor(0));
    EXPECT_EQ(PutArrayIntoString({S("a")}, 1, 1, kJoinAll, none.text), std::nullopt);
    WorkBuffers two(WorkBuffers::textCapacityFor(2));
    EXPECT_EQ(PutArrayIntoString({S("a")}, 1, 1, kJoinAll, two.text), std::optional(S("a")));
}

// A buffer's capacity is a limit, not memory held: an idle buffer holds nothing, however large the setting,
// and a result takes only what it needs.
TEST(WorkBuffers, BuffersHoldNoStorageWhileIdle) {
    WorkBuffers buffers(WorkBuffers::textCapacityFor(200000000));
    EXPECT_EQ(buffers.text.storage(), 0);
    EXPECT_EQ(buffers.replace.storage(), 0);

    // 20000 lines of 50 characters, each followed by CRLF except the last: 20000 * 52 - 2 =
    // 1039998.
    const QStringList lines(20000, QString(50, QLatin1Char('x')));
    const std::optional<QString> joined =
        PutArrayIntoString(lines, 1, qint32(lines.size()), kJoinLines, buffers.text);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->size(), 20000 * 52 - 2);
    // Allows one eighth plus 4096 characters of slack over the size.
    EXPECT_LE(joined->capacity(), joined->size() + joined->size() / 8 + 4096) << "the result carries slack";
    EXPECT_EQ(buffers.text.storage(), 0) << "the buffer keeps storage after the join";

    bool found = false;
    ASSERT_TRUE(ReplaceWildCard(*joined, QStringLiteral("xx"), QStringLiteral("y"), found, buffers.text));
    EXPECT_EQ(buffers.text.storage(), 0);
}

// A final CRLF ends the last line without starting a new one, and a bare LF or CR is not a line
// break.
TEST(CountLine, CountsCrLfLinesWithAnUnterminatedLastLine) {
    const struct {
        const char* text;
        qint32 lines;
    } cases[] = {
        {"", 0}, {"x", 1}, {"x\r\n", 1}, {"\r\n", 1}, {"a\r\nb", 2}, {"a\r\n\r\n", 2}, {"a\nb\rc", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountLine(S(c.text)), std::optional(c.lines)) << c.text;
}

// The whole text, minus sign included, is padded on the left (-5 at width 4 gives "00-5"). A width
// at or below the length adds nothing, and the smallest qint32, with 11 characters, gets one zero
// at width 12.
TEST(FormatNumZero, PadsWithZerosButNeverCuts) {
    const struct {
        qint32 number;
        qint16 width;
        const char* expected;
    } cases[] = {
        {7, 3, "007"},
        {1234, 2, "1234"},
        {0, 1, "0"},
        {0, 0, "0"},
        {-5, 4, "00-5"},
        {42, -1, "42"},
        {-2147483647 - 1, 12, "0-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumZero(c.number, c.width), S(c.expected)) << c.number << " " << c.width;
}

// TrueLeftTrim strips blanks and tabs from both ends in these cases. CnvToSingleSpace turns each
// run of them into one space, drops a leading run and keeps a trailing space; CR and LF are left
// alone by both.
TEST(TrimAndCollapse, BlanksAndTabsOnly) {
    const struct {
        const char* text;
        const char* trimmed;
        const char* single;
    } cases[] = {
        {"\t a b\t", "a b", "a b "},       {" \t ", "", ""}, {"", "", ""}, {"  a \t b  ", "a \t b", "a b "},
        {"\r\na\n", "\r\na\n", "\r\na\n"}, // line ends are not blanks
        {"x\t\ty", "x\t\ty", "x y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrueLeftTrim(S(c.text)), S(c.trimmed)) << c.text;
        EXPECT_EQ(CnvToSingleSpace(S(c.text)), std::optional(S(c.single))) << c.text;
    }
}

// Width 8: the first tab fills 8 columns, "ab" takes columns 8 and 9, and the second tab fills 6
// up to 16. A tab already at a stop adds nothing ("abcd\te" at width 4), and in both width 0 cases
// the stop falls at column 3.
TEST(TakeOutTab, ExpandsToTheNextStop) {
    const struct {
        const char* text;
        qint16 width;
        const char* expected;
    } cases[] = {
        {"\tab\tc", 8, "        ab      c"},
        {"abcd\te", 4, "abcde"},
        {"\tx", 4, "    x"},
        {"\tx", 0, "   x"},
        {"a\tb", 0, "a  b"},
        {"\t\t", 2, "  "}, // the second tab already stands at a stop
        {"abc", 4, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeOutTab(S(c.text), c.width), std::optional(S(c.expected)))
            << c.text << " width " << c.width;
}

// 63999 'a's put the tab at column 63999. Width 2 adds one space (64000), width 7 adds two up to
// 64001, and width 8 adds one, ending each repeated copy exactly on a stop.
TEST(LineBuffer, ALineHasNoLimitOfItsOwn) {
    test::TempProfile profile;
    const QString line = QString(63999, QLatin1Char('a')) + S("\t");
    EXPECT_EQ(TakeOutTab(line, 2)->size(), 64000);
    EXPECT_EQ(TakeOutTab(line, 7)->size(), 64001);
    EXPECT_EQ(TakeOutTab(line.repeated(3), 8)->size(), 3 * 64000);
    EXPECT_EQ(CnvToSingleSpace(QString(200000, QLatin1Char('a')))->size(), 200000);
    // A line that fails is told apart from one that comes out empty.
    EXPECT_EQ(CnvToSingleSpace(S(" \t ")), std::optional(QString()));
    // A negative width fails and is logged, while the empty collapse above logs nothing.
    EXPECT_EQ(TakeOutTab(S("x"), -1), std::nullopt);
    EXPECT_TRUE(profile.logText().contains(S("Library.TakeOutTab")));
    EXPECT_FALSE(profile.logText().contains(S("Library.CnvToSingleSpace")));
}

// characterCount counts a surrogate pair as one character, and unitOfCharacter maps a character
// index to its UTF-16 index; an index past the end, such as 5 in the lone emoji, gives the text's
// length.
TEST(Characters, ColumnsCountCharactersNotUnits) {
    const QString e = QStringLiteral(u"😀");
    const struct {
        QString text;
        qsizetype characters;
        qsizetype index;
        qsizetype unit;
    } cases[] = {
        {S("abc"), 3, 1, 1},
        {e + S("x"), 2, 1, 2},
        {S("x") + e + e, 3, 2, 3},
        {e, 1, 5, 2},
        {QString(QChar(0xD83D)) + S("x"), 2, 1, 1}, // a lone half counts as one
        {S("x") + QString(QChar(0xDE00)), 2, 2, 2},
        {S(""), 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(characterCount(c.text), c.characters) << c.text.toStdString();
        EXPECT_EQ(unitOfCharacter(c.text, c.index), c.unit) << c.text.toStdString() << " " << c.index;
    }
    // The emoji takes one column, so the tab at column 1 pads three spaces up to the stop at 4.
    EXPECT_EQ(TakeOutTab(e + S("\tx"), 4), std::optional(e + S("   x"))) << "a tab stop is a column";
}

} // namespace
