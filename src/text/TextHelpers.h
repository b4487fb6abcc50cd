#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora {

// The helpers that can fail log the failure ("Library." and their name) and give nullopt (a count: 0), so
// that a caller never takes a failure for an empty result.

/// Splits `text` at every exact occurrence of `delimiter` into `list` and returns the count (at least 1). The
/// part after the last delimiter is an entry only when it is not empty, so a text ending in CR LF has no
/// empty last line. The list is 0-based here; the count is what the program has always called n. 0 after a
/// logged failure.
qint32 BreakDelimetedIntoArray(const QString& text, QStringList& list, const QString& delimiter);

/// How `PutArrayIntoString` joins the entries.
enum JoinMode : quint8 { kJoinAll = 0, kJoinNonEmpty = 1, kJoinLines = 2 };

/// Joins entries `first` to `last` (numbered from 1, as the count of `BreakDelimetedIntoArray`) in `buffer`.
/// `first` > `last` gives the empty text; a result the buffer cannot hold or a range outside the list fails.
std::optional<QString> PutArrayIntoString(const QStringList& list, qint32 first, qint32 last, quint8 mode,
                                          TextBuffer& buffer);

/// The number of CR LF separated lines; the empty text has none, a last line without CR LF counts. Fails only
/// for a count beyond 32 bits.
std::optional<qint32> CountLine(const QString& text);

/// The decimal text of `number` with "0" in front up to `width` characters (a minus sign stays behind the
/// zeros).
QString FormatNumZero(qint32 number, qint16 width);

/// The text without blanks and tabs at both ends.
QString TrueLeftTrim(const QString& text);

/// Leading blanks and tabs dropped, every later run of them written as one blank (a trailing run leaves one).
std::optional<QString> CnvToSingleSpace(const QString& text);

/// Tabs expanded to blanks up to the next stop of `tabWidth` (0 means 3; a tab at a stop adds nothing). Fails
/// for a negative width.
std::optional<QString> TakeOutTab(const QString& text, qint16 tabWidth);

/// `text` under simple case folding, character by character, into `into`: the rule every line command
/// compares lines without case by, the one a search without case uses.
void caseFoldInto(QStringView text, QString& into);

/// The characters of `text`, as a column counts them: a pair of surrogates is one character.
qsizetype characterCount(QStringView text);
/// Where character `index` (from 0) of `text` starts, in UTF-16 units; the text's size when it has no such
/// character. A cut there never falls inside a character.
qsizetype unitOfCharacter(QStringView text, qsizetype index);

} // namespace mivora
