#pragma once

#include "common/DbMode.h"
#include "search/CaseBlindTerm.h"
#include "store/table/ItemTables.h"

#include <QStringList>
#include <vector>

namespace mivora {

/// Filling the search-results table: which items a search text and a set of folders find, and the rows
/// the results popup is built from.
namespace search {

/// Rows 0..5 of the search table are the popup's own entries; results start here.
inline constexpr qint32 kFirstResultRow = 6;
/// A new column starts every this many entries of the results popup.
inline constexpr qint32 kRowsPerColumn = 34;
/// A scan ends once `SearchCount` is above this.
inline constexpr qint32 kLastRowBeforeStop = 180;
/// Keys of the column-break rows count up from here. Outside every key range an item, a command or a
/// built-in entry uses, and within 16 bits, so the menus report them unchanged; the entries are disabled
/// anyway, so none is ever chosen.
inline constexpr qint32 kFirstBreakKey = -32768;

/// The search text split at each single blank, as typed (two blanks in a row give an empty term).
QStringList splitTerms(const QString& text);
/// The terms as they are matched: without surrounding blanks.
QStringList matchTerms(const QStringList& typed);
/// Every term occurs, without regard to case, in the item's path, caption or body (an empty term always
/// does). A body not loaded yet is empty.
bool termsFound(const ClipRecord& row, const QStringList& terms);

/// The terms prepared once for a scan over many rows; the same test as `termsFound`.
class TermMatcher {
public:
    explicit TermMatcher(const QStringList& terms);
    bool found(const ClipRecord& row) const;

private:
    struct Term {
        CaseBlindTerm finder;
        /// The term holds a blank or ">", so it may run across the " > " between a path's folder and name.
        bool crossesParts;
    };
    std::vector<Term> m_terms;
};
/// Knowledge items and templates that are plain entries: the only rows a search finds.
bool isSearchable(const ClipRecord& row);

/// Which rows the ticked tree nodes let through. A database root lets through its own database's items of
/// its category; any other node the items whose path begins with the node's path.
class FolderFilter {
public:
    FolderFilter() = default;
    FolderFilter(const ItemTables& tables, const std::vector<qint32>& tickedRows);
    bool empty() const { return m_roots.empty() && m_prefixes.empty(); }
    bool accepts(const ClipRecord& row) const;

private:
    struct Root {
        DbMode mode;
        qint32 category;
    };
    std::vector<Root> m_roots;
    QStringList m_prefixes;
};

/// Resets the search table to the popup's six own rows.
void resetSearchTable(ItemTables& tables);
/// Appends a result row copied from an item; false, with nothing added, when the table has no room left for
/// it together with the column breaks its popup will need.
bool addResultRow(ItemTables& tables, const ClipRecord& item);
/// Scans the database rows from the last one down and adds every match.
void TermMatch(ItemTables& tables, const QStringList& terms, const FolderFilter& folders);
/// Sorts the results by path and caption.
void sortResults(ItemTables& tables);
/// Appends the column-break rows the popup needs for rows 0..last (one before every 34th entry, the first
/// one included) and returns, for each of them, the row its entry goes before.
std::vector<std::pair<qint32, qint32>> appendBreakRows(ItemTables& tables);

} // namespace search
} // namespace mivora
