#pragma once

#include "common/ErrorLog.h"
#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>

namespace mivora::lineviews {

inline constexpr QStringView kCrLf = u"\r\n";

/// Calls `each(line)` for every line of `text` as the line list has it, without copying a line: the parts
/// between CR LF, the part after the last CR LF only when it is not empty, and the whole text (even the
/// empty one) when it holds no CR LF. Returns the number of lines.
template <typename Each> qsizetype forEachLine(QStringView text, Each&& each) {
    qsizetype start = 0;
    qsizetype count = 0;
    for (;;) {
        const qsizetype found = text.indexOf(kCrLf, start);
        if (found < 0)
            break;
        each(text.sliced(start, found - start));
        ++count;
        start = found + 2;
    }
    if (count == 0 || start < text.size()) {
        each(text.sliced(start));
        ++count;
    }
    return count;
}

/// Writes the lines' results into `buffer`, CR LF between them and none after the last: `line(view, buffer)`
/// writes one line's result. The result is never longer than `expected`, which takes the storage once.
template <typename Line>
QString joinLines(QStringView text, qsizetype expected, Line&& line,
                  TextBuffer& buffer = workBuffers().text) {
    buffer.begin(expected);
    try {
        bool first = true;
        forEachLine(text, [&](QStringView view) {
            if (!first)
                buffer.write(kCrLf);
            first = false;
            line(view, buffer);
        });
    } catch (...) {
        buffer.release();
        throw;
    }
    return buffer.take();
}

} // namespace mivora::lineviews
