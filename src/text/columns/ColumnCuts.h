#pragma once

#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QString>

namespace mivora {

/// The commands that cut every line to a part of it or set blocks of lines side by side. Each is a pure
/// function of the working text and the form's answer; failures are logged under "TextManupulation." and
/// the command's name and give a failed result, never a text that could pass for one.

/// Operations 26 (keep after a text), 27 (keep before a text), 28 (keep from a column), 29 (keep before a
/// column) and 51 (swap around a delimiter).
void PrepareExtractColumn(qint32 operation, InputFormRecords& records);
/// Every line cut by the operation's rule. An empty text to find, a bound that is no number or a column
/// below 1 ends without a result; a column that is no number at all is a logged failure.
CommandResult ExtractColumn(qint32 operation, const QString& text, const InputFormRecords& answer,
                            TextBuffer& buffer);

void PrepareColumnHeader(InputFormRecords& records);
/// Every line cut to the columns under the heading found in the first line; no result when the heading is
/// not there.
CommandResult mnuUsingColumnHeader(const QString& text, const InputFormRecords& answer, TextBuffer& buffer);

/// Blocks of non-empty lines (trimmed of blanks) set side by side, three blanks between a block's widest
/// line and the next block; rows are as wide as their blocks need.
CommandResult mnuConvertSingleRowtoColumns(const QString& text, TextBuffer& buffer);

} // namespace mivora
