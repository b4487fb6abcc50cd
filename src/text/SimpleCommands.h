#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <optional>

namespace mivora {

/// The text commands that need no parameters, as functions from the working text (lines end in CR LF) to the
/// new working text. nullopt means the result could not be assembled (logged): the caller keeps the working
/// text.

/// CR LF to LF, then every remaining CR to a blank. A text without CR LF loses its leading and trailing
/// blanks, as the replace-all it is built on returns it. Assembled in `replace`.
std::optional<QString> LineFeedsOnly(const QString& text, TextBuffer& replace);

/// The text without blanks at both ends, every LF preceded by a CR; a CR already before an LF stays, so CR LF
/// becomes CR CR LF. Assembled in `buffer`.
std::optional<QString> ChangeUnixLineFeed(const QString& text, TextBuffer& buffer);

/// "Total Lines: " and the line count.
std::optional<QString> LineCountText(const QString& text);
/// The length in characters, each CR LF counting 2.
QString CharacterCountText(const QString& text);

/// The platform's case mapping.
QString ToUpperCase(const QString& text);
QString ToLowerCase(const QString& text);
/// Lower case, then the first character of every word upper case; words are separated by the characters
/// 0, 9, 10, 11, 12, 13 and 32.
QString ToProperCase(const QString& text);

/// How `RunSimpleCommand` went.
enum class SimpleCommandOutcome {
    NotSimple, ///< the key is none of these commands: `text` is untouched, another entry must run it
    Done,      ///< `text` holds the result
    Failed, ///< the result could not be assembled (logged); `text` is as it was, to be written back as it was
};

/// Runs the command of `key` (line ends, counts, case) on `text` in place, assembling it in `buffers`.
SimpleCommandOutcome RunSimpleCommand(qint32 key, QString& text, WorkBuffers& buffers);

} // namespace mivora
