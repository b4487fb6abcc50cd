#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <optional>

namespace mivora {

/// The text commands that need no parameters, as functions from the working text (lines end in CR LF) to the new
/// working text. nullopt means the result could not be assembled (logged): the caller keeps the working text.

/// 640: CR LF to LF, then every remaining CR to a blank. A text without CR LF loses its leading and trailing
/// blanks, as the replace-all it is built on returns it.
std::optional<QString> LineFeedsOnly(const QString& text);

/// 641: the text without blanks at both ends, every LF preceded by a CR; a CR already before an LF stays, so
/// CR LF becomes CR CR LF. Assembled in `buffer`.
std::optional<QString> ChangeUnixLineFeed(const QString& text, TextBuffer& buffer = workBuffers().text);

/// 648: "Total Lines: " and the line count.
QString LineCountText(const QString& text);
/// 649: the length in characters, each CR LF counting 2.
QString CharacterCountText(const QString& text);

/// 696, 697: the platform's case mapping.
QString ToUpperCase(const QString& text);
QString ToLowerCase(const QString& text);
/// 698: lower case, then the first character of every word upper case; words are separated by the characters
/// 0, 9, 10, 11, 12, 13 and 32.
QString ToProperCase(const QString& text);

/// The command of `key` among 640, 641, 648, 649, 696, 697, 698 on `text`; nullopt for another key too.
std::optional<QString> RunSimpleCommand(qint32 key, const QString& text);

} // namespace mivora
