#pragma once

#include "text/commands/TextCommand.h"

#include <functional>
#include <limits>
#include <vector>

/// The builders the rows of the command table are written with. Each folder of commands keeps its rows in a
/// function of its own that returns them, and the table appends them, so a new folder adds one line there.
namespace mivora::commandrows {

/// An option of `mivora text` for a parameter.
CommandOption opt(const char* name, Parameter parameter, const char* help);
/// A numeric option and the whole numbers it accepts.
CommandOption num(const char* name, Parameter parameter, const char* help, NumberRange range);

/// Counts and columns: from 1 up to what a 32-bit count holds.
inline constexpr NumberRange kCounts{1, std::numeric_limits<qint32>::max()};
/// Any 32-bit number (starts, ends and steps of a numbering).
inline constexpr NumberRange kNumbers{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
/// The zero-padded width of a number.
inline constexpr NumberRange kWidths{0, 10};

/// What every row names: its key, its name on the command line, the procedure the error log names, the
/// operation code it passes on and the line `--list` shows.
TextCommand row(qint32 key, const char* name, const QString& procedure, qint32 operation,
                const char* summary);

/// A row of the per-line engine: its dialog, second list and line rule all come from the operation code.
TextCommand loop(qint32 key, const char* name, qint32 operation, const char* summary,
                 std::vector<CommandOption> options = {});

/// A row that asks nothing and computes from the working text alone (in the work buffers it is given).
TextCommand plain(qint32 key, const char* name, const char* procedure, const char* summary,
                  std::function<CommandResult(const QString&, WorkBuffers&)> compute);

/// A row of one of the simple commands (case, line ends, counts).
TextCommand simple(qint32 key, const char* name, const char* summary);

} // namespace mivora::commandrows
