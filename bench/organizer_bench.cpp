// How long the item trees take to fill from 30,000 loaded items (15,000 in each database, folders six levels
// deep): the folder picker with both databases' knowledge folders, a tree with every item, and the Organizer
// window itself, offscreen unless QT_QPA_PLATFORM says otherwise ("plan_ms" is the part before any widget is
// touched); the Organizer of the real program on the X display, from its hot key to its window mapped. Then
// what the Organizer does to a folder of 5,000 items beside those 30,000: moving it within its database and
// to the other one, and deleting it, on SQLite files (argument 0) and on the PostgreSQL server of the test
// command (1).
#include "BenchData.h"
#include "DisplayOrSkip.h"
#include "ProgramDriver.h"
#include "TestSupport.h"
#include "WidgetBenchmarks.h"
#include "XEvents.h"
#include "common/Session.h"
#include "common/clsOptionsRead.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/dialogs/FolderDeletion.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/gui/ctlItemSelect.h"
#include "organizer/tree/PickerMemory.h"
#include "organizer/tree/TreePlan.h"
#include "organizer/window/gui/frmOrganizer.h"
#include "platform/Database.h"
#include "platform/MenuStore.h"
#include "platform/UserMessages.h"
#include "store/ItemDatabase.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"
#include "store/table/ItemTables.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
// Xlib after Qt: its macros would break Qt's headers.
#include <X11/keysym.h>

using namespace mivora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kItems = 30000;
constexpr int kFolderItems = 5000;
constexpr qint32 kSharedRoot = 2;
constexpr qint32 kPersonalRoot = 5;

/// No box may open while a benchmark runs; one that does would be a fault, and it is answered No.
class NoMessages : public platform::UserMessages {
public:
    void message(const QString&) override {}
    void error(const QString&) override {}
    void information(const QString&) override {}
    bool question(const QString&, const QString&) override { return false; }
    SaveAnswer askToSave(const QString&, const QString&) override { return SaveAnswer::Cancel; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
};

/// An installation with both databases filled and loaded into the item table behind the built-in rows. With
/// `folder`, the Shared database also holds the folder "Moved" below its knowledge root: 99 folders two
/// levels deep and 4,900 texts with bodies, 5,000 rows in all.
struct Loaded {
    test::TempProfile profile;
    bench::Databases databases;
    Session session;
    ItemTables tables{64000, 190};
    std::unique_ptr<ItemDatabase> database;
    platform::MenuStore menus;
    std::unique_ptr<MenuBuilder> builder;
    NoMessages messages;
    qint32 folderKey = 0;
    DbMode folderMode = kModeShared;
    bool ready = false;

    Loaded(bool postgres, bool folder) {
        databases = bench::makeDatabases(profile, postgres);
        const QStringList& connections = databases.connections;
        if (connections.isEmpty())
            return;
        bench::fillItemDatabase(connections[0], kModeShared, kItems / 2);
        bench::fillItemDatabase(connections[1], kModePersonal, kItems / 2);
        if (folder)
            folderKey = addFolderOfItems(connections[0], -30999 + kItems / 2);
        profile.writeDataFile("options.dat", databases.options);
        session.options.init();
        database = std::make_unique<ItemDatabase>(session, tables);
        builder = std::make_unique<MenuBuilder>(session, tables, *database, menus, nullptr);
        builder->LoadRootMenuFromArray();
        tables.SystemItemBoundary = tables.ClipCount;
        database->loadSharedAtStartUp();
        database->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
        database->setMenus(builder.get());
        ready = session.options.bSharedUse &&
                tables.ClipCount - tables.SystemItemBoundary == kItems + (folder ? kFolderItems : 0);
    }

