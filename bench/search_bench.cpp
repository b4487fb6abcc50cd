// How long searching takes over 30,000 items of about 500 characters each (15,000 in each database, SQLite):
// a two-term search when every body is loaded, the first search that reads the bodies from the databases,
// opening Find with every item in its tree, and the comma-separated export of items not loaded yet. Beside
// them, grep over the same texts in one file, one body a line, measured in the same run.
#include "BenchData.h"
#include "TestSupport.h"
#include "WidgetBenchmarks.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/Clipboard.h"
#include "platform/Database.h"
#include "platform/MenuStore.h"
#include "platform/UserMessages.h"
#include "search/SearchPreload.h"
#include "search/TermSearch.h"
#include "search/export/SearchExports.h"
#include "search/gui/frmSearch.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <unordered_map>

using namespace mivora;

namespace {

// The 30,000 items are split evenly over the two databases, 15,000 each, and setup checks that
// exactly this many rows follow the system items.
constexpr int kItems = 30000;
// Both terms are searched together. "form" also occurs as text inside "formal" and "reform", so
// the grep benchmark counts those lines too.
const QStringList kTerms = {"invoice", "form"};

/// About 500 characters of words; a few dozen bodies hold both terms, so a search scans every row.
QString bodyText(quint32 seed) {
    // Index 16 is "invoice". The loop below depends on that position.
    static const char* words[] = {"account", "balance", "client",   "delivery", "estimate",
                                  "freight", "ledger",  "margin",   "order",    "payment",
                                  "quote",   "receipt", "supplier", "tax",      "ticket",
                                  "voucher", "invoice", "formal",   "reform",   "transfer"};
    QString text;
    // The seed is mixed once before the generator runs. The "+ 1" means seed 0 still starts the
    // generator from 1 rather than 0.
    quint32 x = seed * 2654435761u + 1;
    // Whole words are appended until the text reaches 500 characters. The result is usually a
    // little longer and always ends with a space.
    while (text.size() < 500) {
        // This is a linear congruential step. Only the higher bits are used below, because the low
        // bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        int word = (x >> 16) % 20;
        // A draw of "invoice" survives only when a second slice of the state is 0 mod 2000, which
        // is about one draw in 40,000. Every other such draw becomes "account".
        if (word == 16 && (x >> 8) % 2000 != 0)
            word = 0; // "invoice" stays rare
        text += QString::fromLatin1(words[word]) + QLatin1Char(' ');
    }
    return text;
}

// Holds both databases, the in-memory item tables filled from them, and every body, keyed by
// database mode and item key. The benchmarks use the bodies to put texts back into rows without
// reading a database.
struct Loaded {
    test::TempProfile profile;
    bench::Databases databases;
    Session session;
    // Rows are numbered from 1. After setup, rows SystemItemBoundary+1 through ClipCount hold the
    // 30,000 items.
    ItemTables tables{64000, 190};
    std::unique_ptr<ItemDatabase> database;
    platform::MenuStore menus;
    std::unique_ptr<MenuBuilder> builder;
    std::unordered_map<qint64, QString> bodies;
    QString textFile;
    // Stays false whenever setup stops early or loads a different count. REQUIRE_LOADED then skips
    // the benchmark.
    bool ready = false;

    explicit Loaded(bool postgres) {
        QFile all(profile.dataFolder() + "/bodies.txt");
        // The grep file is opened before any database exists. Each body is written to it as it is
        // inserted, one per line.
        all.open(QIODevice::WriteOnly);
        databases = bench::makeDatabases(profile, postgres);
        const QStringList& connections = databases.connections;
        // With no connections the constructor stops here, and ready stays false.
        if (connections.isEmpty())
            return;
        const DbMode modes[] = {kModeShared, kModePersonal};
        for (int i = 0; i < 2; ++i) {
            bench::fillItemDatabase(connections[i], modes[i], kItems / 2);
            platform::Connection c(connections[i]);
            c.beginTransaction();
            // Bodies go only to rows whose bmenustyle is 0, and each gets a version number of 1.
            auto rows = c.open("select lclipkey from ClipboardItems where bmenustyle = 0");
            // All keys are read before any insert, so the inserts do not run while the result set
            // on the same connection is still being walked.
            std::vector<qint32> keys;
            for (; !rows.eof(); rows.moveNext())
                keys.push_back(rows.value(0).toInt());
            for (qint32 key : keys) {
                const QString body = bodyText(static_cast<quint32>(key));
                c.execute("insert into ClipboardMemo (lmemokey, versionnumber, musertext) values (?, 1, ?)",
                          {key, body});
                // The mode goes in the high 32 bits and the key in the low 32 bits. For example,
                // key 7 under two different modes gives two distinct entries, so equal keys in the
                // two databases never collide.
                bodies[(qint64(modes[i]) << 32) | quint32(key)] = body;
                all.write(body.toUtf8() + '\n');
            }
            // One transaction per database, so all 15,000 bodies of that database are committed
            // together.
            c.commit();
        }
        textFile = all.fileName();
        profile.writeDataFile("options.dat", databases.options);
        session.options.init();
        database = std::make_unique<ItemDatabase>(session, tables);
        builder = std::make_unique<MenuBuilder>(session, tables, *database, menus, nullptr);
        builder->LoadRootMenuFromArray();
        // Everything the root menu loaded counts as a system row. Only rows added after this
        // boundary are items.
        tables.SystemItemBoundary = tables.ClipCount;
        database->loadSharedAtStartUp();
        database->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
        // Every row past the boundary must have come from the two loads. For example, 15,000 +
        // 15,000 rows past the boundary makes ready true.
        ready = session.options.bSharedUse && tables.ClipCount - tables.SystemItemBoundary == kItems;
    }

