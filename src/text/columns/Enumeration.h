#pragma once

#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QString>
#include <optional>

namespace mivora {

/// The whole text repeated once for every number of a range, the number in place of a pattern.
void PrepareEnumerate(InputFormRecords& records);
/// A step of 0 would never reach the end, an empty pattern never be found: the refusal's reason.
std::optional<QString> CheckEnumerate(const InputFormRecords& answer);
/// How many numbers the range from `start` to `end` by `step` holds (none when the step leads away from the
/// end; the step is never 0).
qint64 EnumerationCount(qint64 start, qint64 end, qint64 step);
/// One copy of the text per number, each ended by CR LF, the pattern found and replaced without case in
/// each. The result's size is known from the range before anything is written: one beyond the work buffer
/// enlarges it, one beyond what the program could ever hold fails.
CommandResult mnuEnumerate(const QString& text, const InputFormRecords& answer, TextBuffer& buffer);

} // namespace mivora
