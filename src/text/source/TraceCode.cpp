/*
 * Builds Basic trace code for each procedure declaration of a CR LF text. Each block is guarded by
 * the "/debug" test. It stores a description and the parameters' values in globals and prints them
 * with `Print #g_iDebugBuffer`; a Function also gets a block that prints its result. The command
 * walks the lines with `EnsureSingleLine`, takes each declaration apart with `BreakDownFunction`,
 * and `writeBlock` runs the builders in order. `AddVarDescription` must run before
 * `ShowVarValues`, because it sets the columns the value lines use.
 */
#include "text/source/TraceCode.h"

#include "common/ErrorLog.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kIndent = QStringLiteral("     ");
const QString kDebugTest = QStringLiteral("if command$ = \"/debug\" then");

void writeLine(TextBuffer& buffer, const QString& line) {
    buffer.write(line);
    buffer.write(u"\r\n");
}

/// Each builder logs under its own name and passes the failure on, so the command ends without a result.
template <typename Build> void building(const char* procedure, Build&& build) {
    try {
        build();
    } catch (const Failure& e) {
        logFailure(LogSite{kModule, procedure}, e.description(), e.number());
        throw;
    }
}

void BldInitialLine(TextBuffer& buffer) {
    building("BldInitialLine", [&] { writeLine(buffer, kDebugTest); });
}

void AddVarDescription(TextBuffer& buffer, FunctionBreakdown& breakdown) {
    building("AddVarDescription", [&] {
        QString description;
        // Columns count from 1 in the quoted description: for "Total" the first name stands at 7,
        // after "Total(".
        qint32 column = breakdown.nameLength + 2;
        for (std::size_t i = 0; i < breakdown.parameters.size(); ++i) {
            DeclaredParameter& parameter = breakdown.parameters[i];
            if (i > 0) {
                description += QStringLiteral(", ");
                const DeclaredParameter& before = breakdown.parameters[i - 1];
                // Each later name starts after the one before it and ", ": "a()" at 7 with length
                // 3 puts the next name at 12.
                column = before.column + before.length + 2;
            }
            parameter.column = qint16(column);
            description += parameter.name + (parameter.isArray ? QStringLiteral("()") : QString());
        }
        writeLine(buffer, kIndent + QStringLiteral("g_sFunction = \"") + breakdown.name + QLatin1Char('(') +
                              description + QStringLiteral(")\""));
    });
}

// An array shows its upper bound, a STRING (code 1) itself, and any other type its text from
// `CStr$`.
QString valueExpression(const DeclaredParameter& parameter) {
    if (parameter.isArray)
        return QStringLiteral("UBound(") + parameter.name + QLatin1Char(')');
    if (parameter.type == 1)
        return parameter.name;
    return QStringLiteral("CStr$(") + parameter.name + QLatin1Char(')');
}

void ShowVarValues(TextBuffer& buffer, const FunctionBreakdown& breakdown) {
    building("ShowVarValues", [&] {
        // Each value is written at its name's column and width, so in the output the values stand
        // under the description's names.
        writeLine(buffer, kIndent + QStringLiteral("g_sValues = space(300)"));
        writeLine(buffer, {});
        for (const DeclaredParameter& parameter : breakdown.parameters)
            writeLine(
                buffer,
                kIndent +
                    QStringLiteral("mid$(g_sValues,%1,%2) = ").arg(parameter.column).arg(parameter.length) +
                    valueExpression(parameter));
        writeLine(buffer, {});
        // Drops the unused blanks of the 300.
        writeLine(buffer, kIndent + QStringLiteral("g_sValues = rtrim$(g_sValues)"));
    });
}

void BldEndLines(TextBuffer& buffer, bool afterValues) {
    building("BldEndLines", [&] {
        // The blank line separates the value lines only when there are some.
        if (afterValues)
            writeLine(buffer, {});
        for (const char* line : {"Print #g_iDebugBuffer,g_sFunction", "Print #g_iDebugBuffer,g_sValues",
                                 "Print #g_iDebugBuffer, g_sFunction", "Print #g_iDebugBuffer, g_sValues"})
            writeLine(buffer, kIndent + QString::fromLatin1(line));
        writeLine(buffer, QStringLiteral("end if"));
        writeLine(buffer, {});
    });
}

void BldFunctionReturn(TextBuffer& buffer, const FunctionBreakdown& breakdown) {
    building("BldFunctionReturn", [&] {
        const QString& name = breakdown.name;
        // A Function's result is its own name; only an upper-case "STRING" return type goes
        // without `CStr$`.
        const QString value = breakdown.returnType == QLatin1String("STRING")
                                  ? name
                                  : QStringLiteral("CStr$(") + name + QLatin1Char(')');
        writeLine(buffer, kDebugTest);
        writeLine(buffer, kIndent + QStringLiteral("g_sFunctionReturn = \"") + name +
                              QStringLiteral(" (\" & ") + value + QStringLiteral(" & \")\""));
        writeLine(buffer, kIndent + QStringLiteral("Print #g_iDebugBuffer,g_sFunctionReturn"));
        writeLine(buffer, kIndent + QStringLiteral("Print #g_iDebugBuffer, g_sFunctionReturn"));
        writeLine(buffer, QStringLiteral("end if"));
    });
}

} // namespace

void TraceCode::writeBlock(TextBuffer& buffer, FunctionBreakdown& breakdown) {
    BldInitialLine(buffer);
    AddVarDescription(buffer, breakdown);
    // `hasParameters` is true for any list but "()", even when every parameter was skipped as
    // untyped.
    if (breakdown.hasParameters)
        ShowVarValues(buffer, breakdown);
    BldEndLines(buffer, breakdown.hasParameters);
    if (breakdown.kind == kFunction)
        BldFunctionReturn(buffer, breakdown);
}

CommandResult TraceCode::mnuDebugSaveDisplayFunctionEntry(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        QStringList lines;
        // The text must use CR LF line ends for the lines to be found.
        const qint32 n = BreakDelimetedIntoArray(text, lines, QStringLiteral("\r\n"));
        buffer.begin();
        // One breakdown for the whole text: a Function without a return type prints as the one before it.
        FunctionBreakdown breakdown;
        for (qint32 i = 1; i <= n; ++i) {
            step = 1;
            qint32 last = i;
            QString joined;
            // Lines count from 1; a line that declares nothing returns 0 and is passed over.
            const quint8 found = EnsureSingleLine(i, n, lines, last, joined);
            if (found == 0 || joined.isEmpty())
                continue;
            step = 2;
            QString notice;
            // A declaration that cannot be read ends the whole command, and the blocks already
            // written are released.
            if (!BreakDownFunction(joined, breakdown, &notice)) {
                buffer.release();
                return notice.isEmpty() ? CommandResult::failed() : CommandResult::noResult(notice);
            }
            step = 3;
            writeBlock(buffer, breakdown);
            // Continuation lines are skipped so they are not read again.
            if (found == 2)
                i = last;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        // `step` names the stage: 1 joining, 2 taking apart, 3 writing.
        logFailure(LogSite{kModule, "mnuDebugSaveDisplayFunctionEntry"}, e, step,
                   errors::kSubscriptOutOfRange);
    }
    buffer.release();
    return CommandResult::failed();
}

} // namespace mivora
