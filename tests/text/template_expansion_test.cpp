/*
 * Checks ExpandTemplate against fixed cases, against buffer limits and against a reference model
 * run on random input. Each expansion writes one copy of the template per non-empty clipboard row.
 * The output and replace TextBuffers passed in cap the whole result and each single replace, and
 * either limit being exceeded throws Failure. A TempProfile captures the log so a test can see
 * which routine reported the failure.
 */
#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "text/TemplateExpansion.h"

#include <QRandomGenerator>
#include <QStringList>

using namespace mivora;

namespace {

// Builds a QString from Latin-1 bytes, so the case tables can stay plain char literals.
QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(ExpandTemplate, OneCopyPerNonEmptyRow) {
    const struct {
        const char* name;
        const char* templ;
        const char* clipboard;
        const char* expected;
    } cases[] = {
        {"two rows, row numbers from 0", "## %1=%2", "a,b\r\nc,d", "0 a=b\r\n1 c=d\r\n"},
        {"empty rows give no copy and no number", "##:%1", "aa\r\n\r\nbb\r\n", "0:aa\r\n1:bb\r\n"},
        {"a one-character first row is the delimiter, not data", "%1", "a\r\nbac", "b\r\n"},
        {"a tab anywhere delimits every row", "%1|%2", "a,b\tc\r\nd\te", "a,b|c\r\nd|e\r\n"},
        {"a one-character first line sets the delimiter", "%2-%1", " ; \r\na;b\r\nc;d", "b-a\r\nd-c\r\n"},
        {"the delimiter line wins over the tab", "%1", ";\r\na\tb;c", "a\tb\r\n"},
        {"a delimiter line alone gives nothing", "%1", "|", ""},
        {"the empty clipboard gives nothing", "%1", "", ""},
        {"a missing placeholder trims the copy", "  <%1,%2>  ", "a,b,c", "<a,b>\r\n"},
        {"all placeholders present keep the blanks", "  <%1>  ", "ab", "  <ab>  \r\n"},
        {"field 10 before field 1", "%10/%1", "1,2,3,4,5,6,7,8,9,ten", "ten/1\r\n"},
        {"a field holding %1 put in for %2 is replaced again", "[%2]", "one,x%1y", "[xoney]\r\n"},
        {"placeholders beyond the fields stay", "%1 %3", "a,b", "a %3\r\n"},
        {"a bare LF does not end a row", "<%1>", "a\nb,c", "<a\nb>\r\n"},
        {"## inside a field is not numbered", "%1 ##", "x##", "x## 0\r\n"},
        {"a trailing delimiter adds no field", "%1%2", "a,", "a%2\r\n"},
    };
    // Both buffers are reused for every case, so anything a call left behind would show up in the
    // next case's result.
    TextBuffer output(1000);
    TextBuffer replace(1000);
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTemplate(S(c.templ), S(c.clipboard), output, replace), S(c.expected)) << c.name;
}

TEST(ExpandTemplate, AResultBeyondTheWorkBufferFails) {
    TextBuffer replace(1000);
    TextBuffer exact(8); // "a-1\r\nb-2\r\n" without the last two characters would fit, the whole does not
    EXPECT_THROW(ExpandTemplate(S("%1-%2"), S("a,1\r\nb,2"), exact, replace), Failure);
    // Ten characters is exactly the length of the result, so a capacity equal to the length is
    // enough.
    TextBuffer enough(10);
    EXPECT_EQ(ExpandTemplate(S("%1-%2"), S("a,1\r\nb,2"), enough, replace), S("a-1\r\nb-2\r\n"));

    // Without a MEMORYALLOCATION setting every template fails, even one with a single short row.
    WorkBuffers none(WorkBuffers::textCapacityFor(0));
    EXPECT_THROW(ExpandTemplate(S("%1"), S("ab"), none), Failure);
    // 20000000 option bytes give a text capacity of 10000000 characters, as the WorkBuffers test
    // in the helpers file shows for smaller numbers.
    WorkBuffers installed(WorkBuffers::textCapacityFor(20000000));
    EXPECT_EQ(ExpandTemplate(S("%1"), S("ab"), installed), S("ab\r\n"));
}

// One row whose replace does not fit would leave a wrong copy among right ones: the whole template fails.
TEST(ExpandTemplate, AReplaceBeyondItsBufferFailsTheWholeResult) {
    test::TempProfile profile;
    TextBuffer output(1000);
    // "<abc>" is exactly five characters and fits, while "<abcd>" from the second row is six and
    // does not.
    TextBuffer replace(5);
    EXPECT_EQ(ExpandTemplate(S("<%1>"), S("abc"), output, replace), S("<abc>\r\n"));
    EXPECT_THROW(ExpandTemplate(S("<%1>"), S("abc\r\nabcd"), output, replace), Failure);
    EXPECT_TRUE(profile.logText().contains(S("Library.ReplaceWildCard")));
    EXPECT_EQ(output.storage(), 0) << "the part written before the failure is still held";
}

