#include "search/TermSearch.h"

#include "common/Session.h"

namespace mivora::search {

namespace {

/// Rows 0..last need this many column breaks: one before each 34th entry, counting from the first.
qint32 breaksFor(qint32 last) {
    return last / kRowsPerColumn + 1;
}

} // namespace

QStringList splitTerms(const QString& text) {
    return text.split(QLatin1Char(' '));
}

QStringList matchTerms(const QStringList& typed) {
    QStringList terms;
    terms.reserve(typed.size());
    for (const QString& term : typed)
        terms << term.trimmed();
    return terms;
}

bool termsFound(const ClipRecord& row, const QStringList& terms) {
    return TermMatcher(terms).found(row);
}

TermMatcher::TermMatcher(const QStringList& terms) {
    for (const QString& term : terms)
        if (!term.isEmpty())
            m_terms.push_back(
                {CaseBlindTerm(term), term.contains(QLatin1Char(' ')) || term.contains(QLatin1Char('>'))});
}

bool TermMatcher::found(const ClipRecord& row) const {
    if (m_terms.empty())
        return true;
    // The body is the longest text and the most likely to hold a term, but the path and caption are cheap:
    // they are tried first so that a term in them spares the body's scan. A term that cannot run across the
    // path's separator is looked for in its parts, without joining them.
    auto inPath = [&row, path = QString(), joined = false](const Term& term) mutable {
        if (!term.crossesParts) {
            const auto parts = row.fullyQualifiedName.parts();
            return term.finder.foundIn(parts[0]) || term.finder.foundIn(parts[2]);
        }
        if (!joined) {
            path = row.fullyQualifiedName.toString();
            joined = true;
        }
        return term.finder.foundIn(path);
    };
    for (const Term& term : m_terms) {
        if (term.finder.foundIn(row.sMenuText))
            continue;
        if (!inPath(term) && !term.finder.foundIn(row.mUserText))
            return false;
    }
    return true;
}

bool isSearchable(const ClipRecord& row) {
    return row.bMenuStyle == kStyleText &&
           (row.iTextOrTemplate == kCategoryKnowledge || row.iTextOrTemplate == kCategoryTemplate);
}

FolderFilter::FolderFilter(const ItemTables& tables, const std::vector<qint32>& tickedRows) {
    for (qint32 index : tickedRows) {
        if (index < 0 || index > tables.ClipCount)
            continue;
        const ClipRecord& folder = tables.clip(index);
        // The roots are built-in rows whose path is only their own caption, which no item's path begins
        // with; what they stand for is their database and category.
        if (index <= tables.SystemItemBoundary && folder.bRootItem &&
            (folder.DBMode == kModeShared || folder.DBMode == kModePersonal)) {
            m_roots.push_back({folder.DBMode, folder.iTextOrTemplate});
            continue;
        }
        m_prefixes << folder.fullyQualifiedName.toString();
    }
}

bool FolderFilter::accepts(const ClipRecord& row) const {
    if (empty())
        return true;
    for (const Root& root : m_roots)
        if (row.DBMode == root.mode && row.iTextOrTemplate == root.category)
            return true;
    if (m_prefixes.isEmpty())
        return false;
    const QString path = row.fullyQualifiedName.toString();
    for (const QString& prefix : m_prefixes)
        if (path.startsWith(prefix))
            return true;
    return false;
}

void resetSearchTable(ItemTables& tables) {
    const auto size = static_cast<std::size_t>(std::max(tables.SearchCapacity, kFirstResultRow - 1) + 1);
    tables.searchRows().resize(size);
    for (qint32 row = kFirstResultRow; row < static_cast<qint32>(size); ++row)
        tables.search(row) = ClipRecord{};
    tables.SearchCount = kFirstResultRow - 1;
}

bool addResultRow(ItemTables& tables, const ClipRecord& item) {
    const qint32 next = tables.SearchCount + 1;
    if (tables.SearchCount > kLastRowBeforeStop || next + breaksFor(next) > tables.SearchCapacity ||
        next >= tables.searchRowsStored())
        return false;
    ClipRecord& row = tables.search(next);
    row = ClipRecord{};
    row.bCached = item.bCached;
    row.bMenuStyle = item.bMenuStyle;
    row.lClipKey = item.lClipKey;
    row.sMenuText = item.sMenuText;
    row.mUserText = item.mUserText;
    row.iTextOrTemplate = item.iTextOrTemplate;
    row.DBMode = item.DBMode;
    row.fullyQualifiedName = item.fullyQualifiedName;
    // The exports read bodies that were not loaded yet, and deciphering them needs these two.
    row.iversion = item.iversion;
    row.itemencrypted = item.itemencrypted;
    row.lParentKey = 11;
    row.iLevel = 1;
    row.iMenuKind = kCategorySearch;
    row.bUndo = 0;
    tables.SearchCount = next;
    return true;
}

void TermMatch(ItemTables& tables, const QStringList& terms, const FolderFilter& folders) {
    const TermMatcher matcher(terms);
    const qint32 last = std::min<qint32>(tables.ClipCount, tables.clipRowsStored() - 1);
    for (qint32 index = last; index > tables.SystemItemBoundary && index >= 0; --index) {
        const ClipRecord& row = tables.clip(index);
        if (!isSearchable(row) || !folders.accepts(row) || !matcher.found(row))
            continue;
        if (!addResultRow(tables, row))
            return;
    }
}

void sortResults(ItemTables& tables) {
    // From the first result on: row 5 is the break under the export entries and must stay where it is.
    if (tables.SearchCount > kFirstResultRow)
        SortByQualifierMenuText(kFirstResultRow, tables.SearchCount, tables.searchRows());
}

std::vector<std::pair<qint32, qint32>> appendBreakRows(ItemTables& tables) {
    std::vector<std::pair<qint32, qint32>> breaks;
    const qint32 last = tables.SearchCount;
    for (qint32 before = 0; before <= last; before += kRowsPerColumn) {
        const qint32 index = tables.SearchCount + 1;
        if (index >= tables.searchRowsStored())
            break;
        ClipRecord& row = tables.search(index);
        row = ClipRecord{};
        row.bMenuStyle = kStyleColumnBreak;
        row.lClipKey = kFirstBreakKey + static_cast<qint32>(breaks.size());
        row.lParentKey = 11;
        row.iLevel = 1;
        row.sMenuText = QStringLiteral("-");
        row.mUserText = QStringLiteral("-");
        row.iTextOrTemplate = kCategoryMainMenu;
        row.iMenuKind = kCategorySearch;
        tables.SearchCount = index;
        breaks.emplace_back(index, before);
    }
    return breaks;
}

} // namespace mivora::search
