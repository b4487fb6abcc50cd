/*
 * Tests FieldDefinitions::parse, which reads "Public Structure typX … Dim name As Type … End
 * Structure" blocks into structures and their fields and lists the lines it cannot read, together
 * with splitLines. summary turns each parse into one string per structure, so that a whole result
 * is checked with one comparison. As the cases expect, the class name is the structure name
 * without "typ", and the type codes are 0 for exactly "String", 2 for exactly "Date" and 1 for any
 * other word.
 */
#include "TestSupport.h"
#include "templates/generator/FieldDefinitions.h"

#include <QStringList>

using namespace mivora::templates;

namespace {

// "PTO: ikey 1, strName 0" — a structure as its class name and each field's name and type code.
QStringList summary(const FieldDefinitions& parsed) {
    // A structure without fields gives "A: ", keeping the trailing space.
    QStringList out;
    for (const Structure& s : parsed.structures) {
        QStringList fields;
        for (const Field& f : s.fields)
            fields << f.name + QLatin1Char(' ') + QString::number(static_cast<int>(f.type));
        out << s.className + QStringLiteral(": ") + fields.join(QStringLiteral(", "));
    }
    return out;
}

TEST(FieldDefinitions, ReadsStructuresAndTheirFields) {
    // Each case is parsed on its own. The tab case gives "A: " because "Dim\tx" is one word, so
    // the line is not a field line and is dropped without a problem. The lowercase-keyword case
    // gives no structure at all.
    const struct {
        const char* name;
        const char* text;
        QStringList expected;
    } cases[] = {
        {"the worked example",
         "Public Structure typPTO\r\nDim ikey As Integer\r\nDim strName As String\r\nDim dtStart As Date\r\n"
         "End Structure\r\n",
         {"PTO: ikey 1, strName 0, dtStart 2"}},
        {"no line break after the last line",
         "Public Structure typA\nDim x As String\nEnd Structure",
         {"A: x 0"}},
        {"type words compare with their case",
         "Public Structure typA\nDim a As string\nDim b As DATE\n"
         "Dim c As Long\nDim d As String\nEnd Structure\n",
         {"A: a 1, b 1, c 1, d 0"}},
        {"blanks around lines and tabs at their start go",
         "  Public Structure typA  \n\t\tDim x As Date\t\n   End Structure\n",
         {"A: x 2"}},
        {"a tab between words joins them",
         "Public Structure typA\nDim\tx As Integer\nEnd Structure\n",
         {"A: "}},
        {"words beyond the fourth are ignored",
         "Public Structure typA extra\nDim x As Integer ' the key\nEnd Structure\n",
         {"A: x 1"}},
        {"keywords compare with their case", "public structure typA\nEnd structure\n", {}},
        {"other lines are ignored",
         "' records\nPublic Structure typA\n' a field\nDim x As Date\n\n"
         "End Structure\nOption Explicit\n",
         {"A: x 2"}},
        {"several structures in their order",
         "Public Structure typA\nEnd Structure\nPublic Structure typBB\nDim y As Date\nEnd Structure\n",
         {"A: ", "BB: y 2"}},
    };
    // Each of these texts must also parse with no problem reported, so the odd inputs here are
    // accepted silently rather than flagged.
    for (const auto& c : cases) {
        const FieldDefinitions parsed = FieldDefinitions::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(summary(parsed), c.expected) << c.name;
        EXPECT_EQ(parsed.problems, QStringList()) << c.name;
    }
}

// Lines that begin like a definition but cannot be read are told, with their line number, and what they
// would have declared is left out rather than guessed.
TEST(FieldDefinitions, ReportsLinesItCannotRead) {
    // Every case reports exactly one problem, and line numbers count from 1. A bad field line
    // drops only that field, while a bad structure drops the structure. A structure cut off by the
    // next one is reported at its own line, and the later structure is kept.
    const struct {
        const char* text;
        QStringList structures;
        const char* problem;
    } cases[] = {
        {"Public Structure\nDim x As Date\nEnd Structure\n",
         {},
         "Definition line 1: the structure has no name"},
        {"Public Structure typ\nEnd Structure\n", {}, "Definition line 1: the structure name \"typ\" leaves"},
        {"Public Structure typa/b\nEnd Structure\n", {}, "Definition line 1: the class name \"a/b\" holds"},
        {"Public Structure typA\nDim x As\nDim y As Date\nEnd Structure\n",
         {"A: y 2"},
         "Definition line 2: a field needs Dim, a name, As and a type"},
        {"Public Structure typA\nDim\nEnd Structure\n", {"A: "}, "Definition line 2: a field needs Dim"},
        {"Public Structure typA\nDim  x As Date\nEnd Structure\n",
         {"A: "},
         "Definition line 2: the field has no name"},
        {"Dim x As Date\nPublic Structure typA\nEnd Structure\n",
         {"A: "},
         "Definition line 1: a field outside any structure"},
        {"Public Structure typA\nEnd Structure\nEnd Structure\n",
         {"A: "},
         "Definition line 3: End Structure without a structure"},
        {"Public Structure typA\nDim x As Date\nPublic Structure typB\nEnd Structure\n",
         {"B: "},
         "Definition line 1: the structure \"A\" has no End Structure before line 3"},
        {"Public Structure typA\nEnd Structure\nPublic Structure typB\nDim x As Date\n",
         {"A: "},
         "Definition line 3: the structure \"B\" has no End Structure"},
    };
    for (const auto& c : cases) {
        const FieldDefinitions parsed = FieldDefinitions::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(summary(parsed), c.structures) << c.text;
        // ASSERT stops the case before first() could be called on an empty list.
        ASSERT_EQ(parsed.problems.size(), 1) << c.text << parsed.problems.join('\n').toStdString();
        // Only the start of each message is fixed, so the wording after it may change.
        EXPECT_TRUE(parsed.problems.first().startsWith(QString::fromUtf8(c.problem)))
            << parsed.problems.first().toStdString();
    }
}

// A structure that cannot make a file is reported once: its own fields and its End Structure say nothing
// more.
TEST(FieldDefinitions, AStructureLeftOutIsReportedOnce) {
    // "ty" leaves no class name, so that structure is dropped. Its bad "Dim x As" line and its End
    // Structure add no problems, which leaves only one in total.
    const FieldDefinitions parsed =
        FieldDefinitions::parse(QStringLiteral("Public Structure ty\nDim x As\nDim y As Date\nEnd Structure\n"
                                               "Public Structure typB\nDim z As Date\nEnd Structure\n"));
    EXPECT_EQ(summary(parsed), QStringList({"B: z 2"}));
    EXPECT_EQ(parsed.problems.size(), 1) << parsed.problems.join('\n').toStdString();
}

TEST(FieldDefinitions, FieldsAreNotLimitedInNumber) {
    // 300 fields. Checking the last name as well as the count shows that none were dropped and
    // their order was kept.
    QString text = QStringLiteral("Public Structure typWide\n");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Dim f%1 As String\n").arg(i);
    text += QStringLiteral("End Structure\n");
    const FieldDefinitions parsed = FieldDefinitions::parse(text);
    // ASSERT keeps front() and back() from being called on empty containers.
    ASSERT_EQ(parsed.structures.size(), 1u);
    ASSERT_EQ(parsed.structures.front().fields.size(), 300u);
    EXPECT_EQ(parsed.structures.front().fields.back().name, QStringLiteral("f299"));
}

TEST(SplitLines, ALineBreakAtTheEndEndsTheLastLine) {
    // A final line break ends the last line and does not start an empty one. So "" gives no lines
    // and "\n" gives one empty line, and in "a\n\nb\n\n" the last break ends the empty fourth
    // line. CRLF and LF split alike.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

} // namespace
