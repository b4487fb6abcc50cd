#pragma once

#include "ProgramDriver.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace mivora::bench {

/// Whether the program can be driven on a display; without one the benchmark is marked skipped with the
/// reason.
inline bool displayOrSkip(benchmark::State& state) {
    QString reason;
    if (test::ProgramDriver::displayAvailable(&reason))
        return true;
    state.SkipWithError(reason.toStdString().c_str());
    return false;
}

} // namespace mivora::bench
