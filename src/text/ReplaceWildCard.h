#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <optional>

namespace mivora {

/// Every occurrence of `find` (exact comparison, left to right, not overlapping) replaced by `replacement`,
/// assembled in `buffer`; `found` tells whether there was one. A text without `find` comes back with its
/// leading and trailing blanks removed, a text with it untrimmed. An output beyond the buffer or a
/// replacement of more than 32,767 characters is logged ("Library.ReplaceWildCard") and gives nullopt, never
/// a text that could pass for a result. `find` is never empty.
std::optional<QString> ReplaceWildCard(const QString& text, const QString& find, const QString& replacement,
                                       bool& found, TextBuffer& buffer);

/// The text without blanks (code 32 only) at both ends.
QString trimBlanks(const QString& text);
/// The same as a view into `text`.
QStringView trimBlanks(QStringView text);

} // namespace mivora
