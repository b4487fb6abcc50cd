// How long the spreadsheet import and the sheet tools take: importing a copied range of 10,000 rows (two
// folder columns, key and value) below the Personal knowledge root, previewing it, and "Find Items for Sheet
// Rows" on 1,000 rows over 30,000 items (15,000 in each database). SQLite files (argument 0) or the
// PostgreSQL server of the test command (1).
#include "BenchData.h"
#include "TestSupport.h"
#include "WidgetBenchmarks.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/import/CopiedRange.h"
#include "organizer/import/SheetEntries.h"
#include "organizer/import/SheetImport.h"
#include "platform/Clipboard.h"
#include "platform/Database.h"
#include "platform/MenuStore.h"
#include "search/spreadsheet/SpreadsheetTools.h"
#include "store/ItemDatabase.h"
#include "store/Schema.h"
#include "store/table/ItemTables.h"

#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace mivora;

namespace {

constexpr int kItems = 30000;
constexpr int kImportRows = 10000;
constexpr int kFindRows = 1000;

struct Loaded {
    test::TempProfile profile;
    bench::Databases databases;
    Session session;
    ItemTables tables{64000, 190};
    std::unique_ptr<ItemDatabase> database;
    platform::MenuStore menus;
    std::unique_ptr<MenuBuilder> builder;
    bool ready = false;

    /// 15,000 items in the Shared database and as many in the Personal one, or none there when
    /// `emptyPersonal`.
    Loaded(bool postgres, bool emptyPersonal) {
        databases = bench::makeDatabases(profile, postgres);
        const QStringList& connections = databases.connections;
        if (connections.isEmpty())
            return;
        const DbMode modes[] = {kModeShared, kModePersonal};
        int items = 0;
        for (int i = 0; i < 2; ++i) {
            if (modes[i] == kModePersonal && emptyPersonal) {
                platform::Connection c(connections[i]);
                store::createItemTables(c);
                continue;
            }
            bench::fillItemDatabase(connections[i], modes[i], kItems / 2);
            items += kItems / 2;
            // Every item gets a text, so that finding reads as much as it would in a real database.
            platform::Connection c(connections[i]);
            c.beginTransaction();
            auto rows = c.open("select lclipkey, smenutext from ClipboardItems where bmenustyle = 0");
            std::vector<std::pair<qint32, QString>> items;
            for (; !rows.eof(); rows.moveNext())
                items.emplace_back(rows.value(0).toInt(), rows.value(1).toString());
            for (const auto& [key, caption] : items)
                c.execute("insert into ClipboardMemo (lmemokey, versionnumber, musertext) values (?, 1, ?)",
                          {key, "Text of " + caption + " kept for the team"});
            c.commit();
        }
        profile.writeDataFile("options.dat", databases.options);
        session.options.init();
        database = std::make_unique<ItemDatabase>(session, tables);
        builder = std::make_unique<MenuBuilder>(session, tables, *database, menus, nullptr);
        builder->LoadRootMenuFromArray();
        tables.SystemItemBoundary = tables.ClipCount;
        database->loadSharedAtStartUp();
        database->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
        database->setMenus(builder.get());
        ready = session.options.bSharedUse && tables.ClipCount - tables.SystemItemBoundary == items;
    }
};

// Kept until main ends, so that the PostgreSQL databases are dropped while the drivers are still loaded.
std::map<std::pair<bool, bool>, std::unique_ptr<Loaded>> g_loaded;

Loaded& loaded(const benchmark::State& state, bool emptyPersonal) {
    const bool postgres = state.range(0) == 1;
    auto& instance = g_loaded[{postgres, emptyPersonal}];
    if (!instance)
        instance = std::make_unique<Loaded>(postgres, emptyPersonal);
    return *instance;
}

#define REQUIRE_LOADED(l, emptyPersonal)                                                                     \
    Loaded& l = loaded(state, emptyPersonal);                                                                \
    if (!l.ready) {                                                                                          \
        state.SkipWithError("the items were not all loaded");                                                \
        return;                                                                                              \
    }

/// 10,000 rows below one new top folder: 100 clients of 100 fields each, every value distinct.
QString copiedRange(const QString& top) {
    QString text;
    for (int row = 0; row < kImportRows; ++row)
        text += QString("%1\tClient %2\tField %3\tValue %4 of client %2\r\n")
                    .arg(row % 100 == 0 ? top : QString())
                    .arg(row / 100)
                    .arg(row % 100)
                    .arg(row);
    return text;
}

// The Personal key range holds about 21,000 rows, two runs of this import; so it starts from an empty
// Personal database, beside the 15,000 Shared items.
void BM_ImportTenThousandRows(benchmark::State& state) {
    REQUIRE_LOADED(l, true);
    int run = 0;
    import::ImportOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        // A new top folder each time, so that every run creates all its folders and items.
        const QString text = copiedRange(QString("Import run %1").arg(++run));
        state.ResumeTiming();
        const import::SheetEntries sheet =
            import::SheetEntries::build(import::CopiedRange::read(text), import::ImportLayout::FolderColumns,
                                        import::SheetEntries::Purpose::Import);
        outcome =
            import::SheetImport(l.tables, *l.database, l.builder.get())
                .run(sheet, {kModePersonal, 5, kCategoryKnowledge}, import::DuplicateRule::Append, false);
    }
    if (outcome.status != import::ImportOutcome::Status::Done || outcome.itemsCreated != kImportRows)
        state.SkipWithError(("the import did not store every row: " + outcome.message).toStdString().c_str());
    state.counters["items"] = outcome.itemsCreated;
    state.counters["folders"] = outcome.foldersCreated;
}

