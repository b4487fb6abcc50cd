#pragma once

#include "common/CommandRegistry.h"
#include "store/table/ItemTables.h"

#include <vector>

namespace mivora {

class ItemDatabase;
class SearchCommands;
class Session;
namespace platform {
class Clipboard;
}

/// Find, the exports and the spreadsheet tools on the working text.
void registerSearchCommands(CommandRegistry& registry, SearchCommands& search, CommandHost& host,
                            Session& session, ItemTables& tables, ItemDatabase& database,
                            platform::Clipboard& clipboard);

/// Exports `rows` as the search-results export of `exportKey` would, as if they were the last search's
/// results; the last search's own results stay where they are, so its menu still finds them.
void exportRowsAsResults(SearchCommands& search, ItemTables& tables, qint32 exportKey,
                         const std::vector<ClipRecord>& rows);

} // namespace mivora
