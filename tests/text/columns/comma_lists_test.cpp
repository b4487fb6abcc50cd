/*
 * Tests the two comma-list commands against a shared work buffer. mnuTo joins the lines of a text
 * into one comma list, either plain or with each item in apostrophes. mnuFromDelimeted turns every
 * comma into a line break. Table cases cover trimming, the blanks that replace quote characters
 * and lone CRs, empty items, and characters that share a byte with a separator. Further tests
 * cover groups of 101 items and results longer than a given TextBuffer, which must fail, be logged
 * and leave the buffer with no storage. A result exactly as long as the buffer must still fit.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/columns/CommaLists.h"

using namespace mivora;
using mivora::test::L;

namespace {

class CommaListsTest : public testing::Test {
protected:
    // One buffer large enough for every case here, including the 400003-comma input, whose result
    // is 800006 characters.
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    // Each test gets its own profile, so the log that the failure checks read holds only entries
    // from that test.
    test::TempProfile profile;
};

TEST_F(CommaListsTest, LinesBecomeOneCommaList) {
    // Each case names itself in what, so a failing assertion reports which case broke. quoted
    // picks the apostrophe form. For example, "a\r\nb\r\n" splits into a, b and an empty last
    // item, giving a,b, with a trailing comma.
    const struct {
        const char* what;
        QString text;
        bool quoted;
        QString expected;
    } cases[] = {
        {"plain", L({"a", "b", "c"}), false, "a,b,c"},
        {"quoted", L({"a", "b", "c"}), true, "'a','b','c'"},
        {"a final line break gives an empty last item", QString("a\r\nb\r\n"), false, "a,b,"},
        {"quoted, the empty last item too", QString("a\r\n"), true, "'a',''"},
        {"items are trimmed of blanks", L({"  a  ", " b"}), false, "a,b"},
        {"commas inside a line separate items", L({"a, b", "c"}), false, "a,b,c"},
        {"apostrophes and double quotes become blanks", L({"'a'", "\"b\"", "it's"}), false, "a,b,it s"},
        {"quoted keeps double quotes", L({"'a'", "\"b\""}), true, "'a','\"b\"'"},
        {"a lone CR is a blank", QString("a\rb"), false, "a b"},
        {"tabs are not blanks", L({"\ta\t"}), false, "\ta\t"},
        {"the empty text", QString(), false, QString()},
        // Items longer than the eight characters the scan takes at once, blanks on both sides of a block.
        {"blanks inside long items", L({"  one'two\"three\rfour'five  ", "x"}), false,
         "one two three four five,x"},
        {"quoted, inside long items", L({"  one'two\"three\rfour'five  ", "x"}), true,
         "'one two\"three four five','x'"},
        {"a separator after the first block", QString("abcdefghij,klmnopqrstuvw\nxyz"), false,
         "abcdefghij,klmnopqrstuvw,xyz"},
        // Each of these shares a byte with a comma, a line feed, an apostrophe or a space.
        {"characters beyond Latin-1 stay whole",
         QString::fromUtf16(u"\u2C0A\u0A2C\u2027\u270D\u2022\u0D20\u220D\u0A0A\u2C2C\u2727,\u2020"), false,
         QString::fromUtf16(u"\u2C0A\u0A2C\u2027\u270D\u2022\u0D20\u220D\u0A0A\u2C2C\u2727,\u2020")},
    };
    for (const auto& c : cases) {
        const CommandResult result = mnuTo(c.text, c.quoted, buffers.text);
        // ASSERT leaves the test when the kind is wrong, so the text of a result that was never
        // made is not compared.
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// 203 items split into 1 to 101, 102 to 202, and 203 alone. The first list therefore holds 101
// items and 100 commas, and the last list is a single item.
TEST_F(CommaListsTest, EveryHundredAndOneItemsStartAListOfTheirOwn) {
    QStringList items;
    for (int i = 1; i <= 203; ++i)
        items << QString::number(i);
    for (const bool quoted : {false, true}) {
        const CommandResult result = mnuTo(items.join("\r\n"), quoted, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done);
        const QStringList lists = result.text.split("\r\n");
        // The groups come back joined by CR LF, so splitting at CR LF must give exactly three
        // lists.
        ASSERT_EQ(lists.size(), 3) << "the groups are separated, never glued";
        EXPECT_EQ(lists[0].count(','), 100);
        // The quoted form must end in '101' and the plain form in ,101. On failure the last ten
        // characters are printed.
        EXPECT_TRUE(lists[0].endsWith(quoted ? "'101'" : ",101")) << lists[0].right(10).toStdString();
        EXPECT_TRUE(lists[1].startsWith(quoted ? "'102'," : "102,"));
        EXPECT_EQ(lists[2], quoted ? "'203'" : "203");
    }
}

TEST_F(CommaListsTest, CommasBecomeLines) {
    const struct {
        const char* what;
        QString text;
        QString expected;
    } cases[] = {
        {"plain", "a,b,c", L({"a", "b", "c"})},
        {"blanks and line breaks stay", "a, b\r\nc,", L({"a", " b", "c", ""})},
        {"the empty text", "", ""},
        // Commas first, last and side by side in the eight characters the copy takes at once, and after them.
        {"commas anywhere in long items", "abcdefg,hijklmno,,pqrstuvwxyz,,,,,,,,,z,",
         L({"abcdefg", "hijklmno", "", "pqrstuvwxyz", "", "", "", "", "", "", "", "", "z", ""})},
        {"characters sharing a byte with a comma stay",
         QString::fromUtf16(u"\u2C2C\u012C\u2C00\u002C\u2C2C\u012C\u2C00\u2C2C\u012C"),
         QString::fromUtf16(u"\u2C2C\u012C\u2C00\r\n\u2C2C\u012C\u2C00\u2C2C\u012C")},
        // More commas than the count adds up in one go, each in every lane.
        {"hundreds of thousands of commas", QString(400003, ','), QString("\r\n").repeated(400003)},
    };
    // Unlike mnuTo, blanks and line breaks around items stay as they are. Empty items add nothing
    // of their own, so 400003 commas give exactly 400003 CR LF pairs.
    for (const auto& c : cases) {
        const CommandResult result = mnuFromDelimeted(c.text, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// The quoted list 'aaaa','bbbb','cccc' needs 3 × 6 + 2 = 20 characters. Eight commas need 8 CR LF
// pairs, 16 characters. Both are beyond a buffer of 10.
TEST_F(CommaListsTest, AListBeyondTheBufferFailsAndIsLogged) {
    TextBuffer small(10);
    EXPECT_EQ(mnuTo(L({"aaaa", "bbbb", "cccc"}), true, small).kind, CommandResult::Kind::Failed);
    EXPECT_EQ(mnuFromDelimeted(",,,,,,,,", small).kind, CommandResult::Kind::Failed);
    // The quoted call is logged under the name mnuToQuoted, not mnuTo.
    EXPECT_TRUE(profile.logText().contains("mnuToQuoted"));
    EXPECT_EQ(small.storage(), 0);
    EXPECT_TRUE(profile.logText().contains("mnuFromDelimeted"));
}

TEST_F(CommaListsTest, AResultExactlyAsLongAsTheBufferFits) {
    // The storage is taken for the longest list the items could make, which here is beyond the buffer.
    const QString text = L({" a ", "b'", "c", "\"d\""});
    // Items trim to a, b, c and d. The plain list a,b,c,d is 7 characters. The quoted list
    // 'a','b','c','"d"' is 17, because quoting keeps the double quotes. Each must fit a buffer of
    // exactly that size and fail in one a character shorter.
    for (const bool quoted : {false, true}) {
        const QString list = mnuTo(text, quoted, buffers.text).text;
        TextBuffer exact(list.size());
        EXPECT_EQ(mnuTo(text, quoted, exact).text, list) << quoted;
        TextBuffer shorter(list.size() - 1);
        EXPECT_EQ(mnuTo(text, quoted, shorter).kind, CommandResult::Kind::Failed) << quoted;
    }
    // "a,b,,c" gives a, CR LF, b, CR LF, CR LF, c: 9 characters. So a buffer of 9 fits and a
    // buffer of 8 fails.
    const QString lines = mnuFromDelimeted("a,b,,c", buffers.text).text;
    TextBuffer exact(lines.size());
    EXPECT_EQ(mnuFromDelimeted("a,b,,c", exact).text, lines);
    TextBuffer shorter(lines.size() - 1);
    EXPECT_EQ(mnuFromDelimeted("a,b,,c", shorter).kind, CommandResult::Kind::Failed);
}

} // namespace
