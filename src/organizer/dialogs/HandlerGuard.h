#pragma once

#include "common/ErrorLog.h"

#include <QString>
#include <exception>

namespace mivora {

/// Runs a window's handler; an unexpected failure goes to the error log under the window's module and the
/// handler's name and the window stays as it is, since nothing the user asked for was half done by it.
template <typename Handler>
void runGuarded(const QString& module, const QString& procedure, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        logFailure(LogSite{module, procedure}, describe(error));
    }
}

} // namespace mivora
