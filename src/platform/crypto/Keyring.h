#pragma once

#include <QString>
#include <optional>

namespace mivora::platform::crypto {

/// Item-text passphrases kept in the desktop's keyring (the Secret Service of the session bus) instead of in
/// options.dat. It is reached through libsecret's own command `secret-tool`, so that no program loads D-Bus
/// or GLib libraries unless a passphrase is wanted from the keyring. Every call throws std::runtime_error
/// with a message for the user when the keyring cannot be reached or refuses.
class Keyring {
public:
    /// `database` names the passphrase: "shared" or "personal".
    static void store(const QString& database, const QString& passphrase);
    /// The stored passphrase, or nothing when the keyring holds none for `database`.
    static std::optional<QString> lookup(const QString& database);
    /// True when one was stored and is now gone.
    static bool forget(const QString& database);
};

} // namespace mivora::platform::crypto