// The expansion as the replaces in turn define it, one whole copy of the template per row: "##", then every
// field from the highest down, a missing placeholder trimming the copy. Templates and rows are made of the
// pieces where the two could disagree: placeholders that are prefixes of others, '%' and digits in the values
// and beside the placeholders, missing and surplus fields, delimiter lines.
TEST(ExpandTemplate, EveryCopyIsWhatTheReplacesInTurnMakeOfTheTemplate) {
    // Strips only blanks, not tabs, to mirror what the expansion trims when a placeholder is
    // missing.
    auto trimmed = [](QString text) {
        while (text.startsWith(u' '))
            text.remove(0, 1);
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    // Drops a single trailing empty part, so "a," yields one field and the empty text still yields
    // one empty row.
    auto cutAt = [](const QString& text, const QString& delimiter) {
        QStringList parts = text.split(delimiter);
        if (parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        return parts;
    };
    // The expansion's text, or none when a copy between two replaces is longer than `replaceRoom`.
    auto expected = [&](const QString& templ, const QString& clipboard,
                        qsizetype replaceRoom) -> std::optional<QString> {
        // Comma is the default, and a tab anywhere in the clipboard switches every row to tab.
        QString delimiter = clipboard.contains(u'\t') ? S("\t") : S(",");
        const QStringList rows = cutAt(clipboard, S("\r\n"));
        qsizetype first = 0;
        // A first row that trims to one character, such as " ; ", becomes the delimiter and is not
        // expanded as data.
        if (trimmed(rows.first()).size() == 1) {
            delimiter = trimmed(rows.first());
            first = 1;
        }
        QString result;
        // Starts at -1 and is pre-incremented, so the first non-empty row gets 0, and skipped
        // empty rows use no number.
        int number = -1;
        for (qsizetype r = first; r < rows.size(); ++r) {
            if (rows[r].isEmpty())
                continue;
            const QStringList fields = cutAt(rows[r], delimiter);
            QString copy = templ;
            // "##" is replaced before any field, so "##" that arrives inside a field value is left
            // unnumbered.
            copy.replace(S("##"), QString::number(++number));
            // Going from the highest field down replaces "%10" before "%1" can consume its prefix.
            for (qsizetype k = fields.size(); k >= 1; --k) {
                const QString placeholder = u'%' + QString::number(k);
                if (!copy.contains(placeholder)) {
                    copy = trimmed(copy);
                    continue;
                }
                copy.replace(placeholder, fields[k - 1]);
                // The copy after each replace must fit the replace buffer, and running out of room
                // predicts that the real call throws.
                if (copy.size() > replaceRoom)
                    return std::nullopt;
            }
            result += copy + S("\r\n");
        }
        return result;
    };
    const QStringList templatePieces = {S("%1"), S("%2"), S("%3"), S("%10"), S("%"),  S("##"),
                                        S("#"),  S(" "),  S("a"),  S("1"),   S("%%"), S("\t")};
    // The comma is listed three times so that random rows more often split into several fields.
    const QStringList rowPieces = {S("x"), S("1"), S("0"), S("%"), S("%1"),     S(","),
                                   S(","), S(","), S(" "), S("#"), S("\u00e9"), S("\U0001F600")};
    // A fixed seed makes every run produce the same 3000 rounds.
    QRandomGenerator random(29);
    auto pick = [&](const QStringList& pieces, int most) {
        QString text;
        for (int i = random.bounded(most + 1); i > 0; --i)
            text += pieces[random.bounded(int(pieces.size()))];
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        // Every third round uses a realistic statement template with rows of the matching shape.
        const QString templ = round % 3 == 0 ? S("insert (##, '%1', '%2', %3);") : pick(templatePieces, 8);
        // One clipboard in eight starts with a delimiter line.
        QString clipboard = random.bounded(8) == 0 ? S(" ; \r\n") : QString();
        for (int rows = random.bounded(6); rows >= 0; --rows) {
            clipboard += round % 3 == 0 ? S("name%1,city,%2").arg(rows).arg(round) : pick(rowPieces, 10);
            // One row in ten ends in a bare LF, which does not end a row and so merges it with the
            // next.
            clipboard += random.bounded(10) == 0 ? S("\n") : S("\r\n");
        }
        // A quarter of the rounds use a replace room of 30, small enough that long copies overflow
        // it.
        const qsizetype replaceRoom = random.bounded(4) == 0 ? 30 : 100000;
        // The output buffer is large, so only the replace limit can make a round fail.
        TextBuffer output(1000000);
        TextBuffer replace(replaceRoom);
        const std::optional<QString> want = expected(templ, clipboard, replaceRoom);
        const std::string what = (templ + S(" on ") + clipboard).toStdString();
        if (!want) {
            EXPECT_THROW(ExpandTemplate(templ, clipboard, output, replace), Failure) << what;
            continue;
        }
        EXPECT_EQ(ExpandTemplate(templ, clipboard, output, replace), *want) << what;
    }
}

} // namespace
