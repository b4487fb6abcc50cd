// How fast a popup menu appears: our column menu against a bare QMenu with the same entries, in one run.
// Each iteration shows the menu, waits until the window system has it on screen (exposed), closes it and
// waits until it is gone; "map_ms" is the part up to exposed. Run on a real display (DISPLAY set) for
// figures that include the X server; without one the offscreen platform is used.
#include "platform/MenuStore.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/PopupMenuWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

using mivora::platform::EntryBreak;
using mivora::platform::MenuEntry;
using mivora::platform::MenuHandle;
using mivora::platform::MenuStore;
using mivora::platform::PopupMenuTracker;

const QPoint kAt(100, 100);

QString caption(int i) {
    return QStringLiteral("Knowledge item %1 (Ctrl+%2)").arg(i).arg(i % 10);
}

// Spins rather than sleeps: a sleep would swamp the few milliseconds being measured.
bool waitExposed(QWidget* widget, bool exposed) {
    QElapsedTimer timeout;
    timeout.start();
    while ((widget->windowHandle() && widget->windowHandle()->isExposed()) != exposed) {
        if (timeout.elapsed() > 3000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

void reportMapTime(benchmark::State& state, double totalMs) {
    state.counters["map_ms"] = benchmark::Counter(totalMs / static_cast<double>(state.iterations()));
}

void BM_ColumnPopupMenu(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    MenuStore store;
    const MenuHandle menu = store.create();
    for (int i = 0; i < count; ++i) {
        MenuEntry e;
        e.id = e.data = 1000 + i;
        e.text = caption(i);
        if (i == count / 3)
            e.breakKind = EntryBreak::Column;
        else if (i == 2 * count / 3)
            e.breakKind = EntryBreak::BarColumn;
        store.insertBefore(menu, 0, e);
    }
    PopupMenuTracker tracker(store);
    QElapsedTimer clock;
    double mapMs = 0;
    bool failed = false;
    QObject::connect(&tracker, &PopupMenuTracker::popupShown, [&](MenuHandle, int level) {
        failed = failed || !waitExposed(tracker.popup(level), true);
        mapMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QWidget* widget = tracker.popup(level);
        tracker.close();
        failed = failed || !waitExposed(widget, false);
    });
    for (auto _ : state) {
        clock.start();
        tracker.track(menu, kAt);
    }
    if (failed)
        state.SkipWithError("the menu did not appear or did not go");
    reportMapTime(state, mapMs);
}

void BM_BareQMenu(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QMenu menu;
    for (int i = 0; i < count; ++i)
        menu.addAction(caption(i));
    QElapsedTimer clock;
    double mapMs = 0;
    bool failed = false;
    for (auto _ : state) {
        clock.start();
        menu.popup(kAt);
        failed = failed || !waitExposed(&menu, true);
        mapMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        menu.hide();
        failed = failed || !waitExposed(&menu, false);
    }
    if (failed)
        state.SkipWithError("the menu did not appear or did not go");
    reportMapTime(state, mapMs);
}

BENCHMARK(BM_ColumnPopupMenu)->Arg(40)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQMenu)->Arg(40)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every window is hidden between iterations, as in the program.
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
