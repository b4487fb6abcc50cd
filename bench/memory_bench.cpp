// The program's resident memory idle in the tray after the login, with 0, 30,000 and 60,000 items (half
// Shared, half Personal, SQLite), again after its first menu was shown and after its first Shared refresh,
// beside a bare Qt tray program and beside CopyQ holding 30,000 items in three tabs, one after the other on
// the same display (and once with the bare tray program running beside the program). Figures in MiB from
// /proc/PID/smaps_rollup: rss (resident), private (resident and not shared with any other process: what the
// program costs the machine), private_dirty (the part of it the process wrote, its heap and data: what it
// holds however many others map the same libraries) and pss (resident, shared pages divided among their
// users). Needs DISPLAY with a tray host (the test command's virtual screen will do). CopyQ is the Debian
// package `copyq`: installed here when it is missing and the benchmark runs as root, skipped with the reason
// otherwise. With MEMORY_BENCH_SMAPS=FOLDER each measured process's /proc/PID/smaps is kept there as well.
#include "BenchData.h"
#include "DisplayOrSkip.h"
#include "ProgramDriver.h"
#include "WindowSearch.h"
#include "common/Session.h"
#include "common/clsOptionsRead.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>
#include <unistd.h>

using namespace mivora;

namespace {

struct Memory {
    double rss = 0;
    double pss = 0;
    double privateMb = 0;
    double privateDirty = 0;
};

std::optional<Memory> memoryOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory m;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double mib = parts[1].toDouble() / 1024.0;
        if (parts[0] == "Rss:")
            m.rss = mib;
        else if (parts[0] == "Pss:")
            m.pss = mib;
        else if (parts[0] == "Private_Clean:")
            m.privateMb += mib;
        else if (parts[0] == "Private_Dirty:") {
            m.privateMb += mib;
            m.privateDirty = mib;
        }
    }
    return m;
}

// CPU time used so far, in clock ticks.
qint64 cpuTicks(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold blanks and ends with ')': utime and stime are 12
    // and 13.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 13 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Idle: no CPU time used for a whole second.
bool waitIdle(qint64 pid) {
    qint64 last = cpuTicks(pid);
    int quiet = 0;
    return test::waitUntil(
        [&] {
            const qint64 now = cpuTicks(pid);
            quiet = now == last ? quiet + 1 : 0;
            last = now;
            return now >= 0 && quiet >= 50;
        },
        60000);
}

// With MEMORY_BENCH_SMAPS=FOLDER, each measured process's mappings (/proc/PID/smaps) are kept there too, to
// see where its memory goes.
void keepMappings(qint64 pid, const std::string& prefix) {
    const QString folder = qEnvironmentVariable("MEMORY_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    QFile source(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!name.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly))
        return;
    QFile target(QDir(folder).filePath(QStringLiteral("%1-%2-%3smaps")
                                           .arg(QString::fromUtf8(name.readAll().trimmed()))
                                           .arg(pid)
                                           .arg(QString::fromStdString(prefix))));
    if (target.open(QIODevice::WriteOnly))
        target.write(source.readAll());
}

bool report(benchmark::State& state, qint64 pid, const char* prefix) {
    keepMappings(pid, prefix);
    const std::optional<Memory> m = memoryOf(pid);
    if (!m) {
        state.SkipWithError("the process is gone");
        return false;
    }
    const std::string p(prefix);
    state.counters[p + "rss_MiB"] = m->rss;
    state.counters[p + "private_MiB"] = m->privateMb;
    state.counters[p + "pss_MiB"] = m->pss;
    state.counters[p + "private_dirty_MiB"] = m->privateDirty;
    return true;
}

// The bare tray program started and its icon shown.
bool startBareTray(QProcess& tray) {
    tray.start(BARE_TRAY_BINARY, {});
    const QString pid = QString::number(tray.processId());
    // The icon maps once the tray host has taken it in.
    return tray.waitForStarted(10000) &&
           test::waitUntil(
               [&] {
                   return !test::searchWindows({"--onlyvisible", "--pid", pid}).isEmpty();
               },
               15000) &&
           waitIdle(tray.processId());
}

void BM_IdleMemoryBareTray(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    for (auto _ : state) {
        QProcess tray;
        if (!startBareTray(tray))
            return state.SkipWithError("the bare tray program did not come up");
        report(state, tray.processId(), "");
        tray.kill();
        tray.waitForFinished(5000);
    }
}

// Arguments: items, and 1 to keep the bare tray program running beside it, as any other Qt 6 program on a
// desktop would: the library pages both map are then shared, as CopyQ's two processes share theirs.
void BM_IdleMemoryOfTheProgram(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    const int perDatabase = static_cast<int>(state.range(0)) / 2;
    for (auto _ : state) {
        QProcess beside;
        if (state.range(1) != 0 && !startBareTray(beside))
            return state.SkipWithError("the bare tray program did not come up");
        test::ProgramDriver program;
        if (!program.install(1000, 1000) || !program.useSharedFile()) {
            state.SkipWithError("installation failed");
            return;
        }
        if (perDatabase > 0) {
            bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.sharedDatabase(), ""),
                                    kModeShared, perDatabase);
            bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.personalDatabase(), ""),
                                    kModePersonal, perDatabase);
        }
        QElapsedTimer sinceLogin;
        if (!program.start() || !program.logIn(&sinceLogin) || !program.noticeHidden() ||
            !waitIdle(program.pid())) {
            state.SkipWithError("the program did not start");
            return;
        }
        if (!report(state, program.pid(), ""))
            return;
        test::ProgramDriver::xdotool({"mousemove", "400", "300"});
        test::ProgramDriver::xdotool({"key", "--clearmodifiers", "ctrl+alt+p"});
        if (!program.waitForPopup()) {
            state.SkipWithError("no menu appeared");
            return;
        }
        test::ProgramDriver::xdotool({"key", "Escape"});
        if (!program.waitForNoPopup() || !program.noticeHidden() || !waitIdle(program.pid()))
            return state.SkipWithError("the menu did not go");
        if (!report(state, program.pid(), "after_menu_"))
            return;
        // The Shared database's first refresh runs 15 s after the start-up, and what it keeps stays for as
        // long as the program runs.
        test::waitUntil([&] { return sinceLogin.elapsed() > 17000; }, 20000);
        if (!waitIdle(program.pid()))
            return state.SkipWithError("the program did not come to rest after its refresh");
        report(state, program.pid(), "after_refresh_");
        if (beside.state() != QProcess::NotRunning) {
            beside.kill();
            beside.waitForFinished(5000);
        }
    }
}

