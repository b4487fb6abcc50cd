#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/commands/LineListCommands.h"

#include <optional>

using namespace mivora;
using mivora::test::Answer;
using mivora::test::L;

namespace {

class LineListTest : public testing::Test {
protected:
    void SetUp() override { BuildBufferSpace(4000000); }
    test::TempProfile profile;
};

TEST_F(LineListTest, DeleteLinesKeepsOrRemovesLinesInTheirOrder) {
    const struct {
        const char* what;
        qint32 op;
        QString text;
        Answer answer;
        std::optional<QString> second;
        QString expected;
    } cases[] = {
        {"19 keeps a line with a tab", 19, L({"a", "   ", "", "\t", "b"}), {}, {}, "a\r\n\t\r\nb\r\n"},
        {"20: part of a word matches", 20, L({"cat", "concat", "dog", "CAT"}), {.t = "cat"}, {}, "dog\r\n"},
        {"20, Exact Match",
         20,
         L({"cat", "concat", "dog", "CAT"}),
         {.t = "cat", .exact = true},
         {},
         "concat\r\ndog\r\n"},
        {"20, Match Case", 20, L({"cat", "CAT", "Concat"}), {.t = "cat", .matchCase = true}, {}, "CAT\r\n"},
        {"23, Exact Match",
         23,
         L({"cat", "concat", "Cat"}),
         {.t = "CAT", .exact = true},
         {},
         "cat\r\nCat\r\n"},
        {"21", 21, L({"apple pie", "banana", "cherry"}), {}, L({"APPLE", "rr"}), "banana\r\n"},
        {"21 ignores empty lines of the second list", 21, L({"a", "b"}), {}, L({"", "a", ""}), "b\r\n"},
        {"25, Exact Match", 25, L({"a", "ab", "B"}), {.exact = true}, L({"b", "c"}), "B\r\n"},
        {"25, Exact Match and Match Case",
         25,
         L({"a", "b", "B"}),
         {.matchCase = true, .exact = true},
         L({"b"}),
         "b\r\n"},
        {"no kept line gives the empty text", 20, L({"x", "xx"}), {.t = "x"}, {}, ""},
    };
    for (const auto& c : cases) {
        const CommandResult result = DeleteLines(c.op, c.text, c.answer.records(), c.second);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

TEST_F(LineListTest, DeleteLinesWithNothingToMatchChangesNothingAndSaysSo) {
    const struct {
        const char* what;
        qint32 op;
        Answer answer;
        std::optional<QString> second;
    } cases[] = {
        {"20 with an empty word", 20, {}, {}},
        {"23 with an empty word", 23, {}, {}},
        {"21 with only empty lines", 21, {}, L({"", ""})},
        {"25 without a second text", 25, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const CommandResult result = DeleteLines(c.op, L({"a", "b"}), c.answer.records(), c.second);
        EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
        EXPECT_FALSE(result.notice.isEmpty()) << c.what;
    }
}

TEST_F(LineListTest, DuplicatesAreRemovedAndReported) {
    const CommandResult result = mnuDuplicates(L({"a", " ", "A", " a", "b ", "b"}));
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text, L({"a", "A", "b"}));
    ASSERT_TRUE(result.report);
    EXPECT_EQ(result.report->name, "Dupe Report.txt");
    EXPECT_EQ(result.report->contents, "Lines Removed :\r\na\r\nA\r\n Duplicate (4):  a\r\nb\r\n"
                                       " Duplicate (6): b\r\n\r\n");
}

TEST_F(LineListTest, DuplicatesOfOnlyBlankLinesGiveTheEmptyText) {
    const CommandResult result = mnuDuplicates(L({"", "  "}));
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text, "");
}

TEST_F(LineListTest, KeywordListPutsEveryWordOnALine) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"x = 1", "x\r\n=\r\n1\r\n"},
        {"\t", ""},
        {L({" a\tb ", "", "c"}), "a\r\nb\r\nc\r\n"},
        {"a\rb\nc", "a\rb\nc\r\n"}, // a lone CR or LF is no line end
    };
    for (const auto& c : cases) {
        const CommandResult result = KeywordList(c.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.text.toStdString();
        EXPECT_EQ(result.text, c.expected) << c.text.toStdString();
    }
}

