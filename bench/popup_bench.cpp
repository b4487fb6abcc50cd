// The time from a hot key sent through XTest to the popup being mapped on screen, with the real program on
// the X display of the run (median over many presses), and the time from pressing Enter at the login with
// 60,000 items (30,000 Shared, 30,000 Personal) to the first menu on screen. Needs DISPLAY (Xvfb with a
// window manager will do).
#include "BenchData.h"
#include "DisplayOrSkip.h"
#include "ProgramDriver.h"
#include "XEvents.h"
#include "common/Session.h"
#include "common/clsOptionsRead.h"

#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
// Xlib after Qt: its macros would break Qt's headers.
#include <X11/keysym.h>

using namespace mivora;
using bench::XEvents;
using Clock = std::chrono::steady_clock;

namespace {

void BM_HotKeyToPopupMapped(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    test::ProgramDriver program;
    if (!program.install(1000, 1000) || !program.start() || !program.logIn() || !program.noticeHidden()) {
        state.SkipWithError("the program did not start");
        return;
    }
    XEvents x;
    std::vector<double> samples;
    for (auto _ : state) {
        x.drain();
        const auto start = Clock::now();
        x.press({XK_Control_L, XK_Alt_L, XK_m});
        if (!x.waitFor(&XEvents::popupMapped, std::chrono::seconds(5))) {
            test::ProgramDriver::screenshot("popup-bench-failure");
            static std::string message;
            message = "no popup appeared at press " + std::to_string(samples.size() + 1);
            state.SkipWithError(message.c_str());
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        // Outside the figure: the popup grabs the keyboard right after it maps, and an Escape sent by this
        // faster-than-human client in between would be lost.
        QThread::msleep(150);
        x.press({XK_Escape});
        x.waitFor(&XEvents::windowUnmapped, std::chrono::seconds(5));
        QThread::msleep(500); // a person does not press again within the same frame
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2] * 1000;
}

// Enter at the login to the first menu on screen, the hot key pressed the moment the start-up notice maps:
// the login check, loading every item, building the menus and the first popup.
void BM_LoginToFirstMenu(benchmark::State& state) {
    if (!bench::displayOrSkip(state))
        return;
    const int itemsPerDatabase = static_cast<int>(state.range(0)) / 2;
    double toNoticeMs = 0;
    for (auto _ : state) {
        test::ProgramDriver program;
        if (!program.install(1000, 1000) || !program.useSharedFile()) {
            state.SkipWithError("installation failed");
            return;
        }
        bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.sharedDatabase(), ""),
                                kModeShared, itemsPerDatabase);
        bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.personalDatabase(), ""),
                                kModePersonal, itemsPerDatabase);
        if (!program.start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        XEvents x;
        // The password box shows on the login timer's second tick; typing before it reaches nothing, so the
        // password is typed again until an Enter closes the login window.
        Clock::time_point enter;
        bool accepted = false;
        for (int attempt = 0; attempt < 10 && !accepted; ++attempt) {
            test::ProgramDriver::xdotool({"type", "--delay", "20", test::ProgramDriver::password()});
            x.drain();
            enter = Clock::now();
            x.press({XK_Return});
            accepted = x.waitFor(&XEvents::windowUnmapped, std::chrono::milliseconds(2500));
        }
        if (!accepted || !x.waitFor(&XEvents::managedWindowMapped, std::chrono::seconds(60))) {
            state.SkipWithError("the login did not go through");
            return;
        }
        const std::chrono::duration<double> toNotice = Clock::now() - enter;
        x.press({XK_Control_L, XK_Alt_L, XK_p});
        if (!x.waitFor(&XEvents::popupMapped, std::chrono::seconds(30))) {
            state.SkipWithError("no menu appeared");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - enter;
        state.SetIterationTime(elapsed.count());
        toNoticeMs += toNotice.count() * 1000;
    }
    state.counters["to_notice_ms"] = benchmark::Counter(toNoticeMs, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_HotKeyToPopupMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoginToFirstMenu)
    ->Arg(30000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