// CopyQ in a profile of its own: its configuration, data, cache and socket below a scratch folder and a
// session name of its own, so that neither a user's CopyQ nor its clipboard history is touched.
class CopyQ {
public:
    static constexpr int kTabs = 3;

    CopyQ(QString binary) : m_binary(std::move(binary)) {
        for (const char* folder : {"config", "data", "cache", "run"})
            QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
        QFile(m_home.filePath(QStringLiteral("run")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
    }
    ~CopyQ() { stop(); }

    // The binary in PATH; when there is none and this runs as root, the Debian package is installed first.
    static QString findOrInstall(QString* reason) {
        QString binary = QStandardPaths::findExecutable(QStringLiteral("copyq"));
        if (binary.isEmpty() && geteuid() == 0 &&
            !QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty()) {
            QProcess apt;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
            apt.setProcessEnvironment(environment);
            apt.start(QStringLiteral("apt-get"),
                      {QStringLiteral("install"), QStringLiteral("-y"),
                       QStringLiteral("--no-install-recommends"), QStringLiteral("copyq")});
            apt.waitForFinished(600000);
            binary = QStandardPaths::findExecutable(QStringLiteral("copyq"));
        }
        if (binary.isEmpty())
            *reason = QStringLiteral("no comparison: CopyQ is not installed and could not be "
                                     "(as root: apt-get install copyq)");
        return binary;
    }

    bool start() {
        m_server.setProcessEnvironment(m_environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.start(m_binary, {session()});
        // The server answers once it is listening; its tray icon maps once the tray host has taken it in.
        return m_server.waitForStarted(10000) &&
               test::waitUntil(
                   [&] {
                       return run({QStringLiteral("eval"), QStringLiteral("1")}).has_value();
                   },
                   20000) &&
               test::waitUntil([&] { return visibleWindows() >= 1; }, 15000);
    }

    void stop() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        run({QStringLiteral("exit")});
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // `items` items in three tabs, written by CopyQ itself and counted back.
    bool fill(int items) {
        const int perTab = items / kTabs;
        if (!run({QStringLiteral("config"), QStringLiteral("maxitems"), QString::number(perTab)}))
            return false;
        for (int tab = 0; tab < kTabs; ++tab) {
            const QString script =
                QStringLiteral("tab('%1'); var texts = []; for (var i = 0; i < %2; ++i) "
                               "texts.push('Item number ' + (i + %3)); add.apply(this, texts)")
                    .arg(tabName(tab))
                    .arg(perTab)
                    .arg(tab * perTab);
            if (!run({QStringLiteral("eval"), script}) || count(tab) != perTab)
                return false;
        }
        return true;
    }

    int count(int tab) {
        const std::optional<QByteArray> out =
            run({QStringLiteral("tab"), tabName(tab), QStringLiteral("count")});
        return out ? out->trimmed().toInt() : -1;
    }

    // The tray icon's menu, as a click on the icon shows it, and closed again.
    bool showAndCloseMenu() {
        const int before = visibleWindows();
        return run({QStringLiteral("menu")}) &&
               test::waitUntil([&] { return visibleWindows() > before; }, 10000) &&
               (test::ProgramDriver::xdotool({"key", "Escape"}), true) &&
               test::waitUntil([&] { return visibleWindows() == before; }, 10000);
    }

    qint64 pid() const { return m_server.processId(); }

    // CopyQ watches the clipboard from a second process of its own.
    std::optional<qint64> monitorPid() const {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(pid())});
        pgrep.waitForFinished(5000);
        const QList<QByteArray> pids = pgrep.readAllStandardOutput().trimmed().split('\n');
        if (pids.size() != 1 || pids[0].isEmpty())
            return std::nullopt;
        return pids[0].toLongLong();
    }

private:
    static QString tabName(int tab) { return QStringLiteral("tab%1").arg(tab + 1); }
    QString session() const { return QStringLiteral("--session=mivorabench"); }

    int visibleWindows() const {
        return static_cast<int>(
            test::searchWindows({"--onlyvisible", "--pid", QString::number(pid())}).size());
    }

    std::optional<QByteArray> run(const QStringList& arguments) {
        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.start(m_binary, QStringList{session()} + arguments);
        if (!client.waitForFinished(60000) || client.exitStatus() != QProcess::NormalExit ||
            client.exitCode() != 0)
            return std::nullopt;
        return client.readAllStandardOutput();
    }

    QString m_binary;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_server;
};

// CopyQ started on 30,000 items, idle; after its tray menu was shown; and after every tab was read, since it
// reads a tab's items only when the tab is first used. The clipboard monitor's own figures beside them.
void BM_IdleMemoryCopyQ(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    QString reason;
    const QString binary = CopyQ::findOrInstall(&reason);
    if (binary.isEmpty())
        return state.SkipWithError(reason.toStdString().c_str());
    for (auto _ : state) {
        CopyQ copyq(binary);
        if (!copyq.start() || !copyq.fill(static_cast<int>(state.range(0))))
            return state.SkipWithError("CopyQ did not take the items");
        // Started again, it holds the items as a user's CopyQ does after a log-in.
        copyq.stop();
        if (!copyq.start() || !waitIdle(copyq.pid()))
            return state.SkipWithError("CopyQ did not start again");
        if (!report(state, copyq.pid(), ""))
            return;
        if (!copyq.showAndCloseMenu() || !waitIdle(copyq.pid()))
            return state.SkipWithError("CopyQ's menu did not come and go");
        if (!report(state, copyq.pid(), "after_menu_"))
            return;
        for (int tab = 0; tab < CopyQ::kTabs; ++tab)
            if (copyq.count(tab) != static_cast<int>(state.range(0)) / CopyQ::kTabs)
                return state.SkipWithError("CopyQ lost items");
        if (!waitIdle(copyq.pid()) || !report(state, copyq.pid(), "all_tabs_"))
            return;
        if (const std::optional<qint64> monitor = copyq.monitorPid())
            report(state, *monitor, "monitor_");
    }
}

} // namespace

BENCHMARK(BM_IdleMemoryCopyQ)->Arg(30000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMemoryBareTray)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMemoryOfTheProgram)
    ->ArgNames({"items", "beside_bare_tray"})
    ->Args({0, 0})
    ->Args({30000, 0})
    ->Args({60000, 0})
    ->Args({30000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
