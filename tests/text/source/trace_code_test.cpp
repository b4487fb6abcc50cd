/*
 * Checks the trace command, which turns each procedure declaration into a debug block that prints
 * the procedure's description and its parameter values at fixed columns in g_sValues. A Function
 * also gets a block that prints its return value. The source lines are left out of the result. The
 * command is run directly with a work buffer, looked up as row 688 of the text command table, and
 * run as the "trace-code" filter over streams. The helpers below build the expected lines.
 */
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"
#include "text/commands/TextFilter.h"
#include "text/source/TraceCode.h"

#include <QBuffer>
#include <QStringList>

using namespace mivora;

namespace {

/// Lines as the command writes them: each one ended by CR LF.
QString block(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The five-blank indent of each line inside a generated if block.
const QString I = QStringLiteral("     ");

QStringList opening(const char* description) {
    return {QStringLiteral("if command$ = \"/debug\" then"),
            I + QStringLiteral("g_sFunction = \"%1\"").arg(QString::fromLatin1(description))};
}

// The blank separator appears only when a values part comes before it. Each global is printed
// twice, once without and once with a blank after the comma, and the block ends with an empty
// line.
QStringList ending(bool afterValues) {
    QStringList lines;
    if (afterValues)
        lines << QString();
    lines << I + "Print #g_iDebugBuffer,g_sFunction" << I + "Print #g_iDebugBuffer,g_sValues"
          << I + "Print #g_iDebugBuffer, g_sFunction" << I + "Print #g_iDebugBuffer, g_sValues"
          << "end if" << QString();
    return lines;
}

// g_sValues starts as 300 blanks, each parameter is written into its column with mid$, and
// trailing blanks are trimmed.
QStringList values(const QStringList& assignments) {
    QStringList lines{I + "g_sValues = space(300)", QString()};
    for (const QString& a : assignments)
        lines << I + a;
    lines << QString() << I + "g_sValues = rtrim$(g_sValues)";
    return lines;
}

QStringList functionReturn(const char* assignment) {
    return {QStringLiteral("if command$ = \"/debug\" then"), I + QString::fromLatin1(assignment),
            I + "Print #g_iDebugBuffer,g_sFunctionReturn", I + "Print #g_iDebugBuffer, g_sFunctionReturn",
            "end if"};
}

class TraceCodeTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};
    test::TempProfile profile;
};

