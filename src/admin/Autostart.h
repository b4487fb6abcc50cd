#pragma once

#include <QString>

namespace mivora::admin {

/// The XDG autostart entry that starts Mivora with the user's desktop session.
class Autostart {
public:
    /// `$XDG_CONFIG_HOME/autostart/mivora.desktop`, with `$HOME/.config` when XDG_CONFIG_HOME is unset or
    /// relative.
    static QString entryPath();
    /// The entry for the program at `program` (an absolute path, or a name looked up in PATH).
    static QString entryText(const QString& program);
    /// The `mivora` beside the running program when there is one (an installation or the build tree), else
    /// the name alone.
    static QString programBesideThisOne();

    /// Writes the entry for `program`, replacing one there; returns its path. Throws `std::runtime_error`
    /// when it cannot be written (an entry there stays as it was).
    static QString enable(const QString& program);
    /// Removes the entry; false when there was none. Throws `std::runtime_error` when it cannot be removed.
    static bool disable();
};

} // namespace mivora::admin
