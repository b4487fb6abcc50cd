/*
 * Registers the search commands with the command registry, and lets other callers run a
 * search-results export on rows of their own. Each registration binds a menu key to a lambda. The
 * lambda either forwards to `SearchCommands` or builds a short-lived `SpreadsheetTools` on the
 * call's text. `exportRowsAsResults` briefly puts its rows in place of the search results, runs
 * the export, and then puts the earlier results back.
 */
#include "search/gui/SearchCommandRows.h"

#include "menus/construction/MenuKeys.h"
#include "search/TermSearch.h"
#include "search/gui/SearchCommands.h"
#include "search/spreadsheet/SpreadsheetTools.h"

#include <utility>

namespace mivora {

void registerSearchCommands(CommandRegistry& registry, SearchCommands& search, CommandHost& host,
                            Session& session, ItemTables& tables, ItemDatabase& database,
                            platform::Clipboard& clipboard) {
    using namespace menukeys;
    registry.add({kSearch, QStringLiteral("Search"), QStringLiteral("mnuSearch"), ClipboardUse::None,
                  Opens::Window, doing([&search] { search.mnuSearch(); })});
    registry.add({kDataExport, QStringLiteral("Export"), QStringLiteral("ExportToCSVFile"),
                  ClipboardUse::None, Opens::Nothing, doing([&search] { search.ExportToCSVFile(); })});
    // The exports put their table on the clipboard themselves; the one with a column per folder has always
    // read the clipboard first and written the working text back after it.
    for (const qint32 key : {kExportTable, kExportTableStructure, kExportMatrix})
        registry.add({key,
                      {},
                      QStringLiteral("ExportSearchResults"),
                      key == kExportTableStructure ? ClipboardUse::WritesBack : ClipboardUse::None,
                      Opens::Nothing,
                      doing([&search, key] { search.exportSearchResults(key); })});
    auto showMessage = [&host](const QString& text) { host.showMessage(text); };
    // Each of the four spreadsheet keys builds a new SpreadsheetTools on every call, so the bodies
    // it reads and the index it builds last for that one command. The tool replaces call.text in
    // place, and the registration marks that text as written back.
    for (const qint32 key : {kSpreadsheetFirst, kSpreadsheetSecond, kSpreadsheetThird, kSpreadsheetFifth})
        registry.add({key,
                      {},
                      QStringLiteral("SpreadsheetTools"),
                      ClipboardUse::WritesBack,
                      Opens::Nothing,
                      [&, key](CommandCall& call) {
                          search::SpreadsheetTools(session, tables, database, clipboard, showMessage)
                              .run(key, call.text);
                          return CommandOutcome::Done;
                      }});
}

void exportRowsAsResults(SearchCommands& search, ItemTables& tables, qint32 exportKey,
                         const std::vector<ClipRecord>& rows) {
    // The exports read the search-results table from its first result row.
    std::vector<ClipRecord> results(static_cast<std::size_t>(search::kFirstResultRow));
    results.insert(results.end(), rows.begin(), rows.end());
    // Swapping instead of copying keeps the last search's rows in `results` during the export. The
    // second swap restores them, and std::exchange keeps the old count for the same purpose.
    std::swap(tables.searchRows(), results);
    const qint32 count =
        std::exchange(tables.SearchCount, search::kFirstResultRow + static_cast<qint32>(rows.size()) - 1);
    search.exportSearchResults(exportKey);
    std::swap(tables.searchRows(), results);
    tables.SearchCount = count;
}

} // namespace mivora
