#pragma once

#include <QString>

namespace mivora::admin {

/// A first options.dat for a new installation: the Personal and System databases as embedded files, the
/// Shared database switched off, and commented lines showing how to point the Shared database at a
/// PostgreSQL server.
QString defaultOptionsText();

/// A first systemkeys.dat: every program function bound to its own CTRL+ALT combination, none of which a
/// common Linux desktop claims and no two of which end in the same key.
QString defaultSystemKeysText();

} // namespace mivora::admin
