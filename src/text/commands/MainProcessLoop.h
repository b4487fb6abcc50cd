#pragma once

#include "text/commands/TextCommand.h"

#include <QString>
#include <optional>

namespace mivora {

/// The widest tab the line editor expands (a tab that wide is no indentation any more).
inline constexpr qint32 kLargestTabWidth = 32767;

/// The per-line engine behind most text commands: an operation code chooses what the form asks, whether a
/// second list is read and how every line is rewritten.

/// Fills the form's records for `operation` (after their reset); false when the operation asks nothing.
bool PrepareMainProcessLoop(qint32 operation, InputFormRecords& records);
/// Whether the operation reads a second list (or a whole second text) after OK.
SecondText MainProcessLoopSecondText(qint32 operation);
/// The answer's problems that make the operation impossible whatever the second list holds (a count of 0,
/// an empty word to find): the notice that says so, else nothing.
std::optional<QString> CheckMainProcessLoop(qint32 operation, const QString& text,
                                            const InputFormRecords& answer);
/// Rewrites every line of `text` by the operation's rule. `second` is the second text (nullopt: the clipboard
/// held none, which counts as an empty list), the result assembled in `buffers`. A failure is logged
/// ("TextManupulation.", "MainProcessLoop") and gives a failed result.
CommandResult MainProcessLoop(qint32 operation, const QString& text, const InputFormRecords& answer,
                              const std::optional<QString>& second, WorkBuffers& buffers);

/// The count or column of the form's second box: the nearest whole number (halves to even); 0 for an empty
/// box, a text that is no number or a negative number.
qint32 ReadCount(const QString& field);

/// The name a declaration line declares ("Dim x As Long" gives x); empty for any other line. A declaration
/// without a blank after its name is logged and gives the empty text.
QString OnlyLeaveVariable(const QString& line);

/// The canonical path of an existing file or folder; empty for anything else, since Linux has no short
/// names and a path that exists is already the form every program accepts.
QString CanonicalPath(const QString& path);
/// The same, logged ("Library.", "GetShortName") when there is no such file or folder.
QString GetShortName(const QString& path);

} // namespace mivora
