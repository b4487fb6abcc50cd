/*
 * Times each text command three ways on the same text. inProcess looks up the command in the table
 * and fills its form records from the defaults and then the `--name=value` options. It then calls
 * compute repeatedly with a work buffer big enough for any result. piped converts the text to
 * LF-ended UTF-8 once and starts a fresh child process per iteration, feeding it the whole input
 * before reading its output. Each benchmark records the size of its last output as out_chars, so
 * the runs can be compared.
 */
#include "CommandComparison.h"

#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <limits>

namespace mivora::bench {

namespace {

// The piped tools get LF line ends while the in-process command keeps CR LF. Their out_chars can
// therefore differ by the line ends alone.
QByteArray systemText(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

QByteArray pipeThrough(const QString& program, const QStringList& arguments, const QByteArray& in) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale makes every tool handle the bytes the same way, whatever the user's locale is.
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForStarted();
    process.write(in);
    // Closing stdin gives the child end-of-file, so filters such as tr or paste finish.
    // waitForFinished(-1) then waits with no timeout.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void inProcess(benchmark::State& state, const CommandComparison& comparison, int megabytes) {
    // The work buffer of an installation whose MemoryAllocation holds the largest result.
    WorkBuffers buffers(std::numeric_limits<qint32>::max());
    // A name missing from the table skips this benchmark instead of stopping the run.
    const TextCommand* command = findTextCommand(comparison.name);
    if (!command) {
        state.SkipWithError("no such command");
        return;
    }
    InputFormRecords records;
    // The command's own defaults go in first, so the options below only override them.
    if (command->prepare)
        command->prepare(records);
    for (const QString& option : comparison.options) {
        // For "--column=8", the part before '=' is "--column" and mid(2) leaves "column"; the
        // value is "8". For "--enumerate" the value is empty. Options matching no command option
        // are ignored.
        const QString name = option.section('=', 0, 0).mid(2);
        for (const CommandOption& o : command->options)
            if (o.name == name)
                (void)setParameter(records, o.parameter, option.section(QLatin1Char('='), 1));
    }
    const QString& text = comparison.input(megabytes);
    qsizetype size = 0;
    for (auto _ : state) {
        const CommandResult result = command->compute(text, records, std::nullopt, buffers);
        // The loop still runs after a failure, but the skip marks the figures as invalid.
        if (result.kind != CommandResult::Kind::Done)
            state.SkipWithError("the command failed");
        size = result.text.size();
        benchmark::DoNotOptimize(result.text.constData());
    }
    state.counters["out_chars"] = double(size);
}

void piped(benchmark::State& state, const QString& program, const QStringList& arguments,
           const QString& text) {
    // The conversion happens before the loop, so it is not part of the timed work.
    const QByteArray in = systemText(text);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = pipeThrough(program, arguments, in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["out_chars"] = double(size);
}

} // namespace

void registerCommandComparisons(const std::vector<CommandComparison>& comparisons,
                                const QString& mivoraBinary) {
    for (const CommandComparison& comparison : comparisons)
        for (int megabytes : {10, 50}) {
            const std::string suffix = comparison.label + "/" + std::to_string(megabytes) + "MB";
            // The 10 MB runs repeat three times and the 50 MB runs once.
            const int iterations = megabytes == 10 ? 3 : 1;
            benchmark::RegisterBenchmark(("Mivora/" + suffix).c_str(), inProcess, comparison, megabytes)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
            // The work happens in a child process, so wall time is measured; this process's CPU
            // time would miss it.
            benchmark::RegisterBenchmark(("Tool/" + suffix).c_str(),
                                         [comparison, megabytes](benchmark::State& state) {
                                             piped(state, comparison.tool, comparison.toolArguments,
                                                   comparison.input(megabytes));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(iterations);
            benchmark::RegisterBenchmark(("MivoraText/" + suffix).c_str(),
                                         [comparison, megabytes, mivoraBinary](benchmark::State& state) {
                                             // This runs, for example, `mivora text
                                             // keep-from-column --column=8` as a filter on the
                                             // same input.
                                             piped(state, mivoraBinary,
                                                   QStringList{"text", comparison.name} + comparison.options,
                                                   comparison.input(megabytes));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(iterations);
        }
}

} // namespace mivora::bench
