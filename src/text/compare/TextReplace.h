#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora::compare {

/// The entries of the Replace window's lists that stand for characters one cannot type into a box.
namespace replacenames {
inline const QString kTab = QStringLiteral("{Tab}");
inline const QString kEnter = QStringLiteral("{Enter}");
inline const QString kLineFeed = QStringLiteral("{Line Feed}");
inline const QString kCarriageLineFeed = QStringLiteral("{Carriage Line Feed}");
inline const QString kAsciiValue = QStringLiteral("{ASCII Value}");
} // namespace replacenames

/// The name entries in the order the lists show them.
const QStringList& replaceNameEntries();

/// The notice for an ASCII value that is not a whole number from 0 to 255.
extern const QString kAsciiValueNotice;

/// The character of an ASCII value typed in a box: a whole number from 0 to 255, blanks around it allowed;
/// 128 to 255 are the characters of the Windows-1252 code page. None for anything else.
std::optional<QString> asciiCharacter(const QString& value);

/// What a list's text stands for: the character(s) of a name entry, otherwise the text itself. `asciiValue`
/// is the box beside the list, read only for "{ASCII Value}"; none when that box holds no valid value.
std::optional<QString> replaceText(const QString& listText, const QString& asciiValue);

/// `source` with every occurrence of `find` replaced, left to right and never looking into a replacement
/// already made, so a replacement that contains the find text ends after one pass. An empty find text
/// replaces nothing.
QString replaceAll(const QString& source, const QString& find, const QString& replacement);

} // namespace mivora::compare
