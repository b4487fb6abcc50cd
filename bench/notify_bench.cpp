// Fifty programs listening to one PostgreSQL server while a teammate writes ten items a second, beside the
// same fifty polling every 15 seconds as the refresh timer does: how late each listener hears of each write,
// and what the server spends (the CPU time of its processes, from /proc).
#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/DatabaseNotifications.h"
#include "sharing/ChangeAnnouncement.h"
#include "sharing/SharedChangeListener.h"
#include "store/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

using namespace mivora;

namespace {

constexpr int kClients = 50;
constexpr int kWritesPerSecond = 10;
constexpr int kSeconds = 10;

/// CPU seconds of the server listening on `port`: its postmaster with every child it has reaped, and the
/// children alive now.
double serverCpuSeconds(int port) {
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    qint64 postmaster = 0;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmd("/proc/" + pid + "/cmdline");
        if (cmd.open(QIODevice::ReadOnly) &&
            cmd.readAll().replace('\0', ' ').contains(QByteArray("-p ") + QByteArray::number(port) + ' '))
            postmaster = pid.toLongLong();
    }
    double total = 0;
    for (const QString& pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Fields after the name: state ppid ... utime(12) stime(13) cutime(14) cstime(15).
        const bool self = pid.toLongLong() == postmaster;
        if (self || f.value(1).toLongLong() == postmaster)
            total += f.value(11).toDouble() + f.value(12).toDouble() +
                     (self ? f.value(13).toDouble() + f.value(14).toDouble() : 0);
    }
    return total / tick;
}

struct Server {
    test::PgServer pg;
    std::unique_ptr<test::ScratchDatabase> database;
};

std::optional<Server> server() {
    auto pg = test::PgServer::fromEnvironment();
    if (!pg)
        return std::nullopt;
    Server s{*pg, test::ScratchDatabase::postgres(*pg)};
    platform::Connection connection(s.database->connectionString());
    store::createItemTables(connection);
    installChangeAnnouncement(connection);
    return s;
}

void write(platform::Connection& writer, int key) {
    writer.execute("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                   "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                   "Values (" +
                   QString::number(key) + ",0,2,'Item',1,15,getdate(),getdate(),1,'w','w',0)");
}

// The three reads of one refresh: the newest change time, the window's rows and their count.
constexpr const char* kRefreshReads[] = {
    "select max(lastupdatedatetime) from ClipboardItems where itemDeleted is null",
    "select ilevel,isortposition,lclipkey,bmenustyle,lparentkey,smenutext,"
    "icategory,versionnumber,itemencrypted from ClipboardItems where itemDeleted "
    "is null and lastupdatedatetime > now() - interval '15 seconds'",
    "select count(*) from ClipboardItems where itemDeleted is null and "
    "lastupdatedatetime > now() - interval '15 seconds'"};

