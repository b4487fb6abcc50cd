// The list compare and the replace beside the shell pipelines a user would reach for instead, fed the same
// text through a pipe in the same run: ten lists of 50,000 lines compared against `sort | uniq -c` over all
// of them, and the tabs of a 50 MB text replaced against sed.
#include "text/TextBuffer.h"
#include "text/compare/ListCompare.h"
#include "text/compare/TextReplace.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <limits>
#include <sys/resource.h>

using namespace mivora;

namespace {

constexpr int kLists = 10;
constexpr int kLinesPerList = 50000;

/// List L holds the items L * 5,000 to L * 5,000 + 49,999, every tenth written in lower case, so that the
/// lists overlap in every combination of neighbours and 95,000 items are distinct.
const std::vector<QString>& lists() {
    static const std::vector<QString> made = [] {
        std::vector<QString> all;
        for (int l = 0; l < kLists; ++l) {
            QString text;
            text.reserve(qsizetype(kLinesPerList) * 32);
            for (int i = 0; i < kLinesPerList; ++i) {
                const int item = l * 5000 + i;
                text += (item % 10 == 0 ? QStringLiteral("customer record %1 of the list\r\n")
                                        : QStringLiteral("Customer Record %1 of the List\r\n"))
                            .arg(item);
            }
            all.push_back(text);
        }
        return all;
    }();
    return made;
}

const QString& tabbedText() {
    static const QString made = [] {
        const qsizetype size = qsizetype(50) * 1000 * 1000;
        QString text;
        text.reserve(size + 100);
        for (int i = 0; text.size() < size; ++i)
            text += QStringLiteral("%1\tcolumn two\tcolumn three\t\tlast %2\r\n").arg(i).arg(i % 13);
        return text;
    }();
    return made;
}

QByteArray systemText(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

/// The processor time the finished child processes have used so far, in milliseconds: on a shared machine the
/// pipelines' wall time depends on how many processes compete, so their own time is counted beside it.
double childCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QByteArray pipeThrough(const QString& command, const QByteArray& in) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    process.waitForStarted();
    process.write(in);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void BM_CompareTenLists(benchmark::State& state) {
    TextBuffer buffer(std::numeric_limits<qint32>::max());
    const compare::CompareOptions options{state.range(0) != 0, false};
    qsizetype size = 0;
    for (auto _ : state) {
        compare::ListCompare compare;
        for (int l = 0; l < kLists; ++l)
            compare.add(QString::number(l), lists()[std::size_t(l)]);
        const QString report = compare.analyse(options, buffer);
        size = report.size();
        benchmark::DoNotOptimize(report.constData());
    }
    state.counters["out_chars"] = double(size);
}

void BM_SortUniqTenLists(benchmark::State& state) {
    QString all;
    for (const QString& list : lists())
        all += list;
    const QByteArray in = systemText(all);
    const double before = childCpuMs();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = pipeThrough(QStringLiteral("sort -f | uniq -ic"), in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["child_cpu_ms"] = (childCpuMs() - before) / double(state.iterations());
    state.counters["out_chars"] = double(size);
}

void BM_ReplaceTabs50MB(benchmark::State& state) {
    const QString& text = tabbedText();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString out = compare::replaceAll(text, QStringLiteral("\t"), QStringLiteral("    "));
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["out_chars"] = double(size);
}

void BM_SedTabs50MB(benchmark::State& state) {
    const QByteArray in = systemText(tabbedText());
    const double before = childCpuMs();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = pipeThrough(QStringLiteral("sed 's/\\t/    /g'"), in);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["child_cpu_ms"] = (childCpuMs() - before) / double(state.iterations());
    state.counters["out_chars"] = double(size);
}

// /0 compares as typed, /1 with Trim; both ignore case, as `sort -f | uniq -ic` does.
BENCHMARK(BM_CompareTenLists)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortUniqTenLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaceTabs50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SedTabs50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
