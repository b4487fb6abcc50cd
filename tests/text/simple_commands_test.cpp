#include "TestSupport.h"
#include "text/SimpleCommands.h"

using namespace mivora;

namespace {

QString S(const char* s) { return QString::fromLatin1(s); }

TEST(SimpleCommands, EachKeyOnTheWorkingText) {
    BuildBufferSpace(2000);
    const struct {
        qint32 key;
        const char* text;
        const char* expected;
    } cases[] = {
        {640, "a\r\nb\rc\n", "a\nb c\n"},
        {640, "  a\r\n ", "  a\n "},  // found: not trimmed
        {640, "  a\rb ", "a b"},       // no CR LF: trimmed first
        {641, "a\r\nb", "a\r\r\nb"},
        {641, "  a\nb\n  ", "a\r\nb\r\n"},
        {641, "  a\rb  ", "a\rb"},
        {641, "", ""},
        {648, "", "Total Lines: 0"},
        {648, "x", "Total Lines: 1"},
        {648, "a\r\nb\r\n", "Total Lines: 2"},
        {648, "a\nb", "Total Lines: 1"},
        {649, "ab\r\nc", "Estimated characters, counting 2 extra characters per line: 5"},
        {649, "", "Estimated characters, counting 2 extra characters per line: 0"},
        {696, "abc Def\r\n", "ABC DEF\r\n"},
        {697, "ABC Def", "abc def"},
        {696, "@[`{az AZ", "@[`{AZ AZ"}, // the neighbours of the letters stay
        {697, "@[`{AZ az", "@[`{az az"},
        {698, "hELLO wORLD", "Hello World"},
        {698, "a\tb\nc\rd\x0b" "e\x0c" "f", "A\tB\nC\rD\x0b" "E\x0c" "F"},
        {698, "x,y.z-w (q) 'r", "X,y.z-w (q) 'r"}, // punctuation does not separate words
        {698, "  two  blanks", "  Two  Blanks"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> result = RunSimpleCommand(c.key, S(c.text));
        ASSERT_TRUE(result.has_value()) << c.key << " " << c.text;
        EXPECT_EQ(*result, S(c.expected)) << c.key << " " << c.text;
    }
}

TEST(SimpleCommands, ProperCaseSeparatesWordsAtNul) {
    QString text = S("ab");
    text += QChar(0);
    text += S("cd");
    QString expected = S("Ab");
    expected += QChar(0);
    expected += S("Cd");
    EXPECT_EQ(ToProperCase(text), expected);
}

TEST(SimpleCommands, CaseChangesUseTheFullCaseMapping) {
    EXPECT_EQ(ToUpperCase(QStringLiteral(u"straße é")), QStringLiteral(u"STRASSE É"));
    EXPECT_EQ(ToProperCase(QStringLiteral(u"ÉCOLE ÜBER")), QStringLiteral(u"École Über"));
}

TEST(SimpleCommands, AResultTooLargeForItsBufferLeavesTheTextToTheCaller) {
    test::TempProfile profile;
    TextBuffer fits(6);
    EXPECT_EQ(ChangeUnixLineFeed(S("a\nb\n"), fits), S("a\r\nb\r\n"));
    TextBuffer small(5);
    EXPECT_FALSE(ChangeUnixLineFeed(S("a\nb\n"), small).has_value());
    EXPECT_TRUE(profile.logText().contains(S("TextManupulation.ChangeUnixLineFeed")));

    // 640 assembles in the replace buffer of 500,000 characters.
    BuildBufferSpace(0);
    const QString big = QString(499999, QLatin1Char('x')) + S("\r\n");
    EXPECT_EQ(LineFeedsOnly(big).value_or(QString()).size(), 500000);
    EXPECT_FALSE(LineFeedsOnly(big + S("xx")).has_value());
    EXPECT_TRUE(profile.logText().contains(S("Library.ReplaceWildCard")));
}

TEST(SimpleCommands, OtherKeysAreNotSimpleCommands) {
    EXPECT_FALSE(RunSimpleCommand(582, S("x")).has_value());
}

} // namespace