// What the import window does when the range or the layout changes: read the range and fill the list.
void BM_PreviewTenThousandRows(benchmark::State& state) {
    const QString text = copiedRange("Preview");
    QTreeWidget list;
    list.setColumnCount(3);
    std::size_t shown = 0;
    for (auto _ : state) {
        list.clear();
        const import::SheetEntries sheet =
            import::SheetEntries::build(import::CopiedRange::read(text), import::ImportLayout::FolderColumns,
                                        import::SheetEntries::Purpose::Preview);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(sheet.entries.size()));
        for (const import::SheetEntry& entry : sheet.entries)
            rows << new QTreeWidgetItem({entry.folders.join(" > "), entry.key, entry.value});
        list.addTopLevelItems(rows);
        shown = sheet.entries.size();
    }
    state.counters["rows"] = static_cast<double>(shown);
}

class NoClipboard : public platform::Clipboard {
public:
    platform::ClipboardContent read() const override { return {}; }
    bool setText(const QString&) override { return true; }
    void clear() override {}
};

void BM_FindItemsForThousandRows(benchmark::State& state) {
    REQUIRE_LOADED(l, false);
    // Rows that name an item by its caption and a word of its text, spread over both databases.
    QString text;
    for (int row = 0; row < kFindRows; ++row)
        text += QString("Item number %1\tteam\r\n").arg(row * 13);
    NoClipboard clipboard;
    qsizetype found = 0;
    for (auto _ : state) {
        // A new command each time: it reads the item texts that are not in memory once per run.
        search::SpreadsheetTools tools(l.session, l.tables, *l.database, clipboard, [](const QString&) {});
        const QString result = tools.IdentifyItemForRows(text);
        state.PauseTiming();
        found = 0;
        for (const QString& line : result.split("\r\n"))
            found += line.count(u'\t') > 1 ? 1 : 0;
        state.ResumeTiming();
    }
    if (found < kFindRows)
        state.SkipWithError(QString("only %1 rows found their item").arg(found).toStdString().c_str());
    state.counters["found"] = static_cast<double>(found);
}

} // namespace

BENCHMARK(BM_PreviewTenThousandRows)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTenThousandRows)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItemsForThousandRows)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return mivora::bench::runWidgetBenchmarks(argc, argv, [] { g_loaded.clear(); });
}