    // Puts every item into one state: either loaded with its body from the map, or unloaded with
    // an empty text. Rows whose key is not in the map get an empty text even when marked loaded.
    void setCached(bool cached) {
        for (qint32 row = tables.SystemItemBoundary + 1; row <= tables.ClipCount; ++row) {
            ClipRecord& r = tables.clip(row);
            r.bCached = cached;
            if (!cached) {
                r.mUserText.clear();
                continue;
            }
            const auto body = bodies.find((qint64(r.DBMode) << 32) | quint32(r.lClipKey));
            r.mUserText = body == bodies.end() ? QString() : body->second;
        }
    }
};

// Kept until main ends, so that the PostgreSQL databases are dropped while the drivers are still loaded.
std::map<bool, std::unique_ptr<Loaded>> g_loaded;

// The 30,000 items in SQLite files (argument 0) or on the PostgreSQL server of the test command (1).
Loaded& loaded(const benchmark::State& state) {
    // Argument 0 selects SQLite and 1 selects PostgreSQL. Each backend is built once, on its first
    // use, and later benchmarks reuse it. Cached state left by one benchmark therefore carries
    // into the next unless that benchmark sets it.
    const bool postgres = state.range(0) == 1;
    auto& instance = g_loaded[postgres];
    if (!instance)
        instance = std::make_unique<Loaded>(postgres);
    return *instance;
}

int search(Loaded& l) {
    search::resetSearchTable(l.tables);
    search::TermMatch(l.tables, kTerms, {});
    search::sortResults(l.tables);
    // Converts the last result row into a count. For example, with kFirstResultRow 1 and
    // SearchCount 40, the count is 40; when SearchCount is one below kFirstResultRow, the count is
    // 0.
    return l.tables.SearchCount - search::kFirstResultRow + 1;
}

// Declares the reference under the given name and needs a `state` in scope. When setup was
// incomplete, the benchmark is skipped with an error.
#define REQUIRE_LOADED(l)                                                                                    \
    Loaded& l = loaded(state);                                                                               \
    if (!l.ready) {                                                                                          \
        state.SkipWithError("the items were not all loaded");                                                \
        return;                                                                                              \
    }

void BM_TwoTermSearchCached(benchmark::State& state) {
    REQUIRE_LOADED(l);
    l.setCached(true);
    int found = 0;
    for (auto _ : state)
        found = search(l);
    state.counters["results"] = found;
}

void BM_FirstSearchWithPreload(benchmark::State& state) {
    REQUIRE_LOADED(l);
    int found = 0;
    for (auto _ : state) {
        // Clearing the bodies is left out of the time. Each pass starts from no loaded bodies, so
        // the preload always has to read them from the database.
        state.PauseTiming();
        l.setCached(false);
        state.ResumeTiming();
        SearchPreload(l.session, l.tables, *l.database).PreloadFromDBOnSearchTerms(kTerms);
        found = search(l);
    }
    state.counters["results"] = found;
}

void BM_GrepTwoTerms(benchmark::State& state) {
    REQUIRE_LOADED(l);
    QString count;
    for (auto _ : state) {
        QProcess grep;
        // The file path is passed as $0 instead of being pasted into the script, so no quoting is
        // needed. The first grep keeps lines with "invoice" and the second counts those that also
        // contain "form", both ignoring case. Starting the shell is part of the time.
        grep.start("sh", {"-c", "grep -i invoice \"$0\" | grep -ci form", l.textFile});
        grep.waitForFinished();
        count = QString::fromUtf8(grep.readAllStandardOutput()).trimmed();
    }
    state.counters["lines"] = count.toInt();
}

// Reading the clipboard gives nothing, and setting text always reports success.
class NoClipboard : public platform::Clipboard {
public:
    platform::ClipboardContent read() const override { return {}; }
    bool setText(const QString&) override { return true; }
    void clear() override {}
};

// Messages are dropped. Questions answer no, saves answer Cancel, and input returns nothing.
class NoMessages : public platform::UserMessages {
public:
    void message(const QString&) override {}
    void error(const QString&) override {}
    void information(const QString&) override {}
    bool question(const QString&, const QString&) override { return false; }
    SaveAnswer askToSave(const QString&, const QString&) override { return SaveAnswer::Cancel; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
};

void BM_FindWindowOpen(benchmark::State& state) {
    REQUIRE_LOADED(l);
    NoClipboard clipboard;
    NoMessages messages;
    SearchState searchState;
    for (auto _ : state) {
        frmSearch window(l.session, l.tables, clipboard, messages, searchState, l.profile.dataFolder());
        window.load();
        // Events queued while loading are handled inside the timed part.
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Only building and loading the window are timed. Closing it is excluded.
        window.close();
        state.ResumeTiming();
    }
}

void BM_CsvExportUncached(benchmark::State& state) {
    REQUIRE_LOADED(l);
    // The export starts with no bodies loaded. Nothing here reloads them, so every pass exports
    // from the same unloaded state.
    l.setCached(false);
    qsizetype size = 0;
    for (auto _ : state)
        size = SearchExports(l.session, l.tables, *l.database).csvText().size();
    state.counters["chars"] = static_cast<double>(size);
}

} // namespace

BENCHMARK(BM_TwoTermSearchCached)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepTwoTerms)->Arg(0)->Unit(benchmark::kMillisecond);
// Only the preload and the export also run against PostgreSQL (argument 1).
BENCHMARK(BM_FirstSearchWithPreload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWindowOpen)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExportUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The callback clears every Loaded, which drops the databases it holds.
    return mivora::bench::runWidgetBenchmarks(argc, argv, [] { g_loaded.clear(); });
}
