// Every row of the text command table: the first bytes choose the row, the next its parameters (each option
// the row has, set or not, with any value), the rest the working text and a second text. The row runs as
// `mivora text` runs it, once without and once with the second text.
#include "FuzzSupport.h"
#include "common/ErrorLog.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <cstdlib>
#include <vector>

using namespace mivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::usePrivateProfile();
    // Joining the copied files reads the files the text names and writes one the input names: on fuzzed
    // paths that could read a device without end or overwrite any file, so that row is left out.
    static const std::vector<const TextCommand*> table = [] {
        std::vector<const TextCommand*> rows;
        for (const TextCommand& c : textCommands())
            if (c.key != 658)
                rows.push_back(&c);
        return rows;
    }();
    FuzzedDataProvider in(data, size);
    const TextCommand& command = *table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)];

    // Large enough for every ordinary result, small enough that a runaway one fails instead of taking the
    // machine's memory.
    WorkBuffers buffers(in.ConsumeIntegralInRange<qsizetype>(0, 1 << 20));

    InputFormRecords records;
    if (command.prepare)
        command.prepare(records);
    for (const CommandOption& option : command.options) {
        if (!in.ConsumeBool())
            continue;
        const QString value = isFlag(option.parameter) ? QString() : fuzz::takeText(in, 256);
        (void)setParameter(records, option.parameter, value);
    }
    const QString second = fuzz::takeText(in, 4096);
    const QString text = fuzz::restText(in);

    if (command.check && command.check(text, records))
        return 0;
    for (const std::optional<QString>& secondText :
         {std::optional<QString>(), std::optional<QString>(second)}) {
        try {
            const CommandResult result = command.compute(text, records, secondText, buffers);
            if (result.kind != CommandResult::Kind::Done && !result.text.isEmpty())
                std::abort(); // only a finished command has a text to write back
        } catch (const Failure&) {
            // Logged and reported by the caller; the working text stays.
        }
    }
    return 0;
}
