// The column, list and numbering commands on 10 MB and 50 MB texts, each beside the command-line tool a user
// would reach for instead and beside `mivora text` doing the same as a filter, all fed the same text through
// a pipe in the same run.
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <limits>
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

QByteArray systemText(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

struct Comparison {
    const char* label;   ///< the benchmark's name: the command and what it is compared with
    const char* name;    ///< the command's name in the table and for `mivora text`
    QStringList options; ///< for `mivora text`, and set on the form's answer in process
    QString tool;
    QStringList toolArguments;
};

const std::vector<Comparison>& comparisons() {
    static const std::vector<Comparison> all = {
        {"keep-from-column:cut", "keep-from-column", {"--column=8"}, "cut", {"-c8-"}},
        {"keep-before-column:cut", "keep-before-column", {"--column=12"}, "cut", {"-c1-11"}},
        {"comma-list:paste", "comma-list", {}, "paste", {"-sd,"}},
        {"comma-list:tr", "comma-list", {}, "tr", {"\n", ","}},
        {"number-pattern:awk",
         "number-pattern",
         {"--pattern=#"},
         "awk",
         {"{ if (gsub(/#/, k)) k++ } 1", "k=1"}},
        {"number-pattern:nl", "number-pattern", {"--pattern=#"}, "nl", {"-ba"}},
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
    const QString& text = input(megabytes);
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
    const QByteArray in = systemText(input(megabytes));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = pipeThrough(comparison.tool, comparison.toolArguments, in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["out_chars"] = double(size);
}

void filter(benchmark::State& state, const Comparison& comparison, int megabytes) {
    const QByteArray in = systemText(input(megabytes));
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
            const std::string suffix = std::string(comparison.label) + "/" + std::to_string(megabytes) + "MB";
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