    static qint32 addFolderOfItems(const QString& connectionString, qint32 firstKey) {
        platform::Connection c(connectionString);
        c.beginTransaction();
        qint32 next = firstKey;
        auto insert = [&](qint32 parent, qint32 style, int level, const QString& caption) {
            const qint32 key = next++;
            c.execute(
                "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted)"
                " Values (?,?,?,?,?,15,now(),now(),1,'bench','bench',0)",
                {key, style, parent, caption, level});
            if (style == kStyleText)
                c.execute("insert into ClipboardMemo (lmemokey, versionnumber, musertext) values (?, 1, ?)",
                          {key, "Text of " + caption + " kept for the team"});
            return key;
        };
        const qint32 top = insert(kSharedRoot, kStyleFolder, 1, "Moved");
        std::vector<qint32> deepest;
        for (int i = 0; i < 9; ++i) {
            const qint32 middle = insert(top, kStyleFolder, 2, QString("Moved %1").arg(i));
            for (int j = 0; j < 10; ++j)
                deepest.push_back(insert(middle, kStyleFolder, 3, QString("Moved %1-%2").arg(i).arg(j)));
        }
        for (int i = 0; next < firstKey + kFolderItems; ++i)
            insert(deepest[i % deepest.size()], kStyleText, 4, QString("Moved text %1").arg(i));
        c.commit();
        return top;
    }

