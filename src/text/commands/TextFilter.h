#pragma once

#include <QIODevice>
#include <QStringList>

namespace mivora {

/// About how many characters a command whose result is made line by line works on at a time in the filter:
/// small enough to stay in the cache between reading and writing, large enough that what a command does once
/// per text (choosing how to search it) is not done too often.
inline constexpr qsizetype kFilterRunLength = qsizetype(1) << 20;

/// `mivora text <command> [options]`: runs a text command as a filter from `in` to `out`, LF line ends
/// outside and CR LF inside as everywhere in the program. Needs neither a display nor a login. Messages go
/// to `err`; the exit code is 0 on success, 1 when the command ran without a result or failed, 2 for a
/// wrong command line. `arguments` are the words after "text". `runLength` is there for tests.
int RunTextFilter(const QStringList& arguments, QIODevice& in, QIODevice& out, QIODevice& err,
                  qsizetype runLength = kFilterRunLength);

/// The same on the process's standard streams.
int RunTextFilter(const QStringList& arguments);

} // namespace mivora
