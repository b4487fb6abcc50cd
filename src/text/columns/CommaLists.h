#pragma once

#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QString>

namespace mivora {

/// How many items one comma list of `mnuTo` and `mnuToQuoted` holds before the next begins.
inline constexpr qsizetype kItemsPerList = 101;

/// Lines (and the comma-separated items inside them) to comma lists: every item trimmed of blanks, its
/// apostrophes, carriage returns and, unquoted, double quotes made blanks; quoted, each item in apostrophes.
/// Every 101 items begin a new list on a line of its own, so that no two items ever run together.
CommandResult mnuTo(const QString& text, bool quoted, TextBuffer& buffer);

/// Every comma becomes a line break; the existing line breaks stay.
CommandResult mnuFromDelimeted(const QString& text, TextBuffer& buffer);

} // namespace mivora
