// The time from a hot key sent through XTest to the popup being mapped on screen, with the real program under
// the X display of the run (median over many presses), and the time from pressing Enter at the login with
// 30,000 items to the first menu on screen. Needs DISPLAY (Xvfb with a window manager will do).
#include "BenchData.h"
#include "ProgramDriver.h"
#include "common/clsOptionsRead.h"
#include "common/Session.h"

#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace mivora;
using Clock = std::chrono::steady_clock;

namespace {

class XClient {
public:
    XClient() : m_display(XOpenDisplay(nullptr)) {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~XClient() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

    void press(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, CurrentTime);
        XFlush(m_display);
    }
    void drain() {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
    /// Waits for an override-redirect window (a popup) to be mapped or unmapped; false after the timeout.
    bool waitFor(int type, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (type == MapNotify && event.type == MapNotify && event.xmap.override_redirect)
                    return true;
                if (type == UnmapNotify && event.type == UnmapNotify)
                    return true;
            }
            QThread::usleep(200);
        }
        return false;
    }

private:
    Display* m_display;
};

bool displayOrSkip(benchmark::State& state) {
    QString reason;
    if (test::ProgramDriver::displayAvailable(&reason))
        return true;
    state.SkipWithError(reason.toStdString().c_str());
    return false;
}

void BM_HotKeyToPopupMapped(benchmark::State& state) {
    if (!displayOrSkip(state))
        return;
    test::ProgramDriver program;
    if (!program.install(1000, 1000) || !program.start() || !program.logIn()) {
        state.SkipWithError("the program did not start");
        return;
    }
    QThread::sleep(8); // let the start-up notice go
    XClient x;
    std::vector<double> samples;
    for (auto _ : state) {
        x.drain();
        const auto start = Clock::now();
        x.press({XK_Control_L, XK_Alt_L, XK_m});
        if (!x.waitFor(MapNotify, std::chrono::seconds(5))) {
            test::ProgramDriver::screenshot("popup-bench-failure");
            static std::string message;
            message = "no popup appeared at press " + std::to_string(samples.size() + 1);
            state.SkipWithError(message.c_str());
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        // The popup takes the keyboard a moment after it is mapped; an Escape before that would be lost.
        QThread::msleep(150);
        x.press({XK_Escape});
        x.waitFor(UnmapNotify, std::chrono::seconds(5));
        QThread::msleep(500); // a person does not press again within the same frame
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2] * 1000;
}

void BM_LoginToFirstMenuWith30000Items(benchmark::State& state) {
    if (!displayOrSkip(state))
        return;
    for (auto _ : state) {
        test::ProgramDriver program;
        if (!program.install(1000, 1000)) {
            state.SkipWithError("installation failed");
            return;
        }
        bench::fillItemDatabase(clsOptionsRead::fileConnectionString("p", program.personalDatabase(), ""),
                                kModePersonal, 30000);
        if (!program.start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        QThread::sleep(3); // the login frame shows on the second tick
        XClient x;
        x.drain();
        const auto start = Clock::now();
        x.press({XK_Return});
        QThread::msleep(100);
        x.press({XK_Control_L, XK_Alt_L, XK_p});
        if (!x.waitFor(MapNotify, std::chrono::seconds(30))) {
            state.SkipWithError("no menu appeared");
            return;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

} // namespace

BENCHMARK(BM_HotKeyToPopupMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoginToFirstMenuWith30000Items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
