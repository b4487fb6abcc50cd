/*
 * Tests the commands that repeat a text once per number of a range, and the ones that number or
 * renumber lines, plus file-line command 4, all run through mnuEnumerate or MainProcessLoop.
 * range() and numbering() build the MainList settings a form would give: pattern, start, end,
 * step, output width with zero padding, input width and Repeat. The cases check the generated text
 * and refusals from CheckEnumerate. They also check a size limit tested before any storage is
 * taken, counting at the ends of the 32-bit range, and what gets logged.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/columns/Enumeration.h"
#include "text/commands/MainProcessLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <limits>

using namespace mivora;
using mivora::test::L;

namespace {

// A width above zero turns zero padding on. A width of zero leaves numbers at their natural width.
InputFormRecords range(const char* pattern, qint32 start, qint32 end, qint32 step, qint16 width = 0) {
    InputFormRecords r;
    r.MainList.sPattern = QString::fromUtf8(pattern);
    r.MainList.lStart = start;
    r.MainList.lEnd = end;
    r.MainList.lStep = step;
    r.MainList.bOutZeros = width > 0;
    r.MainList.iOutWidth = width;
    return r;
}

class EnumerationTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    test::TempProfile profile;
};

TEST_F(EnumerationTest, TheTextIsRepeatedOncePerNumber) {
    // Each number gives one copy of the text ending in CR LF. Start 1, end 6 and step 4 give 1 and
    // 5, since 9 is past the end. Start max − 1 with step 5 gives only max − 1, without wrapping
    // around to negative numbers.
    const struct {
        const char* what;
        QString text;
        InputFormRecords answer;
        QString expected;
    } cases[] = {
        {"every occurrence", "Field## = ##", range("##", 1, 3, 1),
         "Field1 = 1\r\nField2 = 2\r\nField3 = 3\r\n"},
        {"padded to width 3", "v#", range("#", 8, 10, 1, 3), "v008\r\nv009\r\nv010\r\n"},
        {"an empty range", "#", range("#", 5, 1, 1), ""},
        {"a negative step counts down", "#", range("#", 5, 1, -2), "5\r\n3\r\n1\r\n"},
        {"a step past the end stops before it", "#", range("#", 1, 6, 4), "1\r\n5\r\n"},
        {"negative numbers padded", "#", range("#", -1, 1, 1, 2), "-1\r\n00\r\n01\r\n"},
        // Found ignoring case, replaced only as written.
        {"the pattern is replaced only as written", " X x ", range("x", 1, 2, 1), " X 1 \r\n X 2 \r\n"},
        {"found only in another case: the text trimmed", " X ", range("x", 1, 2, 1), "X\r\nX\r\n"},
        {"lines stay lines", L({"a#", "b#"}), range("#", 1, 2, 1), "a1\r\nb1\r\na2\r\nb2\r\n"},
        {"the ends of the 32-bit range", "#",
         range("#", std::numeric_limits<qint32>::max() - 1, std::numeric_limits<qint32>::max(), 5),
         "2147483646\r\n"},
    };
    for (const auto& c : cases) {
        const CommandResult result = mnuEnumerate(c.text, c.answer, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

TEST_F(EnumerationTest, AStepOfZeroIsRefusedAndAMissingPatternSaysSo) {
    // CheckEnumerate returns a message when it refuses. It refuses a zero step, which would never
    // reach the end, and an empty pattern. It accepts a negative step counting from 5 down to 1.
    EXPECT_TRUE(CheckEnumerate(range("#", 1, 5, 0)).has_value());
    EXPECT_TRUE(CheckEnumerate(range("", 1, 5, 1)).has_value());
    EXPECT_FALSE(CheckEnumerate(range("#", 5, 1, -1)).has_value());
    EXPECT_EQ(mnuEnumerate("#", range("#", 1, 5, 0), buffers.text).kind, CommandResult::Kind::Failed)
        << "never hangs";
    EXPECT_TRUE(profile.logText().contains("mnuEnumerate"));

    // A pattern missing from the text is not a failure. It gives NoResult with a notice.
    const CommandResult missing = mnuEnumerate("abc", range("##", 1, 5, 1), buffers.text);
    EXPECT_EQ(missing.kind, CommandResult::Kind::NoResult);
    EXPECT_EQ(missing.notice, "Pattern Not Found");
}

TEST_F(EnumerationTest, AResultTooLargeToHoldFailsBeforeAnythingIsTaken) {
    TextBuffer buffer(100);
    // 101 characters plus a number and CR LF, for each of 2^32 numbers, is far beyond the buffer.
    // The command must refuse while the buffer still has no storage.
    const CommandResult result = mnuEnumerate(
        QString(100, 'x') + "#",
        range("#", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 1), buffer);
    EXPECT_EQ(result.kind, CommandResult::Kind::Failed);
    EXPECT_EQ(buffer.storage(), 0);
    EXPECT_TRUE(profile.logText().contains("Out of memory"));
    // max − min + 1 = 2147483647 + 2147483648 + 1 = 4294967296, which does not fit in a qint32.
    EXPECT_EQ(EnumerationCount(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 1),
              qint64(1) << 32)
        << "the count of the whole 32-bit range needs 64 bits";

    // One that fits the program but not the buffer's setting enlarges the buffer.
    const CommandResult fits = mnuEnumerate("#", range("#", 1, 100, 1), buffer);
    ASSERT_EQ(fits.kind, CommandResult::Kind::Done);
    EXPECT_TRUE(fits.text.endsWith("99\r\n100\r\n"));
}

// An input width above zero turns on reading zero-padded numbers of that width. repeat sets
// Repeat.
InputFormRecords numbering(const char* pattern, qint32 start, qint32 end, qint32 step, qint16 outWidth = 0,
                           qint16 inWidth = 0, bool repeat = false) {
    InputFormRecords r = range(pattern, start, end, step, outWidth);
    r.MainList.bInZeros = inWidth > 0;
    r.MainList.iInWidth = inWidth;
    r.MainList.bListRepeat = repeat;
    return r;
}

TEST_F(EnumerationTest, NumberingAndRenumberingLineByLine) {
    const qint32 big = std::numeric_limits<qint32>::max() - 1;
    // 39 numbers only the lines holding the pattern. Without Repeat it keeps counting past the
    // end, beyond 32 bits: big, big + 1, big + 2. For 17, the pattern gives the first number in
    // the text. A line holding the current number gets the current new number, and a line holding
    // the next number moves both on, so 07, 08, 08, 09 become 001, 002, 002, 003.
    const struct {
        const char* what;
        qint32 op;
        InputFormRecords answer;
        QString text;
        QString expected;
    } cases[] = {
        {"39 moves only on lines with the pattern", 39, numbering("#", 1, 10, 1), L({"a#", "b", "c#"}),
         L({"a1", "b", "c2"})},
        {"39 padded", 39, numbering("#", 9, 99, 1, 3), L({"#", "#"}), L({"009", "010"})},
        {"39 with Repeat", 39, numbering("#", 1, 2, 1, 0, 0, true), L({"#", "#", "#", "#"}),
         L({"1", "2", "1", "2"})},
        {"39 past 32 bits", 39, numbering("#", big, big, 1), L({"#", "#", "#"}),
         L({"2147483646", "2147483647", "2147483648"})},
        {"17 by tens, a repeated number keeps step", 17, numbering("1", 10, 100, 10),
         L({"1 a", "1 b", "2 c"}), L({"10 a", "10 b", "20 c"})},
        {"17 every occurrence of the digits", 17, numbering("1", 10, 100, 10), L({"11 x"}), L({"1010 x"})},
        {"17 a line without either number is left", 17, numbering("1", 5, 100, 5), L({"1 a", "b", "2 c"}),
         L({"5 a", "b", "10 c"})},
        {"17 from a first number, widths in and out", 17, numbering("7", 1, 100, 1, 3, 2),
         L({"07 a", "08 b", "08 c", "09 d"}), L({"001 a", "002 b", "002 c", "003 d"})},
        {"17 with Repeat", 17, numbering("1", 1, 2, 1, 0, 0, true), L({"1", "2", "3"}), L({"1", "2", "1"})},
    };
    for (const auto& c : cases) {
        const CommandResult result = MainProcessLoop(c.op, c.text, c.answer, std::nullopt, buffers);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

TEST_F(EnumerationTest, LinesThatNameNoFileLeaveOneRecordPerRun) {
    QTemporaryDir folder;
    QFile file(folder.filePath("x.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // qPrintable's pointer lives only until the end of the full expression, which covers the call
    // to L.
    const QString text = L({"/no/such/a", qPrintable(folder.path() + "/./x.txt"), "/no/such/b", "words"});
    // 4 replaces a line naming an existing file with its canonical path and leaves other lines as
    // they are. The two lines naming no file still leave a single GetShortName entry in the log.
    const CommandResult result = MainProcessLoop(4, text, {}, std::nullopt, buffers);
    ASSERT_EQ(result.kind, CommandResult::Kind::Done);
    EXPECT_EQ(result.text,
              L({"/no/such/a", qPrintable(QFileInfo(file).canonicalFilePath()), "/no/such/b", "words"}));
    EXPECT_EQ(profile.logText().count("GetShortName"), 1) << profile.logText().toStdString();
    EXPECT_TRUE(profile.logText().contains("Library.")) << profile.logText().toStdString();
}

} // namespace