TEST_F(LineListTest, RepeatChecksItsInputAndTheResultSize) {
    const struct {
        const char* what;
        qint16 op;
        Answer answer;
        CommandResult::Kind kind;
        QString expected;
    } cases[] = {
        {"1, three times", 1, {.n = "3"}, CommandResult::Kind::Done, "ababab"},
        {"0, a word twice", 0, {.t = "xy", .n = "2"}, CommandResult::Kind::Done, "xyxy"},
        {"0 times", 1, {.n = "0"}, CommandResult::Kind::Done, ""},
        {"blank times", 1, {.n = "  "}, CommandResult::Kind::NoResult, ""},
        {"0 without a word", 0, {.n = "2"}, CommandResult::Kind::NoResult, ""},
        {"times not a number", 1, {.n = "x"}, CommandResult::Kind::NoResult, ""},
        {"a negative count", 1, {.n = "-1"}, CommandResult::Kind::Failed, ""},
        {"more than could ever be held", 1, {.n = "2000000000"}, CommandResult::Kind::Failed, ""},
    };
    for (const auto& c : cases) {
        TextBuffer buffer(10);
        const CommandResult result = mnuCopy(c.op, "ab", c.answer.records(), buffer);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_LE(buffer.capacity(), 10) << c.what << ": the buffer grew for a result that was not made";
    }
    TextBuffer small(4);
    EXPECT_EQ(mnuCopy(1, "ab", Answer{.n = "5"}.records(), small).text, "ababababab");
    EXPECT_EQ(small.capacity(), 10) << "a larger result enlarges the buffer to its size";
}

TEST_F(LineListTest, SortFromAColumn) {
    auto sortAnswer = [](const char* column, bool numeric, bool reverse) {
        InputFormRecords r = Answer{.n = column}.records();
        r.InputForm.bOption1 = numeric;
        r.InputForm.bReverse = reverse;
        return r;
    };
    const struct {
        const char* what;
        InputFormRecords answer;
        QString text;
        QString expected;
    } cases[] = {
        {"column 3", sortAnswer("3", false, false), L({"zzb", "aac", "yya"}), L({"yya", "zzb", "aac"})},
        {"column 0 counts as 1", sortAnswer("0", false, false), L({"b", "a", "B"}), L({"B", "a", "b"})},
        {"a line shorter than the column sorts first", sortAnswer("3", false, false), L({"xxa", "x", "yyb"}),
         L({"x", "xxa", "yyb"})},
        {"Reverse", sortAnswer("1", false, true), L({"a", "c", "b"}), L({"c", "b", "a"})},
        {"Numeric", sortAnswer("1", true, false), L({"10 x", "9 y", "-2 z", "w"}),
         L({"-2 z", "w", "9 y", "10 x"})},
        {"Numeric and Reverse", sortAnswer("2", true, true), L({"a1.5", "b10", "c2"}),
         L({"b10", "c2", "a1.5"})},
    };
    for (const auto& c : cases) {
        const CommandResult result = mnuSortAlphanumeric(c.text, c.answer);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
    for (const char* column : {"x", "-1", "40000"})
        EXPECT_EQ(mnuSortAlphanumeric("b\r\na", sortAnswer(column, false, false)).kind,
                  CommandResult::Kind::Failed)
            << column;
    EXPECT_TRUE(profile.logText().contains("mnuSortAlphanumeric"));
}

TEST_F(LineListTest, AddToSentence) {
    auto numbered = [](const char* t, qint32 end, bool repeat) {
        InputFormRecords r;
        PrepareAddToSentence(30, r);
        r.InputForm.sField1 = QString::fromLatin1(t);
        r.InputForm.bEnumeration = true;
        r.MainList.lEnd = end;
        r.MainList.bListRepeat = repeat;
        return r;
    };
    const struct {
        const char* what;
        qint32 op;
        InputFormRecords answer;
        QString text;
        QString expected;
    } cases[] = {
        {"31 drops blank lines", 31, Answer{.t = ";"}.records(), L({"a", "", "  ", "b"}), "a;\r\nb;\r\n"},
        {"30", 30, Answer{.t = "- "}.records(), L({"a"}), "- a\r\n"},
        {"32 completes the start", 32, Answer{.t = "Hello World"}.records(), L({"World peace"}),
         "Hello World peace\r\n"},
        {"32 leaves a line that starts so", 32, Answer{.t = "Hello World"}.records(),
         L({"  hello world again"}), "hello world again\r\n"},
        {"32 without overlap", 32, Answer{.t = "# "}.records(), L({"x"}), "# x\r\n"},
        {"33 completes the end", 33, Answer{.t = ");"}.records(), L({"f(a)  ", "g(b);", "h(c"}),
         "f(a);\r\ng(b);\r\nh(c);\r\n"},
        {"33 on a line shorter than the text", 33, Answer{.t = "abcdef"}.records(), L({"xa"}), "xabcdef\r\n"},
        {"30 numbered, Repeat", 30, numbered("##", 3, true), L({"a", "b", "c", "d", "e"}),
         "1a\r\n2b\r\n3c\r\n1d\r\n2e\r\n"},
        {"30 numbered: a line without the pattern is trimmed", 31, numbered("", 9, false), L({" a ", "b##"}),
         "a\r\nb2\r\n"},
    };
    for (const auto& c : cases) {
        const CommandResult result = AddToSentence(c.op, c.text, c.answer);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
    EXPECT_EQ(AddToSentence(30, "a", Answer{}.records()).kind, CommandResult::Kind::NoResult)
        << "an empty text without numbering adds nothing";
}

} // namespace
