// How long the item trees take to fill from 30,000 loaded items (15,000 in each database, folders six levels
// deep): the folder picker with both databases' knowledge folders, and a tree with every item, as the
// Organizer shows it. Offscreen unless QT_QPA_PLATFORM says otherwise; "plan_ms" is the part before any
// widget is touched.
#include "BenchData.h"
#include "TestSupport.h"
#include "WidgetBenchmarks.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/gui/ctlItemSelect.h"
#include "organizer/tree/PickerMemory.h"
#include "organizer/tree/TreePlan.h"
#include "platform/Database.h"
#include "platform/MenuStore.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <benchmark/benchmark.h>
#include <memory>

using namespace mivora;

namespace {

constexpr int kItems = 30000;

/// An installation with both databases filled and loaded into the item table behind the built-in rows.
struct Loaded {
    test::TempProfile profile;
    Session session;
    ItemTables tables{64000, 190};
    std::unique_ptr<ItemDatabase> database;
    platform::MenuStore menus;
    std::unique_ptr<MenuBuilder> builder;
    bool ready = false;

    Loaded() {
        QStringList connections;
        for (const char* file : {"TeamShare.mdb", "Personal.mdb"}) {
            connections << clsOptionsRead::fileConnectionString(
                "p", profile.dataFolder() + "/database/" + file, "");
            platform::createDatabase(connections.back());
        }
        bench::fillItemDatabase(connections[0], kModeShared, kItems / 2);
        bench::fillItemDatabase(connections[1], kModePersonal, kItems / 2);
        profile.writeDataFile("options.dat",
                              "SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=MDB\nPERSONALTECHNOLOGY=MDB\n");
        session.options.init();
        database = std::make_unique<ItemDatabase>(session, tables);
        builder = std::make_unique<MenuBuilder>(session, tables, *database, menus, nullptr);
        builder->LoadRootMenuFromArray();
        tables.SystemItemBoundary = tables.ClipCount;
        database->loadSharedAtStartUp();
        database->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
        ready = session.options.bSharedUse && tables.ClipCount - tables.SystemItemBoundary == kItems;
    }
};

Loaded& loaded() {
    static Loaded instance;
    return instance;
}

int nodeCount(QTreeWidget* tree) {
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

void BM_PickerFolders(benchmark::State& state) {
    Loaded& l = loaded();
    if (!l.ready) {
        state.SkipWithError("the items were not all loaded");
        return;
    }
    tree::PickerMemory memory;
    ctlItemSelect picker;
    picker.attach(l.session, l.tables, *l.database, nullptr, memory);
    picker.show();
    double planMs = 0;
    for (auto _ : state) {
        picker.launch();
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(tree::pickerTrees(l.tables, true, true));
        planMs += clock.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    state.counters["plan_ms"] = planMs / static_cast<double>(state.iterations());
    state.counters["folders"] = nodeCount(picker.findChild<QTreeWidget*>("tvMenuNode_0")) +
                                nodeCount(picker.findChild<QTreeWidget*>("tvMenuNode_1")) - 2;
}

void BM_OrganizerTreeOfEveryItem(benchmark::State& state) {
    Loaded& l = loaded();
    if (!l.ready) {
        state.SkipWithError("the items were not all loaded");
        return;
    }
    QTreeWidget view;
    ItemTree::TVSetStyle(&view);
    view.resize(400, 600);
    view.show();
    ItemTree items(&view, l.tables);
    double planMs = 0;
    for (auto _ : state) {
        items.TVLoadOrganizerTree(true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(tree::organizerTree(l.tables, true));
        planMs += clock.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    state.counters["plan_ms"] = planMs / static_cast<double>(state.iterations());
    state.counters["nodes"] = nodeCount(&view);
}

} // namespace

BENCHMARK(BM_PickerFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganizerTreeOfEveryItem)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return mivora::bench::runWidgetBenchmarks(argc, argv);
}
