#pragma once

#include "text/commands/TextCommand.h"

#include <vector>

namespace mivora {

/// The rows of the Columns, Lists, Numbering and Repeat, and Copied Files commands that are not rows of the
/// per-line engine.
std::vector<TextCommand> columnCommandRows();

} // namespace mivora
