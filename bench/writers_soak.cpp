// Ten programs adding 500 Shared items each at the same moment, on SQLite and on the test command's
// PostgreSQL server: every item stored must be stored once, under a key of its own, with its body. Each
// writer is a process of its own that adds items as the running program does
// (`ItemDatabase::AddNewItemToTable`).
#include "BenchData.h"
#include "TestSupport.h"
#include "platform/Database.h"
#include "store/Schema.h"

#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace mivora;

namespace {

constexpr int kWriters = 10;
constexpr int kItemsEach = 500;

qint64 scalar(platform::Connection& connection, const QString& sql) {
    auto rows = connection.open(sql);
    return rows.eof() ? -1 : rows.value(0).toLongLong();
}

void BM_TenWritersAtOnce(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempProfile profile;
        bench::Databases databases = bench::makeDatabases(profile, postgres);
        if (databases.connections.isEmpty()) {
            state.ResumeTiming();
            state.SkipWithError("no PostgreSQL server (MIVORA_PG_*)");
            break;
        }
        const QString shared = databases.connections.front();
        {
            platform::Connection connection(shared);
            store::createItemTables(connection);
        }
        profile.writeDataFile("options.dat", databases.options);
        std::vector<std::unique_ptr<QProcess>> writers;
        state.ResumeTiming();

        for (int i = 0; i < kWriters; ++i) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writers.back()->start(QStringLiteral(MIVORA_ADDER_BINARY),
                                  {QString::number(kItemsEach), QStringLiteral("writer%1").arg(i)});
        }
        int failedWriters = 0;
        for (auto& writer : writers)
            if (!writer->waitForFinished(600000) || writer->exitStatus() != QProcess::NormalExit ||
                writer->exitCode() != 0)
                ++failedWriters;

        state.PauseTiming();
        platform::Connection connection(shared);
        const qint64 live =
            scalar(connection, "select count(*) from ClipboardItems where itemDeleted is null");
        const qint64 keys = scalar(
            connection, "select count(distinct lclipkey) from ClipboardItems where itemDeleted is null");
        const qint64 captions = scalar(
            connection, "select count(distinct smenutext) from ClipboardItems where itemDeleted is null");
        const qint64 bodies = scalar(connection, "select count(*) from ClipboardMemo, ClipboardItems where "
                                                 "ClipboardMemo.lmemokey = ClipboardItems.lclipkey and "
                                                 "ClipboardItems.itemDeleted is null");
        state.counters["writers_failed"] = failedWriters;
        state.counters["items"] = double(live);
        state.counters["distinct_keys"] = double(keys);
        state.counters["distinct_captions"] = double(captions);
        state.counters["bodies"] = double(bodies);
        // Nothing may be stored twice or without its body. On a server every item must be stored; a file
        // lets writers wait only a second for its lock, so there a writer that starved ends with a reported
        // failure (its process exits non-zero) and the counters say how far the writers got.
        const qint64 expected = qint64(kWriters) * kItemsEach;
        const bool consistent = keys == live && captions == live && bodies == live;
        const bool complete = !failedWriters && live == expected;
        if (!consistent || (postgres && !complete)) {
            std::fprintf(stderr,
                         "writers failed %d, items %lld, distinct keys %lld, distinct captions %lld, bodies "
                         "%lld\nlog:\n%s\n",
                         failedWriters, live, keys, captions, bodies,
                         qPrintable(profile.logText().left(4000)));
            state.ResumeTiming();
            state.SkipWithError("items were lost or stored twice: see the counters and the log");
            break;
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TenWritersAtOnce)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