    /// Forgets the texts in memory, as after a start-up, so that a move to the other database reads them.
    void forgetTexts() {
        for (qint32 row = tables.SystemItemBoundary + 1; row <= tables.ClipCount; ++row) {
            tables.clip(row).bCached = false;
            tables.clip(row).mUserText.clear();
        }
    }
};

// Kept until main ends, so that the PostgreSQL databases are dropped while the drivers are still loaded.
std::map<std::pair<bool, bool>, std::unique_ptr<Loaded>> g_loaded;

Loaded& loaded(bool postgres, bool folder) {
    auto& instance = g_loaded[{postgres, folder}];
    if (!instance)
        instance = std::make_unique<Loaded>(postgres, folder);
    return *instance;
}

#define REQUIRE_LOADED(l, postgres, folder)                                                                  \
    Loaded& l = loaded(postgres, folder);                                                                    \
    if (!l.ready) {                                                                                          \
        state.SkipWithError(l.databases.connections.isEmpty() ? "no PostgreSQL server (MIVORA_PG_*)"         \
                                                              : "the items were not all loaded");            \
        return;                                                                                              \
    }

int nodeCount(QTreeWidget* tree) {
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

void BM_PickerFolders(benchmark::State& state) {
    REQUIRE_LOADED(l, false, false);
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
    REQUIRE_LOADED(l, false, false);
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

// What the Organizer command does each time: a new window, loaded and shown with its tree of every item.
void BM_OrganizerWindowOpens(benchmark::State& state) {
    REQUIRE_LOADED(l, false, false);
    int nodes = 0;
    for (auto _ : state) {
        auto* window = new frmOrganizer(l.session, l.tables, *l.database, *l.builder, l.messages);
        window->Form_Load();
        QCoreApplication::processEvents();
        state.PauseTiming();
        nodes = nodeCount(window->findChild<QTreeWidget*>("tvMenuNode"));
        window->close();
        delete window;
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

// The real program with 30,000 items in SQLite files: Ctrl+Alt+O to the Organizer's window mapped by the
// window manager. The window shows only after its tree is filled, so the figure holds the fill.
void BM_OrganizerHotKeyToWindow(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    test::ProgramDriver program;
    if (!program.install(1000, 1000) || !program.useSharedFile()) {
        state.SkipWithError("installation failed");
        return;
    }
    bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.sharedDatabase(), ""),
                            kModeShared, kItems / 2);
    bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.personalDatabase(), ""),
                            kModePersonal, kItems / 2);
    if (!program.start() || !program.logIn() || !program.noticeHidden()) {
        state.SkipWithError("the program did not start");
        return;
    }
    bench::XEvents x;
    for (auto _ : state) {
        x.drain();
        const auto start = Clock::now();
        x.press({XK_Control_L, XK_Alt_L, XK_o});
        if (!x.waitFor(&bench::XEvents::managedWindowMapped, std::chrono::seconds(30))) {
            test::ProgramDriver::screenshot("organizer-bench-failure");
            state.SkipWithError("the Organizer did not appear");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        // Closed as a person closes it (the window manager asks the program), so that the next press builds
        // and fills a new window as the first one did.
        test::ProgramDriver::screenshot("organizer-bench");
        test::ProgramDriver::xdotool({"search", "--name", "^Organizer$", "windowactivate", "--sync"});
        x.press({XK_Alt_L, XK_F4});
        if (!program.waitForWindowGone("Organizer")) {
            state.SkipWithError("the Organizer did not close");
            return;
        }
    }
}

// "Moved" goes back and forth between the knowledge root and the first top folder of its database, so every
// run changes the parent of its top and the level of all 5,000 rows.
void BM_MoveFolderWithinDatabase(benchmark::State& state) {
    REQUIRE_LOADED(l, state.range(0) == 1, true);
    ItemMove move(l.tables, *l.database, *l.builder, l.messages);
    const MoveDestination places[] = {{-30999, kModeShared, kCategoryKnowledge, 2},
                                      {kSharedRoot, kModeShared, kCategoryKnowledge, 1}};
    int run = 0;
    for (auto _ : state) {
        const MoveResult result =
            move.MoveOrCopyItem(MoveKind::Move, l.folderKey, l.folderMode, places[run++ % 2]);
        if (!result.done()) {
            state.SkipWithError("the move failed");
            return;
        }
    }
    state.counters["rows"] = kFolderItems;
}

// "Moved" goes to the Personal knowledge root and back, with every text read from its database first.
void BM_MoveFolderAcrossDatabases(benchmark::State& state) {
    REQUIRE_LOADED(l, state.range(0) == 1, true);
    ItemMove move(l.tables, *l.database, *l.builder, l.messages);
    const MoveDestination places[] = {{kPersonalRoot, kModePersonal, kCategoryKnowledge, 1},
                                      {kSharedRoot, kModeShared, kCategoryKnowledge, 1}};
    double msToPersonal = 0, msToShared = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        l.forgetTexts();
        const MoveDestination& to = places[l.folderMode == kModeShared ? 0 : 1];
        QElapsedTimer clock;
        clock.start();
        state.ResumeTiming();
        const MoveResult result = move.MoveOrCopyItem(MoveKind::Move, l.folderKey, l.folderMode, to);
        state.PauseTiming();
        (to.mode == kModePersonal ? msToPersonal : msToShared) += clock.nsecsElapsed() / 1e6;
        ++run;
        state.ResumeTiming();
        if (!result.done()) {
            state.SkipWithError("the move failed");
            return;
        }
        l.folderKey = result.key;
        l.folderMode = to.mode;
    }
    state.counters["to_personal_ms"] = msToPersonal / ((run + 1) / 2);
    state.counters["to_shared_ms"] = run > 1 ? msToShared / (run / 2) : 0;
    // The other benchmarks find the folder where it started.
    if (l.folderMode != kModeShared) {
        const MoveResult back = move.MoveOrCopyItem(MoveKind::Move, l.folderKey, l.folderMode, places[1]);
        l.folderKey = back.key;
        l.folderMode = kModeShared;
    }
}

// A copy of "Moved" made beforehand is deleted with everything in it, as the folder window's "Delete Items"
// does.
void BM_DeleteFolder(benchmark::State& state) {
    REQUIRE_LOADED(l, state.range(0) == 1, true);
    ItemMove move(l.tables, *l.database, *l.builder, l.messages);
    ItemDeletion deletion(l.tables, *l.database, *l.builder);
    FolderDeletion folders(l.tables, deletion, move);
    for (auto _ : state) {
        state.PauseTiming();
        const MoveResult copy =
            move.MoveOrCopyItem(MoveKind::Copy, l.folderKey, l.folderMode, {-30999, kModeShared, 15, 2});
        if (!copy.done()) {
            state.SkipWithError("the copy to delete could not be made");
            return;
        }
        state.ResumeTiming();
        if (!folders.deleteAll(copy.key, kModeShared)) {
            state.SkipWithError("the deletion failed");
            return;
        }
    }
    state.counters["rows"] = kFolderItems;
}

} // namespace

BENCHMARK(BM_PickerFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganizerTreeOfEveryItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganizerWindowOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganizerHotKeyToWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MoveFolderWithinDatabase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MoveFolderAcrossDatabases)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DeleteFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char** argv) {
    return mivora::bench::runWidgetBenchmarks(argc, argv, [] { g_loaded.clear(); });
}
