/*
 * Tests the column commands ExtractColumn, mnuUsingColumnHeader and mnuConvertSingleRowtoColumns.
 * Each takes text, and the first two also take an InputFormRecords answer as the input form would
 * fill it. Each writes its result through a TextBuffer and returns a CommandResult that is Done,
 * NoResult or Failed. Lines end only at CR LF. Failed results leave an entry in the temporary
 * profile's log and NoResult results do not. Small TextBuffers check that a result longer than the
 * buffer is refused.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/columns/ColumnCuts.h"

using namespace mivora;
using mivora::test::L;

namespace {

// op is the operation number tried. find, before and after are the form's fields 1, 2 and 4, and
// matchCase is its Match Case box.
struct Cut {
    const char* what;
    qint32 op;
    QString text;
    const char* find;
    const char* before;
    const char* after;
    bool matchCase;
    QString expected;
};

// bOK is set as if OK had been pressed. Field 2 serves as a column number or as the Before bound,
// and field 4 as the After bound.
InputFormRecords answer(const char* find, const char* field2, const char* after = "",
                        bool matchCase = false) {
    InputFormRecords r;
    r.InputForm.bOK = true;
    r.InputForm.sField1 = QString::fromUtf8(find);
    r.InputForm.sField2 = QString::fromUtf8(field2);
    r.InputForm.sField4 = QString::fromUtf8(after);
    r.InputForm.bMatchCase = matchCase;
    return r;
}

class ColumnCutsTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    test::TempProfile profile;
};

// Bounds worked through on "x Name: John", where "Name: " starts at column 3. Before 2 rejects the
// match (3 > 2), After 2 alone accepts "Name: John" found at column 1 only if 1 ≥ 2 holds, which
// it does not, and 3 with 3 keeps "John". A position of 2.5 rounds to 2, giving "bcdef".
TEST_F(ColumnCutsTest, EachLineIsCutByTheOperationsRule) {
    const Cut cases[] = {
        {"26 keeps what follows", 26, L({"Name: John", "Age: 4"}), "Name: ", "", "", false,
         L({"John", "Age: 4"})},
        {"26 found before After is left", 26, L({"Name: John"}), "Name: ", "", "2", false, L({"Name: John"})},
        {"26 found after Before is left", 26, L({"x Name: John"}), "Name: ", "2", "", false,
         L({"x Name: John"})},
        {"26 within both bounds", 26, L({"x Name: John"}), "Name: ", "3", "3", false, L({"John"})},
        {"26 a bound of 0 is no bound", 26, L({"x Name: John"}), "Name: ", "0", "-4", false, L({"John"})},
        {"26 without case", 26, L({"NAME: John"}), "name: ", "", "", false, L({"John"})},
        {"26 with Match Case", 26, L({"NAME: John"}), "name: ", "", "", true, L({"NAME: John"})},
        {"27 keeps what precedes", 27, L({"key=value", "none"}), "=", "", "", false, L({"key", "none"})},
        {"27 first occurrence", 27, L({"a=b=c"}), "=", "", "", false, L({"a"})},
        {"28 from column 4", 28, L({"abcdef", "ab", "abcd"}), "", "4", "", false, L({"def", "", "d"})},
        {"29 up to before column 4", 29, L({"abcdef", "ab"}), "", "4", "", false, L({"abc", "ab"})},
        {"28 rounds halves to even", 28, L({"abcdef"}), "", "2.5", "", false, L({"bcdef"})},
        {"51 swaps the two sides", 51, L({"Smith, John", "Nobody"}), ", ", "", "", false,
         L({"John, Smith", "Nobody"})},
        {"51 uses the first delimiter", 51, L({"a=b=c"}), "=", "", "", false, L({"b=c=a"})},
        {"51 compares exactly", 51, L({"aXb"}), "x", "", "", false, L({"aXb"})},
        {"a text ending in a line break loses it", 28, QString("abc\r\nxyz\r\n"), "", "2", "", false,
         L({"bc", "yz"})},
        {"only CR LF ends a line", 28, QString("ab\ncd\r\r\nef\r\n\r\n\ngh"), "", "2", "", false,
         L({"b\ncd\r", "f", "", "gh"})},
        {"a line feed first is no line end", 29, QString("\nabc\r\nde"), "", "3", "", false,
         L({"\na", "de"})},
    };
    // In the "only CR LF" case the lines are "ab\ncd\r", "ef", "" and "\ngh". Cutting from column
    // 2 gives "b\ncd\r", "f", "" and "gh".
    for (const Cut& c : cases) {
        const CommandResult result =
            ExtractColumn(c.op, c.text, answer(c.find, c.before, c.after, c.matchCase), buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// Bounds that are not numbers give NoResult without a log entry. A column position for 28 that is
// not a number is the one case that fails and is logged.
TEST_F(ColumnCutsTest, UnusableEntriesEndWithoutAResultAndAColumnThatIsNoNumberIsLogged) {
    const struct {
        const char* what;
        qint32 op;
        InputFormRecords answer;
        CommandResult::Kind kind;
    } cases[] = {
        {"28 at column 0", 28, answer("", "0"), CommandResult::Kind::NoResult},
        {"29 at a negative column", 29, answer("", "-3"), CommandResult::Kind::NoResult},
        {"26 without a text", 26, answer("", ""), CommandResult::Kind::NoResult},
        {"51 without a delimiter", 51, answer("", ""), CommandResult::Kind::NoResult},
        {"27 with Before no number", 27, answer("=", "x"), CommandResult::Kind::NoResult},
        {"26 with After no number", 26, answer("=", "", "1a"), CommandResult::Kind::NoResult},
        {"28 with a position that is no number", 28, answer("", "four"), CommandResult::Kind::Failed},
    };
    for (const auto& c : cases) {
        // Taking the log size before each case lets the check see only what this case added.
        const qsizetype logged = profile.logText().size();
        const CommandResult result = ExtractColumn(c.op, L({"a=b"}), c.answer, buffers.text);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        EXPECT_TRUE(result.text.isEmpty()) << c.what;
        EXPECT_EQ(profile.logText().size() > logged, c.kind == CommandResult::Kind::Failed) << c.what;
    }
    EXPECT_TRUE(profile.logText().contains("ExtractColumn"));
}

// In "ID  NAME  AGE", NAME covers characters 5 to 8, so every line gives its characters 5 to 8. "2
// Bo" gives "Bo" and "3" gives "".
TEST_F(ColumnCutsTest, TheHeadingInTheFirstLineGivesTheColumns) {
    const QString table = L({"ID  NAME  AGE", "1   Anna  30", "2   Bo", "3"});
    const struct {
        const char* what;
        QString text;
        InputFormRecords answer;
        QString expected;
    } cases[] = {
        {"characters 5 to 8, short lines give what they have", table, answer("NAME", ""),
         L({"NAME", "Anna", "Bo", ""})},
        {"found without case", table, answer("name", ""), L({"NAME", "Anna", "Bo", ""})},
    };
    for (const auto& c : cases) {
        const CommandResult result = mnuUsingColumnHeader(c.text, c.answer, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
    EXPECT_EQ(mnuUsingColumnHeader(table, answer("name", "", "", true), buffers.text).kind,
              CommandResult::Kind::NoResult);
    // AGE covers characters 11 to 13, so "1   Anna  30" gives "30", and the shorter lines give
    // empty strings.
    EXPECT_EQ(mnuUsingColumnHeader(table, answer("AGE", ""), buffers.text).text, L({"AGE", "30", "", ""}));
    EXPECT_EQ(mnuUsingColumnHeader(L({"1", "NAME"}), answer("NAME", ""), buffers.text).kind,
              CommandResult::Kind::NoResult)
        << "only the first line names the columns";
    // The first line is "ID\nNAME", so NAME starts at character 4, and "abcdefgh" gives characters
    // 4 to 7, "defg".
    EXPECT_EQ(mnuUsingColumnHeader(QString("ID\nNAME\r\nabcdefgh"), answer("NAME", ""), buffers.text).text,
              L({"NAME", "defg"}))
        << "a lone line feed does not end the first line";
}

// Blocks are split at empty lines, and each block becomes a column. A column is as wide as its
// longest trimmed line plus three blanks: "bb" puts c at column 6, and "long line" puts y at
// column 13.
TEST_F(ColumnCutsTest, BlocksBecomeColumnsSideBySide) {
    const struct {
        const char* what;
        QString text;
        QString expected;
    } cases[] = {
        {"two blocks", L({"a", "bb", "", "c", "d", "e"}), L({"a    c", "bb   d", "     e"})},
        {"blanks around lines and runs of empty lines", L({"  a ", "", "", " b", "   "}), L({"a   b"})},
        {"a wide first block", L({"long line", "x", "", "y"}), L({"long line   y", "x"})},
        {"no block at all", L({"", "  "}), QString()},
    };
    for (const auto& c : cases) {
        const CommandResult result = mnuConvertSingleRowtoColumns(c.text, buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

// A row holds a thousand columns and a hundred blocks: a block that would start past them, or a hundred and
// first block, ends the command with a message that names the limit; a line reaching past the last column
// is cut there, a character at a time.
TEST_F(ColumnCutsTest, BlocksStayWithinAThousandColumnsAndAHundredBlocks) {
    // Builds count blocks of one line each, width letters long, with an empty line between blocks.
    auto blocks = [](int count, int width) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QString(width, QChar(u'a' + i % 26));
        return list.join("\r\n\r\n");
    };
    // This character lies outside the Basic Multilingual Plane: it takes two UTF-16 units but
    // counts as one character in the cut.
    const QString e = QStringLiteral(u"\U0001F600");
    const struct {
        const char* what;
        QString text;
        const char* message; ///< none: a result
        QString expected;
    } cases[] = {
        {"a hundred blocks fit", blocks(100, 1), nullptr, {}},
        {"a hundred and one blocks", blocks(101, 1), "101 blocks, more than the 100", {}},
        {"a block that starts at column 1,000", blocks(2, 996), nullptr, QString(996, 'a') + "   b"},
        {"a block that would start at column 1,001",
         blocks(2, 997),
         "Block 2 would start at column 1001",
         {}},
        {"a line past column 1,000 is cut there", QString(1200, 'w'), nullptr, QString(1000, 'w')},
        {"the cut counts characters", "x" + e.repeated(1200), nullptr, "x" + e.repeated(999)},
        {"the last block is cut at the row's end", "aa\r\n\r\n" + QString(1200, 'z'), nullptr,
         "aa   " + QString(995, 'z')},
    };
    // Two blocks of width 996 put the second at column 996 + 3 + 1 = 1000, which fits. Width 997
    // would start it at 1001, which is refused.
    for (const auto& c : cases) {
        const CommandResult result = mnuConvertSingleRowtoColumns(c.text, buffers.text);
        if (c.message) {
            EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
            EXPECT_TRUE(result.notice.contains(c.message)) << c.what << ": " << result.notice.toStdString();
            continue;
        }
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        if (!c.expected.isEmpty())
            EXPECT_EQ(result.text, c.expected) << c.what;
        // A row holds at most 1,000 characters, and each takes at most two UTF-16 units.
        EXPECT_LE(result.text.size(), 2 * 1000) << c.what;
    }
}

TEST_F(ColumnCutsTest, AResultBeyondTheBufferIsRefusedBeforeItIsWritten) {
    // The result "aaaaaaaaaa   bbbbbbbbbb" has 23 characters, more than the buffer's 20.
    TextBuffer small(20);
    const CommandResult result = mnuConvertSingleRowtoColumns(L({"aaaaaaaaaa", "", "bbbbbbbbbb"}), small);
    EXPECT_EQ(result.kind, CommandResult::Kind::Failed);
    EXPECT_EQ(small.storage(), 0) << "nothing was taken for a result that cannot fit";
    EXPECT_TRUE(profile.logText().contains("mnuConvertSingleRowtoColumns"));
    // Cutting from column 1 keeps all 30 characters, which does not fit in 20.
    EXPECT_EQ(ExtractColumn(28, QString(30, 'a'), answer("", "1"), small).kind, CommandResult::Kind::Failed);
}

TEST_F(ColumnCutsTest, ACutExactlyAsLongAsTheBufferFits) {
    const QString text = L({"abcdefgh", "ab", "abcdefghijklmnopqrstuvwxyz"});
    const struct {
        const char* what;
        qint32 op;
        InputFormRecords answer;
    } cases[] = {
        {"from a column", 28, answer("", "3")},
        {"before a column", 29, answer("", "5")},
        {"after a text", 26, answer("c", "")},
        {"swap around", 51, answer("c", "")},
    };
    for (const auto& c : cases) {
        const QString cut = ExtractColumn(c.op, text, c.answer, buffers.text).text;
        // A buffer exactly as long as the cut must hold it unchanged, and one unit less must fail.
        TextBuffer exact(cut.size());
        EXPECT_EQ(ExtractColumn(c.op, text, c.answer, exact).text, cut) << c.what;
        TextBuffer shorter(cut.size() - 1);
        EXPECT_EQ(ExtractColumn(c.op, text, c.answer, shorter).kind, CommandResult::Kind::Failed) << c.what;
    }
}

} // namespace