// The first value starts at the procedure name's length plus 2, and each next one at the previous
// start plus the previous parameter's written length plus 2. For Log that gives 5 for msg (length
// 3), 10 for level (length 5) and 17 for flags() (length 7). Arrays print UBound, String
// parameters print as they are, and others use CStr$. A Function without a type reuses the
// previous Function's type, and a Sub in between does not reset it.
TEST_F(TraceCodeTest, EachDeclarationGetsItsBlockAndTheSourceIsLeftOut) {
    const struct {
        const char* what;
        QStringList source;
        QString trace;
    } cases[] = {
        {"the worked example",
         {"Public Function Foo(ByVal a As Long, b() As String) As Integer", "  Foo = 1", "End Function"},
         block(opening("Foo(a, b())") +
               values({"mid$(g_sValues,5,1) = CStr$(a)", "mid$(g_sValues,8,3) = UBound(b)"}) + ending(true) +
               functionReturn(R"x(g_sFunctionReturn = "Foo (" & CStr$(Foo) & ")")x"))},
        {"a Sub without parameters", {"Sub Main()", "End Sub"}, block(opening("Main()") + ending(false))},
        {"a String parameter is its own value, columns run on",
         {"private sub Log(msg As String, ByRef level As Integer, flags() As Byte)"},
         block(opening("Log(msg, level, flags())") +
               values({"mid$(g_sValues,5,3) = msg", "mid$(g_sValues,10,5) = CStr$(level)",
                       "mid$(g_sValues,17,7) = UBound(flags)"}) +
               ending(true))},
        {"blank parentheses: values with no value line",
         {"Sub X( )"},
         block(opening("X()") + values({}) + ending(true))},
        {"a String Function returns itself; a comment after the type is not String",
         {"Function Name() As String", "Function Tagged() As String ' the tag"},
         block(opening("Name()") + ending(false) +
               functionReturn(R"x(g_sFunctionReturn = "Name (" & Name & ")")x") + opening("Tagged()") +
               ending(false) + functionReturn(R"x(g_sFunctionReturn = "Tagged (" & CStr$(Tagged) & ")")x"))},
        {"a Function without a type takes the one before it",
         {"Function First() As String", "Sub Between()", "Function Second()"},
         block(opening("First()") + ending(false) +
               functionReturn(R"x(g_sFunctionReturn = "First (" & First & ")")x") + opening("Between()") +
               ending(false) + opening("Second()") + ending(false) +
               functionReturn(R"x(g_sFunctionReturn = "Second (" & Second & ")")x"))},
        {"the first Function without a type",
         {"Function Alone()"},
         block(opening("Alone()") + ending(false) +
               functionReturn(R"x(g_sFunctionReturn = "Alone (" & CStr$(Alone) & ")")x"))},
        {"a continued declaration is read once, joined",
         {"Sub Wide(a As Long, _", "         b As Long)", "Sub Wide2(c As Long)"},
         block(opening("Wide(a, b)") +
               values({"mid$(g_sValues,6,1) = CStr$(a)", "mid$(g_sValues,9,1) = CStr$(b)"}) + ending(true) +
               opening("Wide2(c)") + values({"mid$(g_sValues,7,1) = CStr$(c)"}) + ending(true))},
        {"forms that declare nothing",
         {"Public Static Function f()", "Property Get p()", "Dim x As Long", "Sub Open(a As Long, _"},
         QString()},
    };
    for (const auto& c : cases) {
        const CommandResult result =
            TraceCode::mnuDebugSaveDisplayFunctionEntry(c.source.join("\r\n"), buffers.text);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.trace) << c.what;
    }
    // Neither the forms that declare nothing nor the continuation that never ends leaves a log
    // entry.
    EXPECT_TRUE(profile.logText().isEmpty()) << profile.logText().toStdString();
}

// A declaration without parentheses stops the whole command, even after a valid one, and gives
// NoResult with its notice.
TEST_F(TraceCodeTest, ADeclarationWithoutParenthesesEndsTheCommandWithItsNotice) {
    const CommandResult result = TraceCode::mnuDebugSaveDisplayFunctionEntry(
        QStringLiteral("Sub Fine()\r\nSub Main\r\nSub Later()"), buffers.text);
    EXPECT_EQ(result.kind, CommandResult::Kind::NoResult);
    EXPECT_EQ(result.notice, "Sub Main\r\nis not a valid function.  Parentheses were not found");
}

// A buffer sized by textCapacityFor(200) cannot hold this trace, so the command fails and logs
// under its own name.
TEST_F(TraceCodeTest, ATraceBeyondTheWorkBufferIsALoggedFailure) {
    buffers.text.allocate(WorkBuffers::textCapacityFor(200));
    const CommandResult result = TraceCode::mnuDebugSaveDisplayFunctionEntry(
        QStringLiteral("Function Foo(ByVal a As Long, b() As String) As Integer"), buffers.text);
    EXPECT_EQ(result.kind, CommandResult::Kind::Failed);
    EXPECT_TRUE(profile.logText().contains("TextManupulation.mnuDebugSaveDisplayFunctionEntry"));
}

// The same table row serves the menu, the hot key and the shell filter.
TEST_F(TraceCodeTest, TheCommandIsARowOfTheTableAndAFilter) {
    // prepare being false means the row runs the command without asking anything first.
    const TextCommand* row = findTextCommand(688);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->procedure, "mnuDebugSaveDisplayFunctionEntry");
    EXPECT_FALSE(row->prepare) << "it asks nothing";

    // The filter reads LF-ended lines and its output is compared with LF endings. It must return
    // 0, and stderr is shown if it does not.
    QByteArray input = "Sub Main()\nEnd Sub\n";
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QBuffer err;
    err.open(QIODevice::WriteOnly);
    ASSERT_EQ(RunTextFilter({QStringLiteral("trace-code")}, in, out, err), 0) << err.data().toStdString();
    EXPECT_TRUE(out.data().startsWith("if command$ = \"/debug\" then\n     g_sFunction = \"Main()\"\n"))
        << out.data().toStdString();
}

} // namespace
