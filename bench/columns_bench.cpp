// The column, list and numbering commands on 10 MB and 50 MB texts, each beside the command-line tool a user
// would reach for instead and beside `mivora text` doing the same as a filter, all fed the same text through
// a pipe in the same run.
#include "CommandComparison.h"

#include <map>

using namespace mivora;

namespace {

/// Lines of about 30 characters, each starting with the pattern the numbering replaces.
const QString& input(int megabytes) {
    static std::map<int, QString> made;
    QString& text = made[megabytes];
    if (!text.isEmpty())
        return text;
    const qsizetype size = qsizetype(megabytes) * 1000 * 1000;
    text.reserve(size + 100);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("# item%1 column %2 value\r\n").arg(i).arg(i % 13);
    return text;
}

const bool registered = [] {
    bench::registerCommandComparisons(
        {
            {"keep-from-column:cut", "keep-from-column", {"--column=8"}, input, "cut", {"-c8-"}},
            {"keep-before-column:cut", "keep-before-column", {"--column=12"}, input, "cut", {"-c1-11"}},
            {"comma-list:paste", "comma-list", {}, input, "paste", {"-sd,"}},
            {"comma-list:tr", "comma-list", {}, input, "tr", {"\n", ","}},
            {"number-pattern:awk",
             "number-pattern",
             {"--pattern=#"},
             input,
             "awk",
             {"{ if (gsub(/#/, k)) k++ } 1", "k=1"}},
            {"number-pattern:nl", "number-pattern", {"--pattern=#"}, input, "nl", {"-ba"}},
        },
        MIVORA_BINARY);
    return true;
}();

} // namespace
