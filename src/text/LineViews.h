#pragma once

#include "common/ErrorLog.h"
#include "text/ResultWriter.h"
#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>
#include <utility>

namespace mivora::lineviews {

inline constexpr QStringView kCrLf = u"\r\n";

/// Calls `each(line)` for every line of `text` as the line list has it, without copying a line: the parts
/// between CR LF, the part after the last CR LF only when it is not empty, and the whole text (even the
/// empty one) when it holds no CR LF. Returns the number of lines.
template <typename Each> qsizetype forEachLine(QStringView text, Each&& each) {
    qsizetype start = 0;
    qsizetype count = 0;
    // The line feed is looked for alone, which Qt does many characters at a time; a lone one is no line end.
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        if (at == 0 || text[at - 1] != u'\r')
            continue;
        each(text.sliced(start, at - 1 - start));
        ++count;
        start = at + 1;
    }
    if (count == 0 || start < text.size()) {
        each(text.sliced(start));
        ++count;
    }
    return count;
}

/// The first line as `forEachLine` gives it.
inline QStringView firstLine(QStringView text) {
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        if (at > 0 && text[at - 1] == u'\r')
            return text.first(at - 1);
    return text;
}

/// The lines' results, CR LF between them and none after the last, held to the capacity of `buffer`:
/// `line(view, out)` writes one line's result into the `ResultWriter` `out`. The result is never longer than
/// `expected`, which takes the storage once.
template <typename Line>
QString joinLines(QStringView text, qsizetype expected, Line&& line, const TextBuffer& buffer) {
    ResultWriter out(buffer, expected);
    bool first = true;
    forEachLine(text, [&](QStringView view) {
        if (!first)
            out.write(kCrLf);
        first = false;
        line(view, out);
    });
    return out.take();
}

/// `joinLines` where `length(view)` tells a line's result's length beforehand without searching: the lines
/// are walked twice, and the result gets its exact storage instead of the text's, which would be given back
/// by copying a shorter result into storage of its own.
template <typename Length, typename Line>
QString joinLinesOfLength(QStringView text, Length&& length, Line&& line, const TextBuffer& buffer) {
    qsizetype size = 0;
    const qsizetype lines = forEachLine(text, [&](QStringView view) { size += length(view); });
    size += 2 * (lines - 1);
    return joinLines(text, size, std::forward<Line>(line), buffer);
}

} // namespace mivora::lineviews
