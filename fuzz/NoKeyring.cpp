#include "platform/crypto/Keyring.h"

#include <stdexcept>

namespace mivora::platform::crypto {

// The options reader asks the keyring for a passphrase when the file says so. A fuzzed file must not start
// processes or touch the user's keyring; what the reader does with an unreachable keyring is what is fuzzed.
void Keyring::store(const QString&, const QString&) {
    throw std::runtime_error("no keyring while fuzzing");
}

std::optional<QString> Keyring::lookup(const QString&) {
    throw std::runtime_error("no keyring while fuzzing");
}

bool Keyring::forget(const QString&) {
    throw std::runtime_error("no keyring while fuzzing");
}

} // namespace mivora::platform::crypto
