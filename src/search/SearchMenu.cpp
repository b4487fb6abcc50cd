/*
 * Rebuilds the results popup after a Find. ReCreateSearchMenu drops the old popup, then runs
 * either the stored query named by the last ticked System entry or a term search over the ticked
 * folders. Both kinds of search write their results into the ItemTables search table. rebuildPopup
 * must come last, since it turns that table into popup entries.
 */
#include "search/SearchMenu.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "search/SearchPreload.h"
#include "search/TermSearch.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

namespace {

const QString kModule = QStringLiteral("Search.");
// Category of System entries that run a stored query instead of a term search; searchTree marks
// its extra roots with the same value.
constexpr qint32 kCategoryStoredQuery = 14;

} // namespace

SearchMenu::SearchMenu(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus,
                       std::function<void(const QString&)> showText)
    : m_session(session), m_tables(tables), m_database(database), m_menus(menus),
      m_showText(std::move(showText)) {
}

qint32 SearchMenu::storedQueryFor(const QString& caption) {
    if (caption == QLatin1String("Find Rows With only a Space"))
        return 2;
    if (caption == QLatin1String("Find Rows With No Data (null)"))
        return 1;
    return 0;
}

bool SearchMenu::ReCreateSearchMenu(const QString& text, const SearchState& state) {
    if (m_showText)
        m_showText(QStringLiteral("Please wait..."));
    bool show = true;
    try {
        DbMode mode = kModeBuiltIn;
        m_menus.DestroyMenuHandle(menukeys::kSearchResults, mode);
        m_menus.clearCache();
        m_menus.LoadSearchMenuFromArray();

        // A count out of range, including -1 for nothing ticked, falls back to row 0, which is
        // then tested like any ticked row. Example: count 2 with indexes {7, 9, 12} picks row 12.
        const qint32 lastTicked =
            state.SearchFolderCount >= 0 &&
                    state.SearchFolderCount < static_cast<qint32>(state.SearchFolderIndexes.size())
                ? state.SearchFolderIndexes[static_cast<std::size_t>(state.SearchFolderCount)]
                : 0;
        const ClipRecord* decider =
            lastTicked >= 0 && lastTicked <= m_tables.ClipCount ? &m_tables.clip(lastTicked) : nullptr;
        // A stored-query entry wins over the text: its search runs even when the text is blank,
        // and the popup is then still shown.
        if (decider && decider->iTextOrTemplate == kCategoryStoredQuery)
            storedQuerySearch(decider->sMenuText);
        else if (text.trimmed().isEmpty())
            show = false;
        else
            termSearch(text, state);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "ReCreateSearchMenu"}, describe(error));
    }
    // Even a search that stops early leaves a popup with the fixed entries, so the results hot key never
    // opens an empty one.
    rebuildPopup();
    if (m_showText)
        m_showText(QString());
    return show;
}

void SearchMenu::termSearch(const QString& text, const SearchState& state) {
    const QStringList terms = search::matchTerms(search::splitTerms(text));
    SearchPreload(m_session, m_tables, m_database).PreloadFromDBOnSearchTerms(terms);
    // Only the first SearchFolderCount + 1 indexes count. With -1 none are taken, so the filter is
    // empty and accepts every row; with 2 and five indexes, the first three are taken.
    const std::vector<qint32> ticked(
        state.SearchFolderIndexes.begin(),
        state.SearchFolderIndexes.begin() +
            std::clamp<qint32>(state.SearchFolderCount + 1, 0,
                               static_cast<qint32>(state.SearchFolderIndexes.size())));
    search::TermMatch(m_tables, terms, search::FolderFilter(m_tables, ticked));
    search::sortResults(m_tables);
}

void SearchMenu::storedQuerySearch(const QString& caption) {
    const qint32 id = storedQueryFor(caption);
    const QString sql = id == 0 ? QString() : m_database.DBGetSQLQuery(id);
    // Personal keys go in first, so when the table fills, the Shared keys are the ones left out.
    MatchArrayToKeyandAddToMenu(m_database.ExecuteSQLGetClipKey(kModePersonal, sql), kModePersonal);
    // Without Shared use its connection is not configured to be asked at all.
    if (m_session.options.bSharedUse)
        MatchArrayToKeyandAddToMenu(m_database.ExecuteSQLGetClipKey(kModeShared, sql), kModeShared);
}

void SearchMenu::MatchArrayToKeyandAddToMenu(const std::vector<qint32>& keys, DbMode mode) {
    try {
        for (qint32 key : keys) {
            const qint32 index = m_tables.GetIndexFromClipKey(key, mode);
            if (index < 0)
                continue;
            // A full table ends the whole list, not just this key; later keys are not tried.
            if (!search::addResultRow(m_tables, m_tables.clip(index)))
                return;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "MatchArrayToKeyandAddToMenu"}, describe(error));
    }
}

void SearchMenu::rebuildPopup() {
    try {
        // The root entry opens whatever popup key 11 has now, so it must learn the new one.
        const qint32 rootRow = m_tables.GetIndexFromClipKey(menukeys::kSearchResults, kModeBuiltIn);
        if (rootRow >= 0)
            m_menus.AddUpdateToMenu(rootRow, true, m_menus.CreateMenuHandle(menukeys::kRoot, kModeBuiltIn),
                                    m_tables.clipRows());
        const platform::MenuHandle popup = m_menus.CreateMenuHandle(menukeys::kSearchResults, kModeBuiltIn);
        const auto breaks = search::appendBreakRows(m_tables);
        // appendBreakRows adds its rows after the results, so the first break's index minus one is
        // the last real row; when no break row fits, SearchCount itself is used. Example:
        // SearchCount 40 appends breaks at rows 41 and 42, paired with rows 0 and 34, and last is
        // 40.
        const qint32 last = breaks.empty() ? m_tables.SearchCount : breaks.front().first - 1;
        auto nextBreak = breaks.begin();
        for (qint32 row = 0; row <= last; ++row) {
            // Break rows never go through AddUpdateToMenu; each becomes a disabled, textless entry
            // inserted ahead of the row its pair names.
            if (nextBreak != breaks.end() && nextBreak->second == row) {
                platform::MenuEntry entry = MenuBuilder::entryFor(m_tables.search(nextBreak->first));
                entry.text.clear();
                entry.enabled = false;
                m_menus.menus().insertBefore(popup, entry.id, entry);
                ++nextBreak;
            }
            m_menus.AddUpdateToMenu(row, false, 0, m_tables.searchRows());
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "ReCreateSearchMenu"}, describe(error));
    }
}

} // namespace mivora
