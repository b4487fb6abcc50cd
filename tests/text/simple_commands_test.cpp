#include "TestSupport.h"
#include "text/SimpleCommands.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <iterator>

using namespace mivora;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(SimpleCommands, EachKeyOnTheWorkingText) {
    WorkBuffers buffers(WorkBuffers::textCapacityFor(2000));
    const struct {
        qint32 key;
        const char* text;
        const char* expected;
    } cases[] = {
        {640, "a\r\nb\rc\n", "a\nb c\n"},
        {640, "  a\r\n ", "  a\n "}, // found: not trimmed
        {640, "  a\rb ", "a b"},     // no CR LF: trimmed first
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
        {698,
         "a\tb\nc\rd\x0b"
         "e\x0c"
         "f",
         "A\tB\nC\rD\x0b"
         "E\x0c"
         "F"},
        {698, "x,y.z-w (q) 'r", "X,y.z-w (q) 'r"}, // punctuation does not separate words
        {698, "  two  blanks", "  Two  Blanks"},
    };
    for (const auto& c : cases) {
        QString text = S(c.text);
        ASSERT_EQ(RunSimpleCommand(c.key, text, buffers), SimpleCommandOutcome::Done)
            << c.key << " " << c.text;
        EXPECT_EQ(text, S(c.expected)) << c.key << " " << c.text;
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

// The case changes map a line at a time; on any text that must be what Qt's mapping of the whole text gives,
// including mappings that change a character's length and characters beyond 16 bits.
TEST(SimpleCommands, CaseChangesGiveWhatTheMappingOfTheWholeTextGives) {
    const QString pieces[] = {"a",      "Z",      " ",      "\r\n",       "\n",      "\r",
                              "\u00df", "\u0130", "\u03a3", "\u0149",     "\u01c5",  "\U0001F600",
                              "\u1e9e", "\ufb01", "\u03c2", "\U00010428", "\u00c9x", "\t"};
    QRandomGenerator random(2913);
    for (int round = 0; round < 20; ++round) {
        QString text;
        while (text.size() < 20000)
            text += pieces[random.bounded(int(std::size(pieces)))];
        EXPECT_EQ(ToUpperCase(text), text.toUpper()) << "round " << round;
        EXPECT_EQ(ToLowerCase(text), text.toLower()) << "round " << round;
    }
}

TEST(SimpleCommands, AResultTooLargeForItsBufferLeavesTheTextToTheCaller) {
    test::TempProfile profile;
    TextBuffer fits(6);
    EXPECT_EQ(ChangeUnixLineFeed(S("a\nb\n"), fits), std::optional(S("a\r\nb\r\n")));
    TextBuffer small(5);
    EXPECT_FALSE(ChangeUnixLineFeed(S("a\nb\n"), small).has_value());
    EXPECT_TRUE(profile.logText().contains(S("TextManupulation.ChangeUnixLineFeed")));

    // 640 assembles in the replace buffer of 500,000 characters.
    WorkBuffers buffers(WorkBuffers::textCapacityFor(0));
    const QString big = QString(499999, QLatin1Char('x')) + S("\r\n");
    EXPECT_EQ(LineFeedsOnly(big, buffers.replace).value_or(QString()).size(), 500000);
    EXPECT_FALSE(LineFeedsOnly(big + S("xx"), buffers.replace).has_value());
    EXPECT_TRUE(profile.logText().contains(S("Library.ReplaceWildCard")));
}

// Line feeds for a text of any size the text buffer holds, not only for half a million characters.
TEST(SimpleCommands, LineFeedsForATextAsLargeAsTheTextBufferHolds) {
    test::TempProfile profile;
    WorkBuffers buffers(WorkBuffers::textCapacityFor(4000000));
    QString text = (QString(99999, QLatin1Char('x')) + S("\r\n")).repeated(10);
    ASSERT_EQ(RunSimpleCommand(640, text, buffers), SimpleCommandOutcome::Done);
    EXPECT_EQ(text, (QString(99999, QLatin1Char('x')) + S("\n")).repeated(10));
    EXPECT_TRUE(profile.logText().isEmpty()) << profile.logText().toStdString();
}

// A command whose result cannot be assembled is a failure of that command, not a key for some other entry to
// try: the text stays as it was, for the caller to write back.
TEST(SimpleCommands, AFailedCommandIsToldApartFromAnUnknownKeyAndKeepsTheText) {
    test::TempProfile profile;
    WorkBuffers buffers(WorkBuffers::textCapacityFor(12));
    const struct {
        qint32 key;
        QString text;
        SimpleCommandOutcome outcome;
    } cases[] = {
        {640, QString(500001, QLatin1Char('x')) + S("\r\n"), SimpleCommandOutcome::Failed},
        {641, S("a\nb\nc"), SimpleCommandOutcome::Failed},
        {641, S("ab\nc"), SimpleCommandOutcome::Done},
        {582, S("x"), SimpleCommandOutcome::NotSimple},
        {0, S("x"), SimpleCommandOutcome::NotSimple},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(RunSimpleCommand(c.key, text, buffers), c.outcome) << c.key;
        if (c.outcome != SimpleCommandOutcome::Done) {
            EXPECT_EQ(text, c.text) << c.key;
        }
    }
}

/// Resident memory of this process in bytes: now, and the peak since `resetPeak`.
struct Resident {
    qint64 now = 0;
    qint64 peak = 0;
};

Resident resident() {
    QFile status(QStringLiteral("/proc/self/status"));
    Resident r;
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            r.now = parts[1].toLongLong() * 1024;
        if (parts.size() >= 2 && parts[0] == "VmHWM:")
            r.peak = parts[1].toLongLong() * 1024;
    }
    return r;
}

bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A command on a large text needs the one copy its result is: the text it started from stays alive (the undo
// copy shares it), and anything beyond the result is what a 50 MB clipboard cannot afford.
TEST(SimpleCommands, ACommandOnALargeTextTakesOnlyItsResult) {
    if (!resetPeak())
        GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    constexpr qsizetype kLines = 400000;
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times\n");
    QString ascii;
    ascii.reserve(kLines * line.size() + 1);
    for (qsizetype i = 0; i < kLines; ++i)
        ascii += line;
    const QString accented = ascii + QStringLiteral(u"é");
    WorkBuffers buffers(WorkBuffers::textCapacityFor(100000000));

    const struct {
        qint32 key;
        const QString& text;
    } cases[] = {{696, ascii}, {696, accented}, {697, accented}, {698, ascii}, {641, ascii}};
    for (const auto& c : cases) {
        QString text = c.text; // shared, as the working text shares the undo copy
        ASSERT_TRUE(resetPeak());
        const Resident before = resident();
        ASSERT_EQ(RunSimpleCommand(c.key, text, buffers), SimpleCommandOutcome::Done);
        const qint64 grown = resident().peak - before.now;
        const qint64 result = text.size() * qint64(sizeof(QChar));
        EXPECT_LE(grown, result + result / 4 + (4 << 20))
            << c.key << ": " << grown / 1024 << " kB at the peak for a result of " << result / 1024 << " kB";
    }
}

} // namespace
