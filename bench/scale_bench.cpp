// Three hundred programs on one PostgreSQL server, each as the program now talks to it: one connection that
// listens for announcements and carries the refresh's reads (the oldest running transaction, then the rows
// changed from the last one on), at most one refresh per listener interval. A teammate writes one item a
// second; how late the last client has the item, what the server's processes spend per client (CPU time from
// /proc) and what a connection costs the server in memory (the proportional set size of its process).
//
// The server needs more than 300 connections: run it against one started with max_connections=400, e.g.
//   MIVORA_PG_HOST=... MIVORA_PG_PORT=... ./build/bin/scale_bench
#include "TestSupport.h"
#include "platform/Database.h"
#include "sharing/ChangeAnnouncement.h"
#include "sharing/SharedChangeListener.h"
#include "store/ItemDatabase.h"
#include "store/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

using namespace mivora;

namespace {

constexpr int kClients = 300;
constexpr int kWrites = 20;

/// The postmaster listening on `port` and its children now alive.
struct ServerProcesses {
    qint64 postmaster = 0;
    std::vector<qint64> children;
};

ServerProcesses serverProcesses(int port) {
    ServerProcesses found;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmd("/proc/" + pid + "/cmdline");
        if (cmd.open(QIODevice::ReadOnly) &&
            cmd.readAll().replace('\0', ' ').contains(QByteArray("-p ") + QByteArray::number(port) + ' '))
            found.postmaster = pid.toLongLong();
    }
    for (const QString& pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        if (text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == found.postmaster)
            found.children.push_back(pid.toLongLong());
    }
    return found;
}

/// CPU seconds of the server: its postmaster with every child it has reaped, and the children alive now.
double serverCpuSeconds(int port) {
    const ServerProcesses server = serverProcesses(port);
    double total = 0;
    auto add = [&](qint64 pid, bool reaped) {
        QFile stat("/proc/" + QString::number(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        total += f.value(11).toDouble() + f.value(12).toDouble() +
                 (reaped ? f.value(13).toDouble() + f.value(14).toDouble() : 0);
    };
    add(server.postmaster, true);
    for (qint64 child : server.children)
        add(child, false);
    return total / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// The proportional set size (kB) of each client backend: shared memory counted once over all who map it.
std::vector<double> backendPssKb(const std::vector<int>& backendPids) {
    std::vector<double> sizes;
    for (int pid : backendPids) {
        QFile rollup("/proc/" + QString::number(pid) + "/smaps_rollup");
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                sizes.push_back(line.mid(4).trimmed().split(' ').value(0).toDouble());
    }
    return sizes;
}

/// One simulated program: its one connection, listening, and the refresh the program runs on it.
struct Client {
    std::unique_ptr<platform::Connection> connection;
    QString mark;
    QElapsedTimer lastRefresh;
    bool pending = false;
    int backendPid = 0;
    /// The highest key this client has read.
    int newest = 0;
};

void BM_ThreeHundredPrograms(benchmark::State& state) {
    auto pg = test::PgServer::fromEnvironment();
    if (!pg) {
        state.SkipWithError("no PostgreSQL server (MIVORA_PG_*)");
        return;
    }
    auto database = test::ScratchDatabase::postgres(*pg);
    const QString cs = database->connectionString();
    {
        platform::Connection connection(cs);
        store::createItemTables(connection);
        installChangeAnnouncement(connection);
    }
    std::vector<Client> clients(kClients);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> writtenAt(kWrites + 1, 0);
    qint64 worstMs = 0;
    std::function<void(int)> refresh = [&](int i) {
        Client& c = clients[i];
        c.pending = false;
        c.lastRefresh.start();
        const std::optional<QString> mark = ItemDatabase::readChangeMark(*c.connection);
        const auto rows =
            ItemDatabase::readLoadedRows(*c.connection, ItemDatabase::sharedChangedSinceQuery(c.mark));
        c.mark = mark.value_or(QString());
        for (const auto& row : rows)
            if (-row.key > c.newest) {
                c.newest = -row.key;
                worstMs = std::max(worstMs, clock.elapsed() - writtenAt[c.newest]);
            }
    };
    for (int i = 0; i < kClients; ++i) {
        Client& c = clients[i];
        c.connection = std::make_unique<platform::Connection>(cs);
        c.backendPid = c.connection->open("select pg_backend_pid()").value(0).toInt();
        c.mark = ItemDatabase::readChangeMark(*c.connection).value_or(QString());
        QSqlDriver* driver = c.connection->handle().driver();
        driver->subscribeToNotification(kItemChangeChannel);
        QObject::connect(driver, &QSqlDriver::notification, [&, i](const QString&) {
            Client& me = clients[i];
            if (me.pending)
                return;
            me.pending = true;
            const qint64 wait =
                me.lastRefresh.isValid()
                    ? std::max<qint64>(0, SharedChangeListener::kMinimumIntervalMs - me.lastRefresh.elapsed())
                    : 0;
            QTimer::singleShot(std::chrono::milliseconds(wait), [&, i] { refresh(i); });
        });
    }
    QTest::qWait(1000);
    platform::Connection writer(cs);
    for (auto _ : state) {
        const double cpuBefore = serverCpuSeconds(pg->port);
        QElapsedTimer wall;
        wall.start();
        for (int key = 1; key <= kWrites; ++key) {
            writer.execute(
                "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,"
                "itemencrypted) Values (" +
                QString::number(-key) + ",0,2,'Item',1,15,getdate(),getdate(),1,'w','w',0)");
            writtenAt[key] = clock.elapsed();
            QTest::qWait(1000);
        }
        QTest::qWaitFor(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](const Client& c) { return c.newest >= kWrites; });
            },
            10000);
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = serverCpuSeconds(pg->port) - cpuBefore;
        std::vector<int> pids;
        for (const Client& c : clients)
            pids.push_back(c.backendPid);
        std::vector<double> pss = backendPssKb(pids);
        std::sort(pss.begin(), pss.end());
        state.counters["clients"] = kClients;
        state.counters["all_had_every_write"] =
            std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.newest >= kWrites; });
        state.counters["worst_latency_ms"] = static_cast<double>(worstMs);
        state.counters["server_cpu_ms_per_client_per_write"] = 1000 * cpu / kClients / kWrites;
        state.counters["server_cpu_percent"] = 100 * cpu / seconds;
        state.counters["pss_kb_per_connection_median"] = pss.empty() ? 0 : pss[pss.size() / 2];
        state.counters["pss_kb_per_connection_max"] = pss.empty() ? 0 : pss.back();
    }
}
BENCHMARK(BM_ThreeHundredPrograms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
