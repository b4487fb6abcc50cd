/*
 * Checks the declaration helpers for procedure source text. DetermineFuncType classifies an
 * upper-cased line, CurrVarType maps a type word to a code, and EnsureSingleLine joins a
 * declaration continued with " _". BreakDownFunction lists a procedure's typed parameters, and
 * OnlyLeaveVariable reduces a declaration line to its name. One test drives the command numbered
 * 18 through MainProcessLoop, which aligns " As ". A failure either fills an optional notice
 * string or is logged, and test::TempProfile captures that log.
 */
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/commands/MainProcessLoop.h"
#include "text/source/FunctionDeclaration.h"

#include <QStringList>

using namespace mivora;

namespace {

// The keyword counts only as a whole word, at the very start or after exactly one of PUBLIC,
// PRIVATE or FRIEND, so SUBTOTAL and PUBLIC STATIC give kNoProcedure. The comparison is
// case-sensitive because callers pass upper-cased text.
TEST(Declarations, OnlyTheKeywordAloneOrAfterOneScopeWordDeclaresAProcedure) {
    const struct {
        const char* text;
        quint8 kind;
    } cases[] = {
        {"SUB MAIN()", kSub},
        {"PRIVATE SUB X()", kSub},
        {"FRIEND SUB X()", kSub},
        {"PUBLIC SUB X(A AS LONG)", kSub},
        {"FUNCTION F() AS LONG", kFunction},
        {"PRIVATE FUNCTION F()", kFunction},
        {"FRIEND FUNCTION F()", kFunction},
        {"PUBLIC FUNCTION F()", kFunction},
        {"PUBLIC STATIC FUNCTION F()", kNoProcedure},
        {"PROPERTY GET P()", kNoProcedure},
        {"END SUB", kNoProcedure},
        {"SUBTOTAL = 1", kNoProcedure},
        {"Sub Main()", kNoProcedure}, // the caller upper-cases
        {"", kNoProcedure},
    };
    for (const auto& c : cases) {
        QString returnType;
        EXPECT_EQ(DetermineFuncType(QString::fromLatin1(c.text), returnType), c.kind) << c.text;
    }
}

// returnType is in-out and is overwritten only for a Function with " AS " after its last ")".
// Everything after that word is taken, trailing comment included. A Function without a type, and
// any Sub, leave the earlier value, here VARIANT.
TEST(Declarations, AFunctionsReturnTypeIsAfterTheLastParenthesisAsAndOtherwiseKept) {
    QString returnType = QStringLiteral("EARLIER");
    DetermineFuncType(QStringLiteral("FUNCTION F(A AS LONG) AS STRING ' NAME"), returnType);
    EXPECT_EQ(returnType, "STRING ' NAME");
    DetermineFuncType(QStringLiteral("FUNCTION G(A() AS LONG) AS VARIANT"), returnType);
    EXPECT_EQ(returnType, "VARIANT");
    DetermineFuncType(QStringLiteral("FUNCTION H()"), returnType);
    EXPECT_EQ(returnType, "VARIANT");
    DetermineFuncType(QStringLiteral("SUB S() AS LONG"), returnType);
    EXPECT_EQ(returnType, "VARIANT") << "a Sub has no return type";
}

// Codes 1 to 8 follow STRING, INTEGER, LONG, SINGLE, DOUBLE, VARIANT, BOOLEAN and BYTE in that
// order. Mixed case, a trailing blank or a longer word gives 0.
TEST(Declarations, TypeWordsAreComparedWholeAndExactly) {
    const struct {
        const char* word;
        quint8 code;
    } cases[] = {{"STRING", 1},  {"INTEGER", 2}, {"LONG", 3},   {"SINGLE", 4}, {"DOUBLE", 5},
                 {"VARIANT", 6}, {"BOOLEAN", 7}, {"BYTE", 8},   {"String", 0}, {"LONG ", 0},
                 {"OBJECT", 0},  {"", 0},        {"STRINGS", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CurrVarType(QString::fromLatin1(c.word)), c.code) << c.word;
}

// index is the 1-based first line, and last receives the line where the declaration ends. The
// result is 1 for one line, 2 after joining, and 0 for a non-declaration or a continuation running
// past count. Pieces are trimmed and their " _" dropped, so "Sub X(a As Long, _" and "    b As
// Long)" give "Sub X(a As Long,b As Long)" with last 2. Only blanks, not tabs, are skipped before
// the keyword, while a lower-case keyword is still found and its case is kept.
TEST(Declarations, ContinuedDeclarationsAreJoinedWithoutBlanks) {
    const struct {
        const char* what;
        QStringList lines;
        qint32 index;
        quint8 result;
        qint32 last;
        const char* joined;
    } cases[] = {
        {"one line, trimmed", {"   Sub X(a As Long)  "}, 1, 1, 1, "Sub X(a As Long)"},
        {"continued once", {"Sub X(a As Long, _", "    b As Long)"}, 1, 2, 2, "Sub X(a As Long,b As Long)"},
        {"continued twice, from a later line",
         {"x = 1", "Public Function F( _", "  a As Long, _  ", "  b As String) As Long", "End Function"},
         2,
         2,
         4,
         "Public Function F(a As Long,b As String) As Long"},
        {"an underscore without a blank does not continue", {"Sub X(a_)_", "y"}, 1, 1, 1, "Sub X(a_)_"},
        {"continuations that never end", {"Sub X(a As Long, _", "b As Long, _"}, 1, 0, -1, ""},
        {"not a declaration", {"Dim a As Long _", "b"}, 1, 0, -1, ""},
        {"the keyword is compared in upper case", {"private sub x()"}, 1, 1, 1, "private sub x()"},
        {"tabs are not blanks", {"\tSub X()"}, 1, 0, -1, ""},
    };
    for (const auto& c : cases) {
        qint32 last = -1;
        QString joined;
        EXPECT_EQ(EnsureSingleLine(c.index, qint32(c.lines.size()), c.lines, last, joined), c.result)
            << c.what;
        if (c.result == 0)
            continue;
        EXPECT_EQ(last, c.last) << c.what;
        EXPECT_EQ(joined, QString::fromLatin1(c.joined)) << c.what;
    }
}

// Renders a breakdown as "kind name params|none returnType [name:type:length...]". The final
// two-argument arg fills %4 and %5 together. length counts the name as written, so b() has length
// 3, and "[]" marks an array.
QString described(const FunctionBreakdown& b) {
    QStringList parts;
    for (const DeclaredParameter& p : b.parameters)
        parts
            << QStringLiteral("%1:%2:%3%4").arg(p.name).arg(p.type).arg(p.length).arg(p.isArray ? "[]" : "");
    return QStringLiteral("%1 %2 %3 %4 [%5]")
        .arg(b.kind)
        .arg(b.name)
        .arg(b.hasParameters ? "params" : "none")
        .arg(b.returnType, parts.join(u' '));
}

// Names keep their written case, while type words and the return type are matched upper-cased.
// "Sub X( )" counts as having parameters though none is typed. An Optional parameter, one with a
// default and one with an unknown type are dropped and the next is read. A parameter without As
// stops the list, so c in Ends is never seen.
TEST(Declarations, BreakingDownFollowsTheParametersAsWritten) {
    const struct {
        const char* line;
        const char* breakdown;
    } cases[] = {
        {"Sub Main()", "1 Main none  []"},
        {"PRIVATE SUB x()", "1 x none  []"},
        {"Sub X( )", "1 X params  []"},
        {"Public Function Foo(ByVal a As Long, b() As String) As Integer",
         "2 Foo params INTEGER [a:3:1 b:1:3[]]"},
        {"Function Mixed(byref Count As integer, ByVal Name As STRING) As string",
         "2 Mixed params STRING [Count:2:5 Name:1:4]"},
        {"Sub Opt(Optional x As Long, y As Double)", "1 Opt params  [y:5:1]"},
        {"Sub Untyped(a As Object, b As Byte)", "1 Untyped params  [b:8:1]"},
        {"Sub Ends(a As Long, b, c As Long)", "1 Ends params  [a:3:1]"},
        {"Sub Named(a As Long = 5, b As Boolean)", "1 Named params  [b:7:1]"},
        {"  Friend Sub Padded(flag As Boolean)  ", "1 Padded params  [flag:7:4]"},
    };
    for (const auto& c : cases) {
        FunctionBreakdown b;
        QString notice;
        ASSERT_TRUE(BreakDownFunction(QString::fromLatin1(c.line), b, &notice)) << c.line;
        EXPECT_TRUE(notice.isEmpty()) << c.line;
        EXPECT_EQ(described(b), QString::fromLatin1(c.breakdown)) << c.line;
    }
}

// Empty text and the Static and Property forms fail silently. Only a Sub or Function line without
// "(" fills the notice, and neither kind of failure is logged.
TEST(Declarations, WhatCannotBeBrokenDown) {
    test::TempProfile profile;
    FunctionBreakdown b;
    QString notice;
    EXPECT_FALSE(BreakDownFunction(QString(), b, &notice));
    EXPECT_FALSE(BreakDownFunction(QStringLiteral("Public Static Function f()"), b, &notice));
    EXPECT_FALSE(BreakDownFunction(QStringLiteral("Property Get p()"), b, &notice));
    EXPECT_TRUE(notice.isEmpty()) << "only a declaration without parentheses gets a notice";
    EXPECT_TRUE(profile.logText().isEmpty());

    EXPECT_FALSE(BreakDownFunction(QStringLiteral("Sub Main"), b, &notice));
    EXPECT_EQ(notice, "Sub Main\r\nis not a valid function.  Parentheses were not found");
    EXPECT_TRUE(profile.logText().isEmpty());

    // A list that never closes and more typed parameters than a declaration may have are failures, logged.
    EXPECT_FALSE(BreakDownFunction(QStringLiteral("Sub Open(a As Long"), b));
    QStringList many;
    // i runs to kMaxDeclaredParameters inclusive, which builds one parameter too many. Removing
    // the last leaves exactly the maximum, which must succeed, so the log holds only the unclosed
    // list and the oversized one.
    for (int i = 0; i <= kMaxDeclaredParameters; ++i)
        many << QStringLiteral("p%1 As Long").arg(i);
    EXPECT_FALSE(BreakDownFunction(QStringLiteral("Sub Many(%1)").arg(many.join(u',')), b));
    many.removeLast();
    EXPECT_TRUE(BreakDownFunction(QStringLiteral("Sub Many(%1)").arg(many.join(u',')), b));
    EXPECT_EQ(profile.logText().count(QStringLiteral("TextManupulation.BreakDownFunction")), 2)
        << profile.logText().toStdString();
}

// After collapsing, "Private bb As String" has As at 0-based column 11, the rightmost, so every As
// moves to 12. That pads "Dim a" with seven blanks and "Private bb" with two. Lines go in and out
// joined by CR LF.
TEST(Declarations, AligningPutsEveryAsOneColumnRightOfTheRightmost) {
    WorkBuffers buffers(WorkBuffers::textCapacityFor(4000000));
    const struct {
        const char* what;
        QStringList lines;
        QStringList aligned;
    } cases[] = {
        {"letter case is ignored, blanks and tabs before the As line are collapsed",
         {"Dim a as Long", "\tPrivate  bb   As String", "  x = 1"},
         {"Dim a       as Long", "Private bb  As String", "  x = 1"}},
        {"no As anywhere: nothing changes", {"  x = 1", "y\t= 2", "Assign"}, {"  x = 1", "y\t= 2", "Assign"}},
        {"only the first As of a line moves", {"Dim a As Long, b As Long"}, {"Dim a  As Long, b As Long"}},
    };
    for (const auto& c : cases) {
        const CommandResult result = MainProcessLoop(18, c.lines.join("\r\n"), {}, std::nullopt, buffers);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.aligned.join("\r\n")) << c.what;
    }
}

// Dim, Private Const, Public, ByVal and ByRef are recognised only as written, after any leading
// blanks or tab. The following word is returned with its "()" kept, and a line without such a
// keyword gives an empty string and no log entry.
TEST(Declarations, EachDeclarationLineBecomesTheNameItDeclares) {
    test::TempProfile profile;
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"Dim  x   As Long", "x"},        {"Private Const MAX_N As Long = 5", "MAX_N"},
        {"Dim sConst As String", "As"},   {"\t Public  total As Double", "total"},
        {"ByVal count As Long", "count"}, {"ByRef items() As String", "items()"},
        {"dim lower As Long", ""},        {"x = 1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlyLeaveVariable(QString::fromLatin1(c.line)), QString::fromLatin1(c.name)) << c.line;
    EXPECT_TRUE(profile.logText().isEmpty());

    // A recognised keyword whose name has no As after it is a logged failure that returns an empty
    // string.
    EXPECT_EQ(OnlyLeaveVariable(QStringLiteral("Dim x")), QString());
    EXPECT_TRUE(profile.logText().contains(QStringLiteral("TextManupulation.OnlyLeaveVariable")));
}

} // namespace
