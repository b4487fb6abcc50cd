#pragma once

#include "text/commands/TextCommand.h"

#include <vector>

namespace mivora {

/// The rows of the source-code commands that are not lines of the per-line engine.
std::vector<TextCommand> sourceCommandRows();

} // namespace mivora
