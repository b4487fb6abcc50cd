#pragma once

#include <QIODevice>
#include <QStringList>

namespace mivora {

/// `mivora text <command> [options]`: runs a text command as a filter from `in` to `out`, LF line ends
/// outside and CR LF inside as everywhere in the program. Needs neither a display nor a login. Messages go
/// to `err`; the exit code is 0 on success, 1 when the command ran without a result or failed, 2 for a
/// wrong command line. `arguments` are the words after "text".
int RunTextFilter(const QStringList& arguments, QIODevice& in, QIODevice& out, QIODevice& err);

/// The same on the process's standard streams.
int RunTextFilter(const QStringList& arguments);

} // namespace mivora
