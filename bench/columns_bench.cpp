// The column, list and numbering commands on 10 MB and 50 MB texts, each beside the command-line tool a user
// would reach for instead and beside `mivora text` doing the same as a filter, all fed the same text through
// a pipe in the same run.
#include "CommandComparison.h"

#include <map>

using namespace mivora;

namespace {

/// A text of about `megabytes` MB made once per size from lines `line(i)` for i = 0, 1, ...
template <typename Line> const QString& madeOnce(std::map<int, QString>& made, int megabytes, Line&& line) {
    QString& text = made[megabytes];
    if (!text.isEmpty())
        return text;
    const qsizetype size = qsizetype(megabytes) * 1000 * 1000;
    text.reserve(size + 100);
    for (int i = 0; text.size() < size; ++i)
        text += line(i);
    return text;
}

/// Lines of about 30 characters, each starting with the pattern the numbering replaces.
const QString& input(int megabytes) {
    static std::map<int, QString> made;
    return madeOnce(made, megabytes,
                    [](int i) { return QStringLiteral("# item%1 column %2 value\r\n").arg(i).arg(i % 13); });
}

/// Comma lists of 101 items each, as the comma list writes them, for the way back to lines.
const QString& commaLists(int megabytes) {
    static std::map<int, QString> made;
    return madeOnce(made, megabytes, [](int i) {
        return QStringLiteral("item%1").arg(i) +
               (i % 101 == 100 ? QStringLiteral("\r\n") : QStringLiteral(","));
    });
}

const bool registered = [] {
    bench::registerCommandComparisons(
        {
            {"keep-from-column:cut", "keep-from-column", {"--column=8"}, input, "cut", {"-c8-"}},
            {"keep-before-column:cut", "keep-before-column", {"--column=12"}, input, "cut", {"-c1-11"}},
            {"comma-list:paste", "comma-list", {}, input, "paste", {"-sd,"}},
            {"comma-list:tr", "comma-list", {}, input, "tr", {"\n", ","}},
            {"comma-list-to-lines:tr", "comma-list-to-lines", {}, commaLists, "tr", {",", "\n"}},
            // The same job as the command: the pattern as plain text, every occurrence in a line, the
            // number moving on only after a line that held it, a line without it trimmed of spaces.
            // (`gsub` would read the pattern as a regular expression, and with a replacement that changes on
            // every line the system's awk slows down with each line: minutes for 10 MB.)
            {"number-pattern:awk",
             "number-pattern",
             {"--pattern=#"},
             input,
             "awk",
             {"-v", "p=#", "-v", "k=1", "-v", "step=1",
              "{ rest = $0; out = \"\"; n = 0;"
              "  while ((at = index(rest, p)) > 0) {"
              "    out = out substr(rest, 1, at - 1) k; rest = substr(rest, at + length(p)); n = 1 }"
              "  if (n) { print out rest; k += step } else { gsub(/^ +| +$/, \"\"); print } }"}},
            // Numbers in front of the lines: the same output on this text, which has no blank lines (the
            // command drops those, nl keeps them unnumbered).
            {"prefix-lines:nl", "prefix-lines", {"--enumerate", "--text=## "}, input, "nl", {"-w1", "-s "}},
        },
        MIVORA_BINARY);
    return true;
}();

} // namespace
