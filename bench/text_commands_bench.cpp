// The line commands on 10 MB and 50 MB texts, each beside the command-line tool a user would reach for
// instead and beside `mivora text` doing the same as a filter, all fed the same text through a pipe in the
// same run. Two inputs: one whose first line is 1 MB long, one with many duplicate lines.
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <limits>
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

QByteArray systemText(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

struct Comparison {
    const char* name;    ///< the command's name in the table and for `mivora text`
    QStringList options; ///< for `mivora text`, and set on the form's answer in process
    Input kind;
    QString tool;
    QStringList toolArguments;
};

const std::vector<Comparison>& comparisons() {
    static const std::vector<Comparison> all = {
        {"sort", {"--column=3"}, Input::LongFirstLine, "sort", {"-s", "-k1.3"}},
        {"remove-duplicates", {}, Input::Duplicates, "awk", {"!s[$0]++"}},
        {"remove-blank-lines", {}, Input::Duplicates, "grep", {"-v", "^ *$"}},
        {"trim", {}, Input::LongFirstLine, "sed", {"s/^ *//;s/ *$//"}},
        {"remove-lines-with", {"--word=item1"}, Input::LongFirstLine, "grep", {"-viF", "item1"}},
        {"words-to-lines", {}, Input::Duplicates, "tr", {"-s", " \t", "\n\n"}},
        {"expand-tabs", {"--tab-width=8"}, Input::Duplicates, "expand", {"-t", "8"}},
    };
    return all;
}

QByteArray pipeThrough(const QString& program, const QStringList& arguments, const QByteArray& in) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForStarted();
    process.write(in);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void inProcess(benchmark::State& state, const Comparison& comparison, int megabytes) {
    // The work buffer of an installation whose MemoryAllocation holds the largest result.
    workBuffers().text.allocate(std::numeric_limits<qint32>::max());
    const TextCommand* command = findTextCommand(QString::fromLatin1(comparison.name));
    InputFormRecords records;
    if (command->prepare)
        command->prepare(records);
    for (const QString& option : comparison.options) {
        const QString name = option.section('=', 0, 0).mid(2);
        for (const CommandOption& o : command->options)
            if (o.name == name)
                setParameter(records, o.parameter, option.section('=', 1), nullptr);
    }
    const QString& text = input(comparison.kind, megabytes);
    qsizetype size = 0;
    for (auto _ : state) {
        const CommandResult result = command->compute(text, records, std::nullopt);
        if (result.kind != CommandResult::Kind::Done)
            state.SkipWithError("the command failed");
        size = result.text.size();
        benchmark::DoNotOptimize(result.text.constData());
    }
    state.counters["out_chars"] = double(size);
}

void tool(benchmark::State& state, const Comparison& comparison, int megabytes) {
    const QByteArray in = systemText(input(comparison.kind, megabytes));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = pipeThrough(comparison.tool, comparison.toolArguments, in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["out_chars"] = double(size);
}

void filter(benchmark::State& state, const Comparison& comparison, int megabytes) {
    const QByteArray in = systemText(input(comparison.kind, megabytes));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out =
            pipeThrough(MIVORA_BINARY, QStringList{"text", comparison.name} + comparison.options, in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["out_chars"] = double(size);
}

const bool registered = [] {
    for (const Comparison& comparison : comparisons())
        for (int megabytes : {10, 50}) {
            const std::string suffix = std::string(comparison.name) + "/" + std::to_string(megabytes) + "MB";
            const int iterations = megabytes == 10 ? 3 : 1;
            benchmark::RegisterBenchmark(("Mivora/" + suffix).c_str(), inProcess, comparison, megabytes)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
            benchmark::RegisterBenchmark(("Tool/" + suffix).c_str(), tool, comparison, megabytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(iterations);
            benchmark::RegisterBenchmark(("MivoraText/" + suffix).c_str(), filter, comparison, megabytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(iterations);
        }
    return true;
}();

} // namespace
