// The line commands on 10 MB and 50 MB texts, each beside the command-line tool a user would reach for
// instead and beside `mivora text` doing the same as a filter, all fed the same text through a pipe in the
// same run. Two inputs: one whose first line is 1 MB long, one with many duplicate lines.
#include "CommandComparison.h"

#include <map>

using namespace mivora;

namespace {

enum class Input { LongFirstLine, Duplicates };

const QString& input(Input kind, int megabytes) {
    static std::map<std::pair<Input, int>, QString> made;
    QString& text = made[{kind, megabytes}];
    if (!text.isEmpty())
        return text;
    const qsizetype size = qsizetype(megabytes) * 1000 * 1000;
    text.reserve(size + 100);
    if (kind == Input::LongFirstLine)
        text += QStringLiteral("lorem ipsum ").repeated(1000 * 1000 / 12) + QStringLiteral("\r\n");
    for (int i = 0; text.size() < size; ++i) {
        if (i % 20 == 0)
            text += QStringLiteral("   \r\n");
        const int item = kind == Input::Duplicates ? i % 997 : i;
        text += QStringLiteral("  item%1 \tcolumn %2 value  \r\n").arg(item).arg(i % 13);
    }
    return text;
}

const bool registered = [] {
    const auto text = [](Input kind) {
        return [kind](int megabytes) -> const QString& { return input(kind, megabytes); };
    };
    const auto longFirstLine = text(Input::LongFirstLine);
    const auto duplicates = text(Input::Duplicates);
    bench::registerCommandComparisons(
        {
            {"sort", "sort", {"--column=3"}, longFirstLine, "sort", {"-s", "-k1.3"}},
            {"remove-duplicates", "remove-duplicates", {}, duplicates, "awk", {"!s[$0]++"}},
            {"remove-blank-lines", "remove-blank-lines", {}, duplicates, "grep", {"-v", "^ *$"}},
            {"trim", "trim", {}, longFirstLine, "sed", {"s/^ *//;s/ *$//"}},
            {"remove-lines-with",
             "remove-lines-with",
             {"--word=item1"},
             longFirstLine,
             "grep",
             {"-viF", "item1"}},
            {"words-to-lines", "words-to-lines", {}, duplicates, "tr", {"-s", " \t", "\n\n"}},
            {"expand-tabs", "expand-tabs", {"--tab-width=8"}, duplicates, "expand", {"-t", "8"}},
        },
        MIVORA_BINARY);
    return true;
}();

} // namespace
