#pragma once

#include <QString>

namespace mivora {

/// The program's own quoting of captions and plain body texts inside SQL literals: trailing blanks dropped,
/// the apostrophe, character 254 and the double quote each replaced by a three-character sequence.
QString EscapeDBText(const QString& text);

/// The reverse of `EscapeDBText` (trailing blanks stay lost).
QString UnescapeDBText(const QString& text);

} // namespace mivora
