// Remove and keep lines in a list, N lines against a list of N lines, for N from 10,000 to 100,000: the time
// per line stays the same however long the list is, where testing every line against every entry grows with
// N. Beside it, Insert Text's result against the memory it took at the peak.
#include "text/TextBuffer.h"
#include "text/commands/LineListCommands.h"
#include "text/commands/MainProcessLoop.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace mivora;

namespace {

/// `count` lines "record <i> of the list"; every third line of the text is in the list (`offset` 0 and 1
/// give the text and the list), in another case, so that a case-blind test finds them.
QString records(int count, int offset) {
    QString text;
    text.reserve(qsizetype(count) * 28);
    for (int i = 0; i < count; ++i)
        text += (offset == 0 ? QStringLiteral("record %1 of the list\r\n")
                             : QStringLiteral("RECORD %1 OF THE LIST\r\n"))
                    .arg(i * (offset == 0 ? 1 : 3));
    return text;
}

void removeLinesInList(benchmark::State& state, bool exact) {
    const int lines = int(state.range(0));
    const QString text = records(lines, 0);
    const QString list = records(lines, 1);
    WorkBuffers buffers(text.size() + 16);
    InputFormRecords answer;
    answer.InputForm.bExactMatch = exact;
    for (auto _ : state) {
        const CommandResult result = DeleteLines(21, text, answer, list, buffers.text);
        benchmark::DoNotOptimize(result.text.size());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_RemoveLinesInList(benchmark::State& state) {
    removeLinesInList(state, false);
}
void BM_RemoveLinesInListExact(benchmark::State& state) {
    removeLinesInList(state, true);
}
BENCHMARK(BM_RemoveLinesInList)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveLinesInListExact)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// 1,000 lines, a text of 50 kB after each: 50 million characters of result. Reports the resident peak
/// against the result's own size (the peak of the whole run so far: run it alone, with a filter).
void BM_InsertTextPeakMemory(benchmark::State& state) {
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    const QString second = QString(49, QLatin1Char('x')).append(QStringLiteral("\r\n")).repeated(1000);
    WorkBuffers buffers(qsizetype(1) << 30);
    InputFormRecords answer;
    answer.InputForm.sField2 = QStringLiteral("1");
    qsizetype size = 0;
    for (auto _ : state) {
        const CommandResult result = MainProcessLoop(43, text, answer, second, buffers);
        size = result.text.size();
        benchmark::DoNotOptimize(size);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["result_MB"] = double(size) * 2 / 1e6;
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1e3;
}
BENCHMARK(BM_InsertTextPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
