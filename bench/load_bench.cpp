// Loading 60,000 items (folders and texts six levels deep, half of them Shared) from SQLite and from
// PostgreSQL into the item table with their paths, then looking every row up and computing its path again.
#include "BenchData.h"
#include "TestSupport.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/Database.h"
#include "platform/MenuStore.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>

using namespace mivora;

namespace {

struct Installation {
    test::TempProfile profile;
    bench::Databases databases;
    Session session;
    bool ready = false;
};

std::unique_ptr<Installation> install(bool postgres, int itemsPerDatabase) {
    auto inst = std::make_unique<Installation>();
    inst->databases = bench::makeDatabases(inst->profile, postgres);
    const QStringList& connections = inst->databases.connections;
    if (connections.isEmpty())
        return inst;
    bench::fillItemDatabase(connections[0], kModeShared, itemsPerDatabase);
    bench::fillItemDatabase(connections[1], kModePersonal, itemsPerDatabase);
    inst->profile.writeDataFile("options.dat", inst->databases.options);
    inst->session.options.init();
    inst->ready = inst->session.options.bSharedUse;
    return inst;
}

void loadEverything(Installation& inst, ItemTables& tables) {
    tables.resetClipTable();
    tables.SystemItemBoundary = -1;
    ItemDatabase db(inst.session, tables);
    db.loadSharedAtStartUp();
    db.DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
}

// Kept until main ends, so that the PostgreSQL databases are dropped while the drivers are still loaded; by
// engine (PostgreSQL or not) and number of items.
std::map<std::pair<bool, int>, std::unique_ptr<Installation>> g_installations;

Installation& installation(bool postgres, int items) {
    auto& inst = g_installations[{postgres, items}];
    if (!inst)
        inst = install(postgres, items / 2);
    return *inst;
}

void BM_Load(benchmark::State& state, bool postgres) {
    const int items = static_cast<int>(state.range(0));
    Installation* inst = &installation(postgres, items);
    if (!inst->ready) {
        state.SkipWithError("no PostgreSQL server configured (MIVORA_PG_HOST)");
        return;
    }
    ItemTables tables(64000, 190);
    for (auto _ : state)
        loadEverything(*inst, tables);
    if (tables.ClipCount + 1 != items)
        state.SkipWithError("not every item was loaded");
    state.counters["items"] = tables.ClipCount + 1;
    // A lookup that fails writes a record, so a clean load leaves the log empty.
    state.counters["log_records"] =
        static_cast<double>(inst->profile.logText().count(QLatin1String("Err Number:")));
    // What the loaded items hold on the heap, table included, from an empty table of the default capacity.
    const std::size_t before = mallinfo2().uordblks;
    {
        ItemTables fresh(64000, 190);
        loadEverything(*inst, fresh);
        state.counters["heap_bytes_per_item"] =
            static_cast<double>(mallinfo2().uordblks - before) / std::max(fresh.ClipCount + 1, 1);
    }
}

void BM_LookupAndPathOfEveryRow(benchmark::State& state) {
    Installation& inst = installation(false, static_cast<int>(state.range(0)));
    ItemTables tables(64000, 190);
    loadEverything(inst, tables);
    for (auto _ : state) {
        qint64 found = 0;
        for (qint32 i = 0; i <= tables.ClipCount; ++i) {
            const ClipRecord& row = tables.clip(i);
            found += tables.GetIndexFromClipKey(row.lClipKey, row.DBMode);
            bool strip = true;
            benchmark::DoNotOptimize(tables.getFullyQualifiedName(row.lClipKey, row.DBMode, strip, true));
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = tables.ClipCount + 1;
}

// Menus are data until shown: one popup per folder and one entry per item for every loaded row.
void BM_BuildMenusForEveryItem(benchmark::State& state) {
    Installation* inst = &installation(false, static_cast<int>(state.range(0)));
    ItemTables tables(64000, 190);
    loadEverything(*inst, tables);
    ItemDatabase db(inst->session, tables);
    std::size_t menus = 0;
    for (auto _ : state) {
        platform::MenuStore store;
        MenuBuilder builder(inst->session, tables, db, store, nullptr);
        builder.BuildTemporaryMenus(0, tables.ClipCount, tables.clipRows());
        menus = store.size();
    }
    state.counters["items"] = tables.ClipCount + 1;
    state.counters["popups"] = static_cast<double>(menus);
}

} // namespace

BENCHMARK(BM_BuildMenusForEveryItem)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, SQLite, false)
    ->Arg(30000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Load, PostgreSQL, true)
    ->Arg(30000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_LookupAndPathOfEveryRow)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_installations.clear();
    return 0;
}
