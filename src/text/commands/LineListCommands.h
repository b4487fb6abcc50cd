#pragma once

#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QString>
#include <optional>

namespace mivora {

/// The commands that rebuild the list of lines: removing lines, duplicates, one word per line, repeating,
/// sorting and adding to each line. Each `Prepare...` fills the reset form records with what the form asks;
/// each command is a pure function of the working text and the answer. Failures are logged under
/// "TextManupulation." and the command's name and give a failed result.

/// Operation 19 (blank lines), 20 and 23 (lines with / without a word), 21 and 25 (lines in / not in a
/// second list). Operation 19 asks nothing (false).
bool PrepareDeleteLines(qint32 operation, InputFormRecords& records);
/// Kept lines, each followed by CR LF. An empty word, a missing second text or a second list of empty lines
/// changes nothing and says so. Every result of these commands is held to the capacity of `buffer`.
/// With `prepared`, the second list's matcher is made once and used again while the same list comes back
/// (a filter runs the command a run of lines at a time), so the time stays linear in the text and the list.
CommandResult DeleteLines(qint32 operation, const QString& text, const InputFormRecords& answer,
                          const std::optional<QString>& second, TextBuffer& buffer,
                          PreparedSecond* prepared = nullptr);

/// The distinct non-blank lines, trimmed, in order of first occurrence; the report names what was kept and
/// each duplicate with its line number.
CommandResult mnuDuplicates(const QString& text, TextBuffer& buffer);
/// The name of the duplicates report in the documents folder.
inline constexpr const char* kDupeReportName = "Dupe Report.txt";

/// Every word (a run of characters between blanks and tabs) on a line of its own, each followed by CR LF.
CommandResult KeywordList(const QString& text, TextBuffer& buffer);

/// Operation 0 repeats an entered word, operation 1 the working text.
void PrepareCopy(qint16 operation, InputFormRecords& records);
/// The source written "Times:" times. The size is checked before anything is taken: a result beyond the work
/// buffer enlarges it, one beyond what the program could ever hold fails.
CommandResult mnuCopy(qint16 operation, const QString& text, const InputFormRecords& answer,
                      TextBuffer& buffer);
/// The longest text "Repeat x Times" assembles at all.
inline constexpr qsizetype kLargestRepeat = qsizetype(1) << 28;

void PrepareSort(InputFormRecords& records);
/// The lines sorted by their part from the entered column on: by character codes, or by the number that
/// part starts with when "Numeric" is chosen; descending with "Reverse". Equal keys keep their order.
CommandResult mnuSortAlphanumeric(const QString& text, const InputFormRecords& answer, TextBuffer& buffer);
/// The sort's column from the answer, counted from 1; throws the `Failure` the sort logs for a bad one.
qsizetype SortColumn(const InputFormRecords& answer);
/// The number a text starts with (blanks, a sign, digits and a decimal point); 0 when it starts with none.
double leadingNumber(QStringView text);

/// Operations 30 (text before each line), 31 (after), 32 (complete the start), 33 (complete the end).
void PrepareAddToSentence(qint32 operation, InputFormRecords& records);
/// Every non-blank line with the text added, optionally numbered, each followed by CR LF; a numbered line
/// goes through the replace buffer.
CommandResult AddToSentence(qint32 operation, const QString& text, const InputFormRecords& answer,
                            WorkBuffers& buffers);

} // namespace mivora
