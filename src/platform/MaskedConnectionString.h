#pragma once

#include <QString>

namespace mivora::platform {

/// A connection string fit to show to a person or to write to the error log: the value of every password key
/// ("Password", "pwd", "Jet OLEDB:Database Password") replaced by asterisks, everything else as it was. The
/// strings are not quoted, so a password may hold ";": its value runs to the next ";" that starts another
/// known key, or to the end.
QString maskedConnectionString(const QString& connectionString);

} // namespace mivora::platform
