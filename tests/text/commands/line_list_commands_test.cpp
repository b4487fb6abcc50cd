/*
 * Tests the line-list commands. These cover removing or keeping lines by a word or by a second
 * list, removing duplicates, one word per line, repeating text, sorting from a column, and adding
 * text to each line with optional numbering. Table cases fix the expected output of each operation
 * number. Seeded random tests compare against simple references built here: QStringMatcher per
 * line, a split at blanks, std::stable_sort and addedOneByOne. Their texts stress case folding,
 * surrogate halves, lone CR and LF, and block boundaries. Size tests check that a result beyond
 * the work buffer fails whole and is logged, while mnuCopy enlarges its buffer.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/ReplaceWildCard.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"
#include "text/commands/LineListCommands.h"

#include <QRegularExpression>
#include <QStringMatcher>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using namespace mivora;
using mivora::test::Answer;
using mivora::test::L;

namespace {

class LineListTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    test::TempProfile profile;
};

TEST_F(LineListTest, DeleteLinesKeepsOrRemovesLinesInTheirOrder) {
    // 19 drops empty lines and lines of spaces but keeps a tab line. 20 removes lines holding the
    // word in any case; with Exact Match it removes only lines equal to the word. 23 keeps those
    // lines instead. 21 removes lines holding any entry of the second text, and 25 keeps them.
    // Every kept line ends in CR LF, so when no line is kept the result is the empty text.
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
        // The empty text stands in every line that is not empty.
        {"21, an empty line in the second list", 21, L({"a", "", "b"}), {}, L({"", "x"}), "\r\n"},
        {"25, an empty line in the second list", 25, L({"a", "", "b"}), {}, L({"", "x"}), "a\r\nb\r\n"},
        {"21, a list of empty lines only", 21, L({"a", "", "b"}), {}, "\r\n\r\n", "\r\n"},
        {"21, Exact Match, an empty line removes empty lines",
         21,
         L({"a", "", "b"}),
         {.exact = true},
         L({"", "b"}),
         "a\r\n"},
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
        const CommandResult result = DeleteLines(c.op, c.text, c.answer.records(), c.second, buffers.text);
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
        {"21 with an empty second text", 21, {}, QString()},
        {"25 without a second text", 25, {}, std::nullopt},
    };
    // An empty word, an empty second text or no second text leaves nothing to match. The result is
    // NoResult with a notice, not a text with every line kept or removed.
    for (const auto& c : cases) {
        const CommandResult result =
            DeleteLines(c.op, L({"a", "b"}), c.answer.records(), c.second, buffers.text);
        EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
        EXPECT_FALSE(result.notice.isEmpty()) << c.what;
    }
}

/// The lines of `text` that hold `word` as the library's matcher finds it in each line alone (`keepHolding`)
/// or those that do not, each with CR LF: what removing or keeping lines with a word has to give.
QString linesByMatcher(const QString& text, const QString& word, Qt::CaseSensitivity cs, bool keepHolding) {
    QStringList lines;
    // Splitting only at CR LF leaves lone CR and LF inside lines, as the command's result must
    // too.
    BreakDelimetedIntoArray(text, lines, QStringLiteral("\r\n"));
    const QStringMatcher matcher(word, cs);
    QString kept;
    // A line is kept when whether the matcher finds the word equals keepHolding. Op 23 passes true
    // and op 20 passes false.
    for (const QString& line : std::as_const(lines))
        if ((matcher.indexIn(line) >= 0) == keepHolding)
            kept += line + QStringLiteral("\r\n");
    return kept;
}

/// Texts made of pieces that fold into each other in unexpected ways, line ends whole and halved, and
/// surrogate pairs whole and halved.
QString mixedText(std::mt19937& random, int pieces) {
    // CR LF is listed twice so that line ends come more often than other pieces.
    static const QString kPieces[] = {
        u"a"_qs,
        u"k"_qs,
        u"K"_qs,
        u"\u212A"_qs,
        u"s"_qs,
        u"S"_qs,
        u"\u017F"_qs,
        u"\u00DF"_qs,
        u"\u1E9E"_qs,
        u"ss"_qs,
        u"\u03C3"_qs,
        u"\u03C2"_qs,
        u"\u03A3"_qs,
        u"i"_qs,
        u"I"_qs,
        u"\u0130"_qs,
        u"\u0131"_qs,
        u" "_qs,
        u"\r\n"_qs,
        u"\r\n"_qs,
        u"\r"_qs,
        u"\n"_qs,
        u"\U00010400"_qs,
        u"\U00010428"_qs,
        QString(QChar(0xD801)),
        QString(QChar(0xDC00)),
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    QString text;
    for (int i = 0; i < pieces; ++i)
        text += kPieces[pick(random)];
    return text;
}

TEST_F(LineListTest, LinesWithAWordAreFoundAsTheMatcherFindsThemInEachLine) {
    // k\r\ns holds CR LF, which no line split at CR LF can contain. So 20 must keep every line and
    // 23 must keep none.
    const QString words[] = {
        u"k"_qs,
        u"\u212A"_qs,
        u"Ks"_qs,
        u"\u017F"_qs,
        u"ss"_qs,
        u"\u00DF"_qs,
        u"\u1E9E"_qs,
        u"\u03C2"_qs,
        u"\u03A3a"_qs,
        u"I"_qs,
        u"\u0131"_qs,
        u"\u0130"_qs,
        u"\U00010400"_qs,
        u"\U00010428k"_qs,
        QString(QChar(0xD801)),
        QString(QChar(0xDC00)),
        u"k\r\ns"_qs,
        u"\nk"_qs,
        u"s\r"_qs,
        u"a a"_qs,
    };
    // A fixed seed makes every run test the same texts, so a failure can be repeated.
    std::mt19937 random(7);
    // Hand-picked edge texts: empty, a line end only, a word with no line end, and line ends
    // before or after it.
    std::vector<QString> texts = {u""_qs, u"\r\n"_qs, u"k"_qs, u"k\r\n"_qs, u"\r\nk"_qs, u"k\r"_qs};
    // i % 40 gives random texts of 0 to 39 pieces.
    for (int i = 0; i < 150; ++i)
        texts.push_back(mixedText(random, i % 40));
    // Long enough that the samples that choose the scanned character see only parts of it.
    for (int i = 0; i < 2; ++i)
        texts.push_back(mixedText(random, 40000));
    for (const QString& word : words)
        for (const QString& text : texts)
            for (const bool matchCase : {false, true})
                for (const qint32 op : {20, 23}) {
                    InputFormRecords answer;
                    answer.InputForm.sField1 = word;
                    answer.InputForm.bMatchCase = matchCase;
                    const CommandResult result = DeleteLines(op, text, answer, std::nullopt, buffers.text);
                    // ASSERT ends the test at the first mismatch among the 20 × 158 × 2 × 2 =
                    // 12640 runs.
                    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
                    ASSERT_EQ(result.text,
                              linesByMatcher(text, word, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive,
                                             op == 23))
                        << "operation " << op << (matchCase ? ", Match Case" : "") << ", word "
                        << word.toStdString() << " in " << text.left(200).toStdString();
                }
}

// All 1048576 code points above 0xFFFF are checked, as the scan described below relies on none of
// them folding into the 16-bit range.
TEST_F(LineListTest, NoCharacterBeyondTheSixteenBitRangeFoldsIntoIt) {
    // A case-blind scan looks for the spellings of a 16-bit unit among the 16-bit units alone.
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c)
        ASSERT_GT(QChar::toCaseFolded(c), char32_t(0xFFFF)) << std::hex << quint32(c);
}

TEST_F(LineListTest, DuplicatesAreRemovedAndReported) {
    const CommandResult result = mnuDuplicates(L({"a", " ", "A", " a", "b ", "b"}), buffers.text);
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text, L({"a", "A", "b"}));
    ASSERT_TRUE(result.report);
    EXPECT_EQ(result.report->name, "Dupe Report.txt");
    EXPECT_EQ(result.report->contents, "Lines Removed :\r\na\r\nA\r\n Duplicate (4):  a\r\nb\r\n"
                                       " Duplicate (6): b\r\n\r\n");
}

TEST_F(LineListTest, DuplicatesOfOnlyBlankLinesGiveTheEmptyText) {
    const CommandResult result = mnuDuplicates(L({"", "  "}), buffers.text);
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text, "");
}

TEST_F(LineListTest, KeywordListPutsEveryWordOnALine) {
    // A word is a run between blanks or tabs, and only CR LF ends a line. A lone CR or LF or a
    // vertical tab therefore stays inside its word. Each word is followed by CR LF.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"x = 1", "x\r\n=\r\n1\r\n"},
        {"\t", ""},
        {L({" a\tb ", "", "c"}), "a\r\nb\r\nc\r\n"},
        {"a\rb\nc", "a\rb\nc\r\n"}, // a lone CR or LF is no line end
        {"a\r", "a\r\r\n"},
        {"a\r\r\n\r\nb", "a\r\r\nb\r\n"},
        {"\r\n \r\n", ""},
        {u"\x0b\u00e9t\u00e9 \U0001F600\t\u212A"_qs, u"\x0b\u00e9t\u00e9\r\n\U0001F600\r\n\u212A\r\n"_qs},
    };
    for (const auto& c : cases) {
        const CommandResult result = KeywordList(c.text, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.text.toStdString();
        EXPECT_EQ(result.text, c.expected) << c.text.toStdString();
    }
}

TEST_F(LineListTest, KeywordListFindsWordsAcrossBlocksOfTheText) {
    // Words and line ends at every place relative to the blocks the text is read in, against the words
    // of each line split at blanks and tabs.
    static const QString kPieces[] = {u"a"_qs,  u"\u00E9"_qs, u" "_qs,          u"\t"_qs,   u"\r"_qs,
                                      u"\n"_qs, u"\r\n"_qs,   u"\U0001F600"_qs, u"\x0b"_qs, u"bc"_qs};
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    for (int i = 0; i < 400; ++i) {
        QString text;
        // The text grows by whole pieces until it holds at least i units. With i up to 399, words
        // and line ends fall at every offset against the blocks.
        while (text.size() < i)
            text += kPieces[pick(random)];
        QString expected;
        for (const QString& line : text.split(u"\r\n"_qs))
            for (const QString& word : line.split(QRegularExpression(u"[ \t]+"_qs), Qt::SkipEmptyParts))
                expected += word + u"\r\n"_qs;
        const CommandResult result = KeywordList(text, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done);
        // On failure, CR and LF are shown as R and N so the text prints on one line.
        ASSERT_EQ(result.text, expected)
            << QString(text).replace(u'\r', u'R').replace(u'\n', u'N').toStdString();
    }
}

TEST_F(LineListTest, RepeatChecksItsInputAndTheResultSize) {
    // Op 1 repeats the text n times and op 0 repeats the typed word. A blank or non-numeric count,
    // or a missing word, gives NoResult. A negative count fails, and so do 2000000000 copies of
    // ab, which would be 4000000000 characters.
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
        // A fresh 10-character buffer for each case. Its capacity afterwards shows whether a
        // result that was never made still made it grow.
        TextBuffer buffer(10);
        const CommandResult result = mnuCopy(c.op, "ab", c.answer.records(), buffer);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_LE(buffer.capacity(), 10) << c.what << ": the buffer grew for a result that was not made";
    }
    // Five copies of ab are 10 characters in a buffer of 4, so the buffer must grow to exactly 10.
    TextBuffer small(4);
    EXPECT_EQ(mnuCopy(1, "ab", Answer{.n = "5"}.records(), small).text, "ababababab");
    EXPECT_EQ(small.capacity(), 10) << "a larger result enlarges the buffer to its size";
}

TEST_F(LineListTest, SortFromAColumn) {
    // The column goes in n. bOption1 asks for a numeric sort and bReverse for descending order.
    auto sortAnswer = [](const char* column, bool numeric, bool reverse) {
        InputFormRecords r = Answer{.n = column}.records();
        r.InputForm.bOption1 = numeric;
        r.InputForm.bReverse = reverse;
        return r;
    };
    // The key runs from the 1-based character column to the end of the line and is compared by
    // units, so B sorts before a. A line shorter than the column has an empty key and comes first.
    // Numeric keys read signs and fractions: reversed, 10, 2 and 1.5 come in that order. The line
    // w sorts between −2 and 9.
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
        const CommandResult result = mnuSortAlphanumeric(c.text, c.answer, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
    // The emoji is one character but two units. Column 2 therefore starts at a in the first line
    // and at b in the second, and the order stays.
    const QString e = QStringLiteral(u"\U0001F600");
    const CommandResult wide =
        mnuSortAlphanumeric(e + "a\r\nxb", sortAnswer("2", false, false), buffers.text);
    EXPECT_EQ(wide.text, e + "a\r\nxb") << "the column counts characters";
    // A column that is not a number, is negative, or is past qint32's largest value fails and is
    // logged.
    for (const char* column : {"x", "-1", "2147483648"})
        EXPECT_EQ(mnuSortAlphanumeric("b\r\na", sortAnswer(column, false, false), buffers.text).kind,
                  CommandResult::Kind::Failed)
            << column;
    EXPECT_TRUE(profile.logText().contains("mnuSortAlphanumeric"));
}

TEST_F(LineListTest, SortOrdersByTheKeysUnitsAndKeepsTheOrderOfEqualKeys) {
    // Keys that agree in their first eight units and differ later, keys shorter than eight units beside keys
    // holding U+0000, units above and below the surrogates, each both ways.
    static const QString kUnits[] = {u"a"_qs,      u"b"_qs,          QString(QChar(0)),
                                     u"\uFFFF"_qs, u"\U00010400"_qs, u"\uE000"_qs};
    // 3000 lines, each starting with the digit i % 10. Column 2 skips that digit, and column 5
    // falls inside the abababab prefix on odd lines.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> unit(0, std::size(kUnits) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        // A prefix that many lines share makes long runs of equal heads.
        QString line = i % 2 ? u"abababab"_qs : QString();
        for (int n = length(random); n > 0; --n)
            line += kUnits[unit(random)];
        lines.append(QString::number(i % 10) + line);
    }
    for (const bool reverse : {false, true})
        for (const char* column : {"2", "5"}) {
            InputFormRecords answer = Answer{.n = column}.records();
            answer.InputForm.bReverse = reverse;
            // from is the 0-based character column that the typed 1-based column stands for.
            const qsizetype from = QString::fromLatin1(column).toInt() - 1;
            QStringList expected = lines;
            // std::stable_sort keeps lines with equal keys in their input order, which the
            // command's result must match.
            std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
                // The key starts at a column of characters and is compared unit by unit.
                const int c =
                    QStringView(a)
                        .sliced(unitOfCharacter(a, from))
                        .compare(QStringView(b).sliced(unitOfCharacter(b, from)), Qt::CaseSensitive);
                return reverse ? c > 0 : c < 0;
            });
            const CommandResult result = mnuSortAlphanumeric(lines.join(u"\r\n"_qs), answer, buffers.text);
            ASSERT_EQ(result.kind, CommandResult::Kind::Done);
            EXPECT_TRUE(result.text == expected.join(u"\r\n"_qs))
                << "column " << column << (reverse ? ", Reverse" : "");
        }
}

TEST_F(LineListTest, AResultBeyondTheWorkBufferFailsWhole) {
    // The smaller allocation replaces the 4000000 one for this test.
    buffers.text.allocate(WorkBuffers::textCapacityFor(2 * 8)); // room for 8 characters
    InputFormRecords without = Answer{.t = "x"}.records();
    InputFormRecords sort = Answer{.n = "1"}.records();
    const struct {
        const char* what;
        std::function<CommandResult(const QString&)> command;
        QString fits;    ///< a text whose result is exactly 8 characters
        QString tooLong; ///< one character more
    } cases[] = {
        {"words-to-lines", [&](const QString& t) { return KeywordList(t, buffers.text); }, "ab cd", "ab cde"},
        {"remove lines with a word",
         [&](const QString& t) { return DeleteLines(20, t, without, {}, buffers.text); },
         L({"ab", "x", "cd"}), L({"abc", "x", "cd"})},
        {"sort", [&](const QString& t) { return mnuSortAlphanumeric(t, sort, buffers.text); },
         L({"def", "abc"}), L({"defg", "abc"})},
    };
    // ab cd gives ab, CR LF, cd, CR LF: 8 characters. Remove-lines keeps ab and cd, each with CR
    // LF: 8. The sort gives abc, CR LF, def with no final line end: 8. Each tooLong text is one
    // character longer.
    for (const auto& c : cases) {
        const CommandResult fits = c.command(c.fits);
        ASSERT_EQ(fits.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(fits.text.size(), 8) << c.what;
        // These fail rather than grow the buffer as mnuCopy does.
        EXPECT_EQ(c.command(c.tooLong).kind, CommandResult::Kind::Failed) << c.what;
    }
    for (const char* procedure : {"KeywordList", "DeleteLines", "mnuSortAlphanumeric"})
        EXPECT_TRUE(profile.logText().contains(QString::fromLatin1(procedure))) << procedure;
}

TEST_F(LineListTest, AddToSentence) {
    // PrepareAddToSentence fills the form for operation 30 first. Numbering is then switched on
    // with the given end and Repeat.
    auto numbered = [](const char* t, qint32 end, bool repeat) {
        InputFormRecords r;
        PrepareAddToSentence(30, r);
        r.InputForm.sField1 = QString::fromLatin1(t);
        r.InputForm.bEnumeration = true;
        r.MainList.lEnd = end;
        r.MainList.bListRepeat = repeat;
        return r;
    };
    // 30 puts the text before each line and 31 after it. 32 drops leading spaces and adds only the
    // part of the text not already overlapping the line's start; 33 does the same at the end after
    // dropping trailing spaces. Blank lines are dropped. For example, xa with abcdef overlaps on
    // a, giving xabcdef.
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
    // In the last case the trimmed line a still takes number 1, so b## gets 2.
    for (const auto& c : cases) {
        const CommandResult result = AddToSentence(c.op, c.text, c.answer, buffers);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
    EXPECT_EQ(AddToSentence(30, "a", Answer{}.records(), buffers).kind, CommandResult::Kind::NoResult)
        << "an empty text without numbering adds nothing";
}

// The lines put together one by one, as the command first did, with a replace per line: what it must still
// give.
std::optional<QString> addedOneByOne(qint32 operation, const QString& text, const InputFormRecords& answer) {
    // Its own buffer at the replace capacity, so a line too long for the replace gives nullopt
    // here as well.
    TextBuffer replace(WorkBuffers::kReplaceCapacity);
    const QString& t = answer.InputForm.sField1;
    const EnumListSettings& list = answer.MainList;
    QStringList lines;
    BreakDelimetedIntoArray(text, lines, "\r\n");
    // Starting one step before lStart, in 64 bits, makes the first increment give lStart exactly,
    // with no overflow at qint32's ends.
    qint64 k = qint64(list.lStart) - list.lStep;
    QString result;
    for (const QString& line : lines) {
        // Lines of blanks only are skipped and take no number.
        if (trimBlanks(line).isEmpty())
            continue;
        QString added;
        if (operation == 30 || operation == 31) {
            added = operation == 30 ? t + line : line + t;
        } else if (operation == 32) {
            QString rest = line;
            // Only spaces are dropped, not tabs, so a line such as "\tb " keeps its tab.
            while (rest.startsWith(' '))
                rest.remove(0, 1);
            // The overlap stays one short of t's whole length, since a line already starting with
            // t is kept as it is. For t = Hello World and rest = World peace, the longest end of t
            // that begins rest is World, 5 units. So only "Hello " is added.
            qsizetype overlap = std::min(t.size() - 1, rest.size());
            while (overlap > 0 && t.right(overlap).compare(rest.left(overlap), Qt::CaseInsensitive) != 0)
                --overlap;
            added = rest.startsWith(t, Qt::CaseInsensitive) ? rest : t.left(t.size() - overlap) + rest;
        } else {
            QString rest = line;
            while (rest.endsWith(' '))
                rest.chop(1);
            // The mirror of the start case: the longest start of t that ends rest is left out of
            // what is added.
            qsizetype overlap = std::min(t.size() - 1, rest.size());
            while (overlap > 0 && t.left(overlap).compare(rest.right(overlap), Qt::CaseInsensitive) != 0)
                --overlap;
            added = rest.endsWith(t, Qt::CaseInsensitive) ? rest : rest + t.mid(overlap);
        }
        if (answer.InputForm.bEnumeration) {
            // The counter advances on every added line, whether or not it holds the pattern. With
            // Repeat it goes back to lStart once it passes lEnd.
            k += list.lStep;
            if (list.bListRepeat && k > list.lEnd)
                k = list.lStart;
            bool found = false;
            const std::optional<QString> numbered = ReplaceWildCard(
                added, list.sPattern, FormatNumZero(qint32(k), list.iOutWidth), found, replace);
            // A failed replace makes the whole expected result nullopt.
            if (!numbered)
                return std::nullopt;
            added = *numbered;
        }
        result += added + "\r\n";
    }
    return result;
}

TEST_F(LineListTest, AddToSentenceGivesWhatALineByLineReplaceGives) {
    std::mt19937 random(1213);
    auto pick = [&](std::initializer_list<const char*> from) {
        return QString::fromUtf8(from.begin()[random() % from.size()]);
    };
    for (int round = 0; round < 400; ++round) {
        QStringList lines;
        for (int i = int(random() % 12); i > 0; --i)
            lines << pick(
                {"", "  ", "a", " ab ", "x##y", "##", "#", "AB", "ba", "\u00e9", "a## ##", " #", "\tb "});
        InputFormRecords r;
        const qint32 operation = 30 + qint32(random() % 4);
        PrepareAddToSentence(operation, r);
        r.InputForm.sField1 = pick({"", "ab", "# ", "##", "b", "A"});
        r.InputForm.bEnumeration = random() % 2;
        r.MainList.sPattern = pick({"##", "#", "a"});
        // Small random ranges often put lEnd below lStart. Widths run from 0 to 3.
        r.MainList.lStart = qint32(random() % 5);
        r.MainList.lStep = qint32(random() % 3) + 1;
        r.MainList.lEnd = qint32(random() % 9);
        r.MainList.bListRepeat = random() % 2;
        r.MainList.iOutWidth = qint16(random() % 4);
        const QString text = lines.join("\r\n");
        const CommandResult result = AddToSentence(operation, text, r, buffers);
        // Empty text without numbering must be refused, so there is nothing to compare.
        if (r.InputForm.sField1.isEmpty() && !r.InputForm.bEnumeration) {
            EXPECT_EQ(result.kind, CommandResult::Kind::NoResult);
            continue;
        }
        const std::optional<QString> expected = addedOneByOne(operation, text, r);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << text.toStdString();
        ASSERT_EQ(result.text, *expected) << operation << " on " << text.toStdString();
    }
    // A line of more than half a million characters is numbered like any other.
    {
        InputFormRecords r;
        PrepareAddToSentence(31, r);
        r.InputForm.bEnumeration = true;
        r.MainList.sPattern = "#";
        // Each of the 600000 # signs becomes the first number, 1.
        const CommandResult numbered = AddToSentence(31, QString(600000, QLatin1Char('#')), r, buffers);
        ASSERT_EQ(numbered.kind, CommandResult::Kind::Done);
        EXPECT_EQ(numbered.text, QString(600000, QLatin1Char('1')) + "\r\n");
    }
    // A line whose numbering would outgrow the replace buffer (as large as the text buffer) fails as the
    // replace fails.
    InputFormRecords r;
    PrepareAddToSentence(31, r);
    r.InputForm.bEnumeration = true;
    r.MainList.sPattern = "#";
    r.MainList.iOutWidth = 9;
    // capacity/4 # signs, each becoming a 9-digit number, need 9/4 of the replace buffer. So the
    // replace fails, and the command fails with it.
    const QString line(buffers.replace.capacity() / 4, QLatin1Char('#'));
    EXPECT_EQ(AddToSentence(31, "a\r\n" + line, r, buffers).kind, CommandResult::Kind::Failed);
    EXPECT_TRUE(profile.logText().contains("ReplaceWildCard"));
}

// Without Match Case every line command compares by one rule, simple case folding character by character,
// with Exact Match or without: ß is not SS, the Kelvin sign is k, and a letter beyond 16 bits folds whole.
TEST_F(LineListTest, OneCaseBlindRuleWithAndWithoutExactMatch) {
    const struct {
        const char* what;
        QString line;
        QString listed;
        bool equal;
    } cases[] = {
        {"ß and SS", QStringLiteral(u"straße"), "STRASSE", false},
        {"ß and ẞ", QStringLiteral(u"straße"), QStringLiteral(u"STRAẞE"), true},
        {"Kelvin sign and k", QStringLiteral(u"\u212A"), "k", true},
        {"Deseret letters", QStringLiteral(u"\U00010400"), QStringLiteral(u"\U00010428"), true},
        {"ASCII", "Cat", "cAT", true},
        {"dotless i and I", QStringLiteral(u"\u0131"), "I", false},
    };
    // Each pair is tried as a second-list entry (21) and as a word (20), with and without Exact
    // Match. The line is removed, leaving the empty text, exactly when the pair counts as equal.
    for (const auto& c : cases) {
        for (const bool exact : {false, true}) {
            Answer answer;
            answer.exact = exact;
            const CommandResult removed = DeleteLines(21, c.line, answer.records(), c.listed, buffers.text);
            ASSERT_EQ(removed.kind, CommandResult::Kind::Done) << c.what;
            EXPECT_EQ(removed.text.isEmpty(), c.equal) << c.what << (exact ? ", Exact Match" : "");
            InputFormRecords word = answer.records();
            word.InputForm.sField1 = c.listed;
            const CommandResult withWord = DeleteLines(20, c.line, word, std::nullopt, buffers.text);
            ASSERT_EQ(withWord.kind, CommandResult::Kind::Done) << c.what;
            EXPECT_EQ(withWord.text.isEmpty(), c.equal)
                << c.what << (exact ? ", Exact Match" : "") << ", a word";
        }
    }
}

// Lines matched against a second list, in one pass over each line whatever the list's length: the result is
// what testing every line against every entry gives, for lists whose entries are each other's beginnings,
// ends and middles.
TEST_F(LineListTest, ALineIsMatchedAgainstAWholeListAsAgainstEachEntry) {
    std::mt19937 random(26);
    const QString letters = QStringLiteral(u"abAB\u00e9\u00c9\U0001F600");
    auto word = [&](int longest) {
        QString w;
        const int length = std::uniform_int_distribution(1, longest)(random);
        for (int i = 0; i < length; ++i) {
            // letters[6] would be only the first unit of the emoji, so pick 6 appends the emoji
            // whole and no word holds a lone surrogate.
            const int pick = std::uniform_int_distribution(0, 6)(random);
            w += pick < 6 ? QString(letters[pick]) : QStringLiteral(u"\U0001F600");
        }
        return w;
    };
    for (int round = 0; round < 40; ++round) {
        QStringList lines;
        QStringList list;
        // 60 lines of up to 12 characters are matched against 1 to 9 entries of up to 4, so
        // entries often sit inside lines and inside each other.
        for (int i = 0; i < 60; ++i)
            lines << word(12);
        for (int i = 0; i < 1 + round % 9; ++i)
            list << word(4);
        for (const bool matchCase : {false, true}) {
            const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
            QString removed;
            QString kept;
            for (const QString& line : std::as_const(lines)) {
                // The reference finds a line when any entry is inside it under the same case rule.
                const bool found = std::any_of(list.begin(), list.end(),
                                               [&](const QString& e) { return line.contains(e, cs); });
                (found ? kept : removed) += line + "\r\n";
            }
            Answer answer;
            answer.matchCase = matchCase;
            const QString text = lines.join("\r\n");
            const QString second = list.join("\r\n");
            // 21 removes the lines found and must give the rest, while 25 keeps exactly the lines
            // found.
            EXPECT_EQ(DeleteLines(21, text, answer.records(), second, buffers.text).text, removed)
                << "round " << round << ", list " << second.toStdString();
            EXPECT_EQ(DeleteLines(25, text, answer.records(), second, buffers.text).text, kept)
                << "round " << round << ", list " << second.toStdString();
        }
    }
}

} // namespace
