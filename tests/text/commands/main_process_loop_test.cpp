/*
 * Exercises MainProcessLoop, the text operation selected by a number, against expected outputs. It
 * also covers its pre-check CheckMainProcessLoop, its dialog setup PrepareMainProcessLoop and the
 * count parser ReadCount. Each case gives an operation number, the input text and dialog answers
 * built from test::Answer or filled in by hand, plus an optional second text. It then compares the
 * returned CommandResult's kind and text. Refusals are checked through the log of the temporary
 * profile and through the work buffer's storage, which must stay at zero when a too-large result
 * is refused before being built.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/commands/MainProcessLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

using namespace mivora;
using mivora::test::Answer;
using mivora::test::L;

namespace {

// One table row for expectCases; `what` labels the failure message so a failing row can be found
// in the list.
struct Case {
    const char* what;
    qint32 op;
    QString text;
    Answer answer;
    // The second text handed to the operation; in the tables `{}` and std::nullopt both leave it
    // empty, and operations that read a list then behave as if none was given.
    std::optional<QString> second;
    QString expected;
};

// Gives each test its own work buffers and a temporary profile whose log text the failure tests
// read back.
class MainProcessLoopTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    test::TempProfile profile;
};

// Runs every row against one buffer set of its own, not the fixture's, so successive rows reuse
// the same buffers as repeated commands would; a row that does not finish Done stops the list,
// since later rows would only add noise.
void expectCases(const std::vector<Case>& cases) {
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    for (const Case& c : cases) {
        const CommandResult result = MainProcessLoop(c.op, c.text, c.answer.records(), c.second, buffers);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// N is the line count read through ReadCount, so "2.5" acts as 2; with 5 and N 2 a blank line
// follows every second line, including the last.
TEST_F(MainProcessLoopTest, InsertingLinesEveryNth) {
    expectCases({
        {"5, N 2", 5, L({"a", "b", "c", "d"}), {.n = "2"}, {}, L({"a", "b", "", "c", "d", ""})},
        {"5, N 2.5 rounds to even", 5, L({"a", "b", "c"}), {.n = "2.5"}, {}, L({"a", "b", "", "c"})},
        {"6, N 1, T x", 6, L({"a", "b"}), {.t = "x", .n = "1"}, {}, L({"a", "x", "b", "x"})},
        {"7, N 1", 7, L({"a", "b", "c"}), {.n = "1"}, L({"p", "q"}), L({"a", "p", "b", "q", "c"})},
        {"7, N 1, Repeat",
         7,
         L({"a", "b", "c"}),
         {.n = "1", .repeat = true},
         L({"p", "q"}),
         L({"a", "p", "b", "q", "c", "p"})},
        {"7, N 2: only every second line takes an item",
         7,
         L({"a", "b", "c", "d"}),
         {.n = "2"},
         L({"p", "q"}),
         L({"a", "b", "p", "c", "d", "q"})},
        {"7 without a second text", 7, L({"a", "b"}), {.n = "1"}, std::nullopt, L({"a", "b"})},
        {"43, N 2", 43, L({"a", "b", "c"}), {.n = "2"}, L({"X", "Y"}), L({"a", "b", "X", "Y", "c"})},
        {"43 without a second text takes the text itself",
         43,
         L({"a", "b"}),
         {.n = "2"},
         std::nullopt,
         L({"a", "b", "a", "b"})},
    });
}

// The word search ignores case unless Match Case is set: "B" finds "b" in "abcb" until matchCase
// turns that off and the line stays as it was.
TEST_F(MainProcessLoopTest, InsertingAtAWord) {
    expectCases({
        {"9 uses the first occurrence", 9, L({"abcb"}), {.t = "X", .w = "b"}, {}, L({"aXbcb"})},
        {"9 without Match Case", 9, L({"abcb"}), {.t = "X", .w = "B"}, {}, L({"aXbcb"})},
        {"9 with Match Case", 9, L({"abcb"}), {.t = "X", .w = "B", .matchCase = true}, {}, L({"abcb"})},
        {"10", 10, L({"abab", "none"}), {.t = "-", .w = "ab"}, {}, L({"ab-ab", "none"})},
        // An upper-cased copy would be longer than the line (ß gives SS) and put the text in the wrong place.
        {"9 finds the position in the line itself",
         9,
         L({"straße ss"}),
         {.t = "X", .w = "SS"},
         {},
         L({"straße Xss"})},
        {"11 moves the cursor only on lines with the word",
         11,
         L({"ab", "cd", "b"}),
         {.w = "b"},
         L({"1", "2"}),
         L({"a1b", "cd", "2b"})},
        {"12, Repeat",
         12,
         L({"ab", "b", "b"}),
         {.w = "B", .repeat = true},
         L({"1", "2"}),
         L({"ab1", "b2", "b1"})},
        {"12 once the list is used up", 12, L({"b", "b"}), {.w = "b"}, L({"1"}), L({"b1", "b"})},
    });
}

// With 15 the inserted text overwrites from the column and is cut at the line end: "ab" with
// column 2 and "XYZ" keeps only "X", giving "aX".
TEST_F(MainProcessLoopTest, InsertingAndOverwritingAtAColumn) {
    expectCases({
        {"13, N 2", 13, L({"abc", "ab", "", "x"}), {.t = "X", .n = "2"}, {}, L({"aXbc", "ab", "", "x"})},
        {"13, N 0 on empty lines only", 13, L({"", "", ""}), {.t = "X", .n = "0"}, {}, L({"", ""})},
        {"14, N 2", 14, L({"abc", "a", "xyz"}), {.n = "2"}, L({"X", "Y"}), L({"aXbc", "a", "xYyz"})},
        {"15: the text is cut at the line's end",
         15,
         L({"abcd", "abcdef", "ab"}),
         {.t = "XYZ", .n = "2"},
         {},
         L({"aXYZ", "aXYZef", "aX"})},
        {"16 moves the cursor on every line",
         16,
         L({"abcd", "ab", "abc"}),
         {.n = "2"},
         L({"X", "Y"}),
         L({"aXcd", "aY", "abc"})},
        {"16, Repeat",
         16,
         L({"abcd", "ab", "abc"}),
         {.n = "2", .repeat = true},
         L({"X", "Y"}),
         L({"aXcd", "aY", "aXc"})},
        {"37 with a shorter second list", 37, L({"a", "b", "c"}), {}, L({"1", "2"}), L({"a1", "b2", "c"})},
        {"38", 38, L({"a", "b", "c"}), {.repeat = true}, L({"1", "2"}), L({"1a", "2b", "1c"})},
    });
}

// Worked tab case: in "abcd\te" with N 4 the tab already sits at column 5, a tab stop, and the
// expected result puts no blank there, giving "abcde".
TEST_F(MainProcessLoopTest, TrimmingExpandingAndAligning) {
    expectCases({
        {"0", 0, L({"  a b  ", "\t a \t"}), {}, {}, L({"a b", "\t a \t"})},
        {"1", 1, L({"  a b  "}), {}, {}, L({"a b  "})},
        {"2", 2, L({"  a b  "}), {}, {}, L({"  a b"})},
        {"40", 40, L({" \t a \t "}), {}, {}, L({"a"})},
        {"42", 42, L({"  a \t b  "}), {}, {}, L({"a b "})},
        {"41, N 4", 41, L({"\tx", "abcd\te"}), {.n = "4"}, {}, L({"    x", "abcde"})},
        {"41, N 0 means 3", 41, L({"\tx"}), {.n = "0"}, {}, L({"   x"})},
        {"41 counts a lone CR or LF as a character of the line",
         41,
         L({"a\rb\tc", "\n\tx"}),
         {.n = "4"},
         {},
         L({"a\rb c", "\n   x"})},
        {"41 drops only the last line end", 41, "\tx\r\n\r\n", {.n = "4"}, {}, "    x\r\n"},
        {"41 on nothing", 41, "", {.n = "4"}, {}, ""},
        {"52 on =", 52, L({"a = 1", "long = 2", "x"}), {.t = "="}, {}, L({"a    = 1", "long = 2", "x"})},
        {"52 compares exactly", 52, L({"a [b", "cc [d"}), {.t = "["}, {}, L({"a  [b", "cc [d"})},
        {"18",
         18,
         L({"Dim a As Long", "    Dim longer As String", "  x = 1"}),
         {},
         {},
         L({"Dim a       As Long", "Dim longer  As String", "  x = 1"})},
        {"50",
         50,
         L({"Dim  x   As Long", "Private Const MAX_N As Long = 5", "Dim sConst As String", "x = 1"}),
         {},
         {},
         L({"x", "MAX_N", "As", ""})},
    });
}

// The numbering operations take pattern, start, end, step and repeat from MainList instead of the
// dialog fields used elsewhere, so the cases build those records directly.
TEST_F(MainProcessLoopTest, Numbering) {
    // Fills only the MainList fields; every other part of the records keeps its default value.
    auto numbering = [](const char* pattern, qint32 start, qint32 end, qint32 step, bool repeat) {
        InputFormRecords r;
        r.MainList.sPattern = QString::fromLatin1(pattern);
        r.MainList.lStart = start;
        r.MainList.lEnd = end;
        r.MainList.lStep = step;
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
        {"39 moves on lines with the pattern", 39, numbering("#", 1, 10, 1, false), L({"a#", " b ", "c#"}),
         L({"a1", "b", "c2"})},
        {"39, Repeat", 39, numbering("#", 1, 2, 1, true), L({"#", "#", "#", "#"}), L({"1", "2", "1", "2"})},
        {"39, a step below 1 counts as 1", 39, numbering("#", 5, 10, 0, false), L({"#", "#"}), L({"5", "6"})},
        {"17", 17, numbering("1", 10, 100, 10, false), L({"1 a", "1 b", "2 c"}), L({"10 a", "10 b", "20 c"})},
        {"17 replaces every occurrence", 17, numbering("1", 10, 100, 10, false), L({"11 x"}), L({"1010 x"})},
    };
    for (const auto& c : cases) {
        // No second text is passed: numbering takes its numbers from the start, end and step only.
        const CommandResult result = MainProcessLoop(c.op, c.text, c.answer, std::nullopt, buffers);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// A path that names an existing file comes back as its canonical path, while a line that names no
// file is kept as it is.
TEST_F(MainProcessLoopTest, ShortPathsAreTheCanonicalPathsOfExistingFiles) {
    QTemporaryDir folder;
    QFile file(folder.filePath("x.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The "/./" segment makes the path differ from its canonical form, so an unchanged result
    // would fail the comparison.
    const QString indirect = folder.path() + "/./x.txt";
    const CommandResult result =
        MainProcessLoop(4, indirect + "\r\n/no/such/file", {}, std::nullopt, buffers);
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text, QFileInfo(file).canonicalFilePath() + "\r\n/no/such/file");
    // The missing file does not fail the command; it only leaves an entry naming GetShortName in
    // the log.
    EXPECT_TRUE(profile.logText().contains("GetShortName")) << "the line that names no file is logged";
}

// Each row is an input the operation must refuse: kind Failed, no text, and at least one new log
// entry.
TEST_F(MainProcessLoopTest, FailuresAreLoggedAndGiveNoText) {
    const struct {
        const char* what;
        qint32 op;
        QString text;
        Answer answer;
    } cases[] = {
        {"5 with N 0", 5, L({"a", "b"}), {.n = "0"}},
        {"7 with N not a number", 7, L({"a"}), {.n = "x"}},
        {"13 with N 0 and a line", 13, L({"", "a"}), {.t = "X", .n = "0"}},
        {"15 with N 0", 15, L({"abc"}), {.t = "X", .n = "0"}},
        {"15 on a line shorter than the column", 15, L({"abc", "a"}), {.t = "X", .n = "2"}},
        {"9 with an empty word", 9, L({"abc"}), {.t = "X"}},
    };
    for (const auto& c : cases) {
        // Log size before the call, so the check below sees growth caused by this row alone.
        const qsizetype before = profile.logText().size();
        const CommandResult result = MainProcessLoop(c.op, c.text, c.answer.records(), QString("p"), buffers);
        EXPECT_EQ(result.kind, CommandResult::Kind::Failed) << c.what;
        EXPECT_TRUE(result.text.isEmpty()) << c.what;
        EXPECT_GT(profile.logText().size(), before) << c.what << ": nothing logged";
    }
    // The failure entries carry this prefix, spelled as the log writes it.
    EXPECT_TRUE(profile.logText().contains("TextManupulation.")) << profile.logText().toStdString();
}

// A line of any length is a line: positions, tabs and blanks are not counted in 16 bits.
TEST_F(MainProcessLoopTest, LongLinesAreLinesLikeAnyOther) {
    // 40,000 characters puts every position past 32767, where a 16-bit column would wrap.
    const QString a40k(40000, 'a');
    // 35,000 repeats of "a  " make 105,000 characters; collapsing each double blank to one gives
    // 70,000, both beyond 64,000.
    const QString blanks70k = QString("a  ").repeated(35000);
    expectCases({
        {"9 beyond column 32767", 9, a40k + "b", {.t = "X", .w = "b"}, {}, a40k + "Xb"},
        {"10 beyond column 32767", 10, a40k + "b", {.t = "X", .w = "b"}, {}, a40k + "bX"},
        {"13 beyond column 32767",
         13,
         a40k,
         {.t = "X", .n = "35000"},
         {},
         a40k.first(34999) + "X" + a40k.sliced(34999)},
        {"15 beyond column 32767", 15, a40k, {.t = "X", .n = "40000"}, {}, a40k.first(39999) + "X"},
        {"41 beyond 64,000 characters",
         41,
         QString("a\t").repeated(20000),
         {.n = "8"},
         {},
         (QString("a") + QString(7, ' ')).repeated(20000)},
        {"42 beyond 64,000 characters", 42, blanks70k, {}, {}, QString("a ").repeated(35000)},
        {"52 aligning beyond column 32767",
         52,
         a40k + "=\r\nb=",
         {.t = "="},
         {},
         a40k + "=\r\nb" + QString(39999, ' ') + "="},
    });
}

// A column counts characters: a character beyond 16 bits is one column, and no command cuts it in two.
TEST_F(MainProcessLoopTest, ColumnsCountCharacters) {
    // One character outside the 16-bit range, stored as two UTF-16 units in a QString but counted
    // as one column by every case below.
    const QString e = QStringLiteral(u"\U0001F600");
    expectCases({
        {"13 after a wide character", 13, e + "x" + e, {.t = "-", .n = "2"}, {}, e + "-x" + e},
        {"13 before a wide character", 13, "x" + e + e, {.t = "-", .n = "2"}, {}, "x-" + e + e},
        {"15 over wide characters", 15, e + e + e, {.t = "ab", .n = "2"}, {}, e + "ab"},
        {"15 with wide characters",
         15,
         "abc",
         {.t = "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80", .n = "2"},
         {},
         "a" + e + e},
        {"16 from the list", 16, "ab", {.n = "2"}, e, "a" + e},
        {"41: a wide character is one column before the tab stop", 41, e + "\tx", {.n = "4"}, {}, e + "   x"},
        {"52 pads to the same column in characters",
         52,
         e + "=1\r\nbbb=2",
         {.t = "="},
         {},
         e + "  =1\r\nbbb=2"},
    });
    // A value from CheckMainProcessLoop means the input is refused; here column 2 lies past a line
    // holding a single wide character.
    EXPECT_TRUE(CheckMainProcessLoop(15, e, Answer{.t = "x", .n = "2"}.records()).has_value())
        << "one wide character is one column: the second does not exist";
}

// Inserting a whole text after every line grows with the product of the two: the size is known before a
// character is written, and a result beyond the work buffer is refused with nothing taken for it.
TEST_F(MainProcessLoopTest, InsertedTextsThatWouldNotFitAreRefusedBeforeTheyAreBuilt) {
    // 10,000 numbered lines, each ending in CR LF, form the text that every case below would
    // multiply.
    QString lines;
    for (int i = 0; i < 10000; ++i)
        lines += QStringLiteral("line %1\r\n").arg(i);
    // 1,000 lines of 49 x's plus CR LF, 51 characters each, so 51,000 characters; inserted after
    // each of 10,000 lines this would exceed 510 million characters.
    const QString fifty = QString(49, 'x').append("\r\n").repeated(1000);
    const struct {
        const char* what;
        qint32 op;
        Answer answer;
        std::optional<QString> second;
    } cases[] = {
        {"43, a 50 kB text after each of 10,000 lines", 43, {.n = "1"}, fifty},
        {"43 without a second text: the text after each of its own lines", 43, {.n = "1"}, std::nullopt},
        {"6, a long line after each line", 6, {.t = "", .n = "1"}, {}},
        {"37, Repeat: one long item after every line", 37, {.repeat = true}, QString(50000, 'y')},
        {"7, Repeat: one long item after every line", 7, {.n = "1", .repeat = true}, QString(50000, 'y')},
    };
    for (const auto& c : cases) {
        InputFormRecords answer = c.answer.records();
        // Case 6 inserts the first field, so it is replaced by 50,000 characters; after 10,000
        // lines that is 500 million.
        if (c.op == 6)
            answer.InputForm.sField1 = QString(50000, 'z');
        const CommandResult result = MainProcessLoop(c.op, lines, answer, c.second, buffers);
        EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
        EXPECT_TRUE(result.notice.contains("more than the 2000000 characters"))
            << c.what << ": " << result.notice.toStdString();
        // Zero storage shows the refusal came from the size computed beforehand, with nothing
        // reserved for the result.
        EXPECT_EQ(buffers.text.storage(), 0) << c.what;
    }
    // Tabs expanded to 32767 columns on 1,000 lines would need about 32.8 million blanks, far past
    // the limit.
    const CommandResult tabs =
        MainProcessLoop(41, QString("\t\r\n").repeated(1000), Answer{.n = "32767"}.records(), {}, buffers);
    EXPECT_EQ(tabs.kind, CommandResult::Kind::NoResult) << "41, the widest tabs on a thousand lines";
    EXPECT_EQ(buffers.text.storage(), 0);
    // Exactly at the buffer's capacity the result fits.
    WorkBuffers exact(L({"a", "b"}).size() + 2 * (2 + 3));
    const CommandResult fits =
        MainProcessLoop(43, L({"a", "b"}), Answer{.n = "1"}.records(), QString("xyz"), exact);
    ASSERT_EQ(fits.kind, CommandResult::Kind::Done) << fits.notice.toStdString();
    EXPECT_EQ(fits.text, L({"a", "xyz", "b", "xyz"}));
    // One character less than the result needs is enough for a refusal, so the size check has no
    // slack in either direction.
    WorkBuffers oneShort(L({"a", "b"}).size() + 2 * (2 + 3) - 1);
    EXPECT_EQ(MainProcessLoop(43, L({"a", "b"}), Answer{.n = "1"}.records(), QString("xyz"), oneShort).kind,
              CommandResult::Kind::NoResult);
}

// CheckMainProcessLoop judges the count and the main text alone, before any second list is asked
// for; e.g. 16 with N 2 is refused when a line "a" is shorter than column 2.
TEST_F(MainProcessLoopTest, TheCountIsCheckedBeforeASecondListIsRead) {
    const struct {
        qint32 op;
        Answer answer;
        QString text;
        bool refused;
    } cases[] = {
        {7, {.n = "0"}, L({"a"}), true},        {43, {.n = ""}, L({"a"}), true},
        {7, {.n = "1"}, L({"a"}), false},       {14, {.n = "0"}, L({"a"}), true},
        {14, {.n = "0"}, L({"", ""}), false},   {16, {.n = "0"}, L({""}), true},
        {11, {.w = ""}, L({"a"}), true},        {37, {}, L({"a"}), false},
        {16, {.n = "2"}, L({"ab", "a"}), true}, {16, {.n = "2"}, L({"ab", "abc"}), false},
    };
    // `refused` is true exactly when the check is expected to return a value.
    for (const auto& c : cases)
        EXPECT_EQ(CheckMainProcessLoop(c.op, c.text, c.answer.records()).has_value(), c.refused) << c.op;
}

// Runs without the fixture, since PrepareMainProcessLoop only fills InputFormRecords and needs no
// buffers or profile.
TEST(MainProcessLoopDialog, EachOperationAsksForWhatItUses) {
    const struct {
        qint32 op;
        bool field1, field2, field3, matchCase, repeat;
        const char* label2;
        bool secondRequest;
    } cases[] = {
        {5, false, true, false, false, false, "Skip Line:", false},
        {7, false, true, false, false, true, "Skip Line:", true},
        {9, true, false, true, true, false, "", false},
        {11, false, false, true, true, true, "", true},
        {15, true, true, false, false, false, "Column:", false},
        {41, false, true, false, false, false, "Tab Indent:", false},
        {43, false, true, false, false, false, "Skip Line:", true},
    };
    for (const auto& c : cases) {
        InputFormRecords r;
        // A true result means the operation shows the dialog; the flags then say which fields,
        // labels and options appear.
        ASSERT_TRUE(PrepareMainProcessLoop(c.op, r)) << c.op;
        const InputFormSettings& f = r.InputForm;
        EXPECT_EQ(f.bShowField1, c.field1) << c.op;
        EXPECT_EQ(f.bShowField2, c.field2) << c.op;
        EXPECT_EQ(f.bShowField3, c.field3) << c.op;
        EXPECT_EQ(f.bShowMatchCase, c.matchCase) << c.op;
        EXPECT_EQ(f.bShowRepeat, c.repeat) << c.op;
        EXPECT_EQ(f.sLabel2, QString::fromLatin1(c.label2)) << c.op;
        // The prompt ends with the OK hint exactly for operations that go on to read a second
        // text, here 7, 11 and 43.
        EXPECT_EQ(f.sPrompt.endsWith("click on OK to continue"), c.secondRequest) << c.op;
        EXPECT_TRUE(f.bShowTabs && f.bTabSettings) << c.op;
    }
    // These operations are expected to need no dialog, so PrepareMainProcessLoop returns false for
    // each of them.
    for (qint32 op : {0, 1, 2, 40, 42, 4, 18, 50}) {
        InputFormRecords r;
        EXPECT_FALSE(PrepareMainProcessLoop(op, r)) << op;
    }
}

TEST(MainProcessLoopCount, RoundsHalvesToEvenAndNeverGoesNegative) {
    const struct {
        const char* field;
        qint32 n;
    } cases[] = {{"2", 2}, {" 7 ", 7}, {"2.5", 2}, {"3.5", 4},
                 {"", 0},  {"x", 0},   {"-3", 0},  {"1e12", 2147483647}};
    // ReadCount trims blanks, rounds halves to even (2.5 gives 2, 3.5 gives 4), turns empty,
    // non-numeric or negative input into 0 and caps large values at 2147483647.
    for (const auto& c : cases)
        EXPECT_EQ(ReadCount(QString::fromLatin1(c.field)), c.n) << c.field;
}

} // namespace
