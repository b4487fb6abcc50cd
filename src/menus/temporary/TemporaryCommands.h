#pragma once

#include "common/CommandRegistry.h"

namespace mivora {

class TemporaryStorage;

/// Adding the clipboard's text to the temporary entries, merging and clearing them.
void registerTemporaryCommands(CommandRegistry& registry, TemporaryStorage& storage);

} // namespace mivora