// Argument 0: the clients only count what they hear. Argument 1: each also runs a refresh's reads on the
// connection it keeps for them, as the program does after an announcement, at most once per the listener's
// minimum interval.
void BM_ListeningClients(benchmark::State& state) {
    const bool refreshing = state.range(0) == 1;
    auto s = server();
    if (!s) {
        state.SkipWithError("no PostgreSQL server (MIVORA_PG_*)");
        return;
    }
    const QString cs = s->database->connectionString();
    std::vector<std::unique_ptr<platform::DatabaseNotifications>> clients;
    std::vector<std::unique_ptr<platform::Connection>> kept(kClients);
    std::vector<QElapsedTimer> lastRefresh(kClients);
    std::vector<bool> pending(kClients, false);
    std::vector<int> refreshedUpTo(kClients, 0);
    std::vector<int> heard(kClients, 0);
    std::vector<qint64> writtenAt;
    qint64 worstMs = 0;
    QElapsedTimer clock;
    clock.start();
    // A write has reached a client when it was heard, or, for a refreshing client, when a refresh that
    // started after it was heard has read it.
    const auto reached = [&](int from, int to) {
        for (int write = from; write < to && write < static_cast<int>(writtenAt.size()); ++write)
            worstMs = std::max(worstMs, clock.elapsed() - writtenAt[write]);
    };
    const auto refresh = [&](int i) {
        pending[i] = false;
        lastRefresh[i].start();
        const int upTo = heard[i];
        if (!kept[i])
            kept[i] = std::make_unique<platform::Connection>(cs);
        for (const char* sql : kRefreshReads)
            kept[i]->open(sql);
        reached(refreshedUpTo[i], upTo);
        refreshedUpTo[i] = upTo;
    };
    int listening = 0;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<platform::DatabaseNotifications>(cs, kItemChangeChannel));
        QObject::connect(clients.back().get(), &platform::DatabaseNotifications::listening,
                         [&] { ++listening; });
        QObject::connect(clients.back().get(), &platform::DatabaseNotifications::notified, [&, i] {
            const int write = heard[i]++;
            if (!refreshing)
                reached(write, write + 1);
            else if (!pending[i]) {
                pending[i] = true;
                const qint64 wait = lastRefresh[i].isValid()
                                        ? std::max<qint64>(0, SharedChangeListener::kMinimumIntervalMs -
                                                                  lastRefresh[i].elapsed())
                                        : 0;
                QTimer::singleShot(std::chrono::milliseconds(wait), [&, i] { refresh(i); });
            }
        });
        clients.back()->start();
    }
    QTest::qWaitFor([&] { return listening == kClients; }, 30000);
    platform::Connection writer(cs);
    for (auto _ : state) {
        const double cpuBefore = serverCpuSeconds(s->pg.port);
        QElapsedTimer wall;
        wall.start();
        QTimer tick;
        int key = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            writtenAt.push_back(clock.elapsed());
            write(writer, ++key);
        });
        tick.start(1000 / kWritesPerSecond);
        QTest::qWaitFor([&] { return key >= kWritesPerSecond * kSeconds; }, kSeconds * 3000);
        tick.stop();
        const std::vector<int>& done = refreshing ? refreshedUpTo : heard;
        QTest::qWaitFor([&] { return *std::min_element(done.begin(), done.end()) >= key; }, 5000);
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["server_cpu_percent"] = 100 * (serverCpuSeconds(s->pg.port) - cpuBefore) / seconds;
        state.counters["writes"] = key;
        state.counters["fewest_heard"] = *std::min_element(heard.begin(), heard.end());
        if (refreshing)
            state.counters["fewest_read"] = *std::min_element(refreshedUpTo.begin(), refreshedUpTo.end());
        state.counters["worst_latency_ms"] = static_cast<double>(worstMs);
    }
}
BENCHMARK(BM_ListeningClients)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The refresh timer's work as a program without a kept connection does it, every 15 seconds per client,
// spread evenly: the three reads, each on a connection of its own.
void BM_PollingClients(benchmark::State& state) {
    auto s = server();
    if (!s) {
        state.SkipWithError("no PostgreSQL server (MIVORA_PG_*)");
        return;
    }
    const QString cs = s->database->connectionString();
    platform::Connection writer(cs);
    for (auto _ : state) {
        const double cpuBefore = serverCpuSeconds(s->pg.port);
        QElapsedTimer wall;
        wall.start();
        QTimer writes, polls;
        int key = 0, polled = 0;
        QObject::connect(&writes, &QTimer::timeout, [&] { write(writer, ++key); });
        QObject::connect(&polls, &QTimer::timeout, [&] {
            ++polled;
            for (const char* sql : kRefreshReads) {
                platform::Connection c(cs);
                c.open(sql);
            }
        });
        writes.start(1000 / kWritesPerSecond);
        polls.start(15000 / kClients);
        QTest::qWaitFor([&] { return key >= kWritesPerSecond * kSeconds; }, kSeconds * 3000);
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["server_cpu_percent"] = 100 * (serverCpuSeconds(s->pg.port) - cpuBefore) / seconds;
        state.counters["polls"] = polled;
    }
}
BENCHMARK(BM_PollingClients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
