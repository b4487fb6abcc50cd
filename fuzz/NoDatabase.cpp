#include "platform/Database.h"

namespace mivora::platform {

// The options reader tests the Shared connection it built. A fuzzed connection string must not reach a
// server or create a database file somewhere, and whether a connection opens is not what is fuzzed here.
bool canConnect(const QString&) {
    return false;
}

QString connectionFailure(const QString&) {
    return QStringLiteral("No database in the fuzzer.");
}

} // namespace mivora::platform
