#pragma once

#include "common/DbMode.h"
#include "search/SearchState.h"

#include <QString>
#include <functional>
#include <vector>

namespace mivora {

struct Session;
class ItemDatabase;
class ItemTables;
class MenuBuilder;

/// Runs a search and rebuilds the "Last Search Results" popup from what it found: a term search over the
/// ticked folders, or the stored query that the last ticked System entry names.
class SearchMenu {
public:
    SearchMenu(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus,
               std::function<void(const QString&)> showText = {});

    /// True when the results popup is to be shown now; false for a blank search text (the popup then
    /// keeps only its own entries). Failures are logged ("Search.", "ReCreateSearchMenu") and the search
    /// goes on with what it has.
    bool ReCreateSearchMenu(const QString& text, const SearchState& state);

    /// Adds the rows of item keys found by a stored query (0 and unknown keys are skipped) until the table
    /// is full.
    void MatchArrayToKeyandAddToMenu(const std::vector<qint32>& keys, DbMode mode);

    /// The stored query a System entry's caption names: 2 for "Find Rows With only a Space", 1 for "Find
    /// Rows With No Data (null)", 0 for any other caption.
    static qint32 storedQueryFor(const QString& caption);

private:
    void storedQuerySearch(const QString& caption);
    void termSearch(const QString& text, const SearchState& state);
    void rebuildPopup();

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuBuilder& m_menus;
    std::function<void(const QString&)> m_showText;
};

} // namespace mivora
