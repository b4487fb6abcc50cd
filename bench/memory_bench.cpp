// The program's resident memory idle in the tray after the login, with 0, 30,000 and 60,000 items (half
// Shared, half Personal, SQLite), and after its first menu was shown, beside a bare Qt tray program on the
// same display. Figures in MiB from /proc/PID/smaps_rollup: rss (resident), private (resident and not shared
// with any other process: what the program costs the machine) and pss (resident, shared pages divided among
// their users). Needs DISPLAY with a tray host (the test command's virtual screen will do).
#include "BenchData.h"
#include "DisplayOrSkip.h"
#include "ProgramDriver.h"
#include "WindowSearch.h"
#include "common/Session.h"
#include "common/clsOptionsRead.h"

#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <optional>

using namespace mivora;

namespace {

struct Memory {
    double rss = 0;
    double pss = 0;
    double privateMb = 0;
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
        else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:")
            m.privateMb += mib;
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

bool report(benchmark::State& state, qint64 pid, const char* prefix) {
    const std::optional<Memory> m = memoryOf(pid);
    if (!m) {
        state.SkipWithError("the process is gone");
        return false;
    }
    const std::string p(prefix);
    state.counters[p + "rss_MiB"] = m->rss;
    state.counters[p + "private_MiB"] = m->privateMb;
    state.counters[p + "pss_MiB"] = m->pss;
    return true;
}

void BM_IdleMemoryBareTray(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    for (auto _ : state) {
        QProcess tray;
        tray.start(BARE_TRAY_BINARY, {});
        const QString pid = QString::number(tray.processId());
        // The icon maps once the tray host has taken it in.
        if (!tray.waitForStarted(10000) ||
            !test::waitUntil(
                [&] {
                    return !test::searchWindows({"--onlyvisible", "--pid", pid}).isEmpty();
                },
                15000) ||
            !waitIdle(tray.processId())) {
            state.SkipWithError("the bare tray program did not come up");
            return;
        }
        report(state, tray.processId(), "");
        tray.kill();
        tray.waitForFinished(5000);
    }
}

void BM_IdleMemoryOfTheProgram(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    const int perDatabase = static_cast<int>(state.range(0)) / 2;
    for (auto _ : state) {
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
        if (!program.start() || !program.logIn() || !program.noticeHidden() || !waitIdle(program.pid())) {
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
        report(state, program.pid(), "after_menu_");
    }
}

} // namespace

BENCHMARK(BM_IdleMemoryBareTray)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMemoryOfTheProgram)->Arg(0)->Arg(30000)->Arg(60000)->Iterations(1)->Unit(benchmark::kSecond);
