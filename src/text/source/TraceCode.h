#pragma once

#include "text/commands/TextCommand.h"
#include "text/source/FunctionDeclaration.h"

#include <QString>

namespace mivora {

class TextBuffer;

/// Trace code for Basic procedures: for every procedure declared in a source text, the lines that print
/// its name, its parameters' values and, for a Function, its result while the program runs with "/debug".
/// The source itself is not part of the result.
class TraceCode {
public:
    /// The command on the working text: the trace blocks of every declaration, or no result (with the
    /// parentheses notice) as soon as one declaration cannot be read; the empty text when there is none.
    static CommandResult mnuDebugSaveDisplayFunctionEntry(const QString& text, TextBuffer& buffer);

    /// The trace block of one declaration; sets the parameters' columns.
    static void writeBlock(TextBuffer& buffer, FunctionBreakdown& breakdown);
};

} // namespace mivora
