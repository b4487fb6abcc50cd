#pragma once

#include "text/commands/TextCommand.h"

#include <QString>

namespace mivora {

/// Operations 47 (upper case), 48 (lower case) and 49 (proper case) on the words of a comma-separated list.
void PrepareWordCasing(InputFormRecords& records);
/// Every occurrence of every listed word, found without case unless "Exact Match" is set and not only as a
/// whole word, written over in the operation's case. Nothing listed changes nothing.
CommandResult ChangeWordCasing(qint32 operation, const QString& text, const InputFormRecords& answer);

} // namespace mivora
