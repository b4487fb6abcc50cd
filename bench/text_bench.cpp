// Template expansion over 100,000 clipboard rows and upper case on a 10 MB text, each beside the command-line
// tool a user would reach for instead (awk, tr), fed the same text through a pipe in the same run.
#include "text/SimpleCommands.h"
#include "text/TemplateExpansion.h"
#include "text/TextBuffer.h"

#include <QProcess>
#include <benchmark/benchmark.h>

using namespace mivora;

namespace {

constexpr int kRows = 100000;
// This is ten million characters, not bytes. The Latin-1 copy passed to tr is ten million bytes.
constexpr qsizetype kUpperCaseSize = 10 * 1000 * 1000;

// The awk script below rebuilds this line from a counter and the three comma-separated fields.
const QString kTemplate = QStringLiteral("insert into people values (##, '%1', '%2', %3);");

// Built once on the first call, so building is never timed. For example, row 1000 is
// "name1000,city23,7000\r\n", because 1000 % 977 is 23.
const QString& clipboardRows() {
    static const QString rows = [] {
        QString text;
        for (int i = 0; i < kRows; ++i)
            text += QStringLiteral("name%1,city%2,%3\r\n").arg(i).arg(i % 977).arg(i * 7);
        return text;
    }();
    return rows;
}

const QString& tenMegabytes() {
    static const QString text = [] {
        const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789.\r\n");
        QString all;
        // The line is 58 characters, so the last append can overshoot by up to one line. Reserving
        // that much avoids a reallocation. For example, 172,414 lines make 10,000,012 characters.
        all.reserve(kUpperCaseSize + line.size());
        while (all.size() < kUpperCaseSize)
            all += line;
        // Cuts to exactly ten million characters, which leaves the last line partial.
        all.truncate(kUpperCaseSize);
        return all;
    }();
    return text;
}

// The tool's whole run: start, feed stdin, collect stdout.
QByteArray pipeThrough(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    process.waitForStarted();
    process.write(input);
    // Closing stdin gives the tool end of input. Without it, tools that read to the end would
    // never finish.
    process.closeWriteChannel();
    // There is no timeout, so a hung tool stalls the benchmark.
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void BM_ExpandTemplate(benchmark::State& state) {
    // The default installation's MEMORYALLOCATION.
    WorkBuffers buffers(WorkBuffers::textCapacityFor(20000000));
    const QString& rows = clipboardRows();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString result = ExpandTemplate(kTemplate, rows, buffers);
        size = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["rows"] = kRows;
    state.counters["out_chars"] = double(size);
}
BENCHMARK(BM_ExpandTemplate)->Unit(benchmark::kMillisecond);

void BM_ExpandTemplate_Awk(benchmark::State& state) {
    const QByteArray input = clipboardRows().toUtf8();
    // Fields are split at commas and each row's \r is stripped. Empty lines are skipped by the NF
    // test. The counter n starts at 0.
    const QString script = QStringLiteral(
        "BEGIN { FS = \",\"; ORS = \"\\r\\n\" } { sub(/\\r$/, \"\") } "
        "NF { print \"insert into people values (\" n++ \", '\" $1 \"', '\" $2 \"', \" $3 \");\" }");
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray result = pipeThrough(QStringLiteral("awk"), {script}, input);
        size = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.counters["out_chars"] = double(size);
}
BENCHMARK(BM_ExpandTemplate_Awk)->Unit(benchmark::kMillisecond);

void BM_UpperCase(benchmark::State& state) {
    const QString& text = tenMegabytes();
    WorkBuffers buffers;
    for (auto _ : state) {
        // Each pass starts from the untouched source text.
        QString result = text;
        RunSimpleCommand(696, result, buffers);
        benchmark::DoNotOptimize(result.constData());
    }
    // Counts characters as bytes, ten million per pass.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UpperCase)->Unit(benchmark::kMillisecond);

void BM_UpperCase_Tr(benchmark::State& state) {
    const QByteArray input = tenMegabytes().toLatin1();
    for (auto _ : state) {
        const QByteArray result =
            pipeThrough(QStringLiteral("tr"), {QStringLiteral("a-z"), QStringLiteral("A-Z")}, input);
        benchmark::DoNotOptimize(result.constData());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_UpperCase_Tr)->Unit(benchmark::kMillisecond);

} // namespace
