#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace mivora::bench {

/// The main of the benchmarks that build windows: offscreen unless a platform is asked for, with settings
/// of their own. `afterRun` drops what must go while the application (and its database drivers) still lives.
inline int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& afterRun = {}) {
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRun)
        afterRun();
    return 0;
}

} // namespace mivora::bench
