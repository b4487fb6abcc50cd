/*
 * Fills in item bodies before a term search so that the search can match them. It runs for
 * Personal, and for Shared when Shared use is on, reading every current body in one statement per
 * database. Each body is deciphered or unescaped, and only those of searchable, unloaded items
 * that the search's own matcher accepts are kept. anyUncached lets a database with nothing left to
 * load be skipped without connecting.
 */
#include "search/SearchPreload.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Database.h"
#include "search/TermSearch.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

namespace {

bool anyUncached(const ItemTables& tables, DbMode mode) {
    const qint32 last = std::min<qint32>(tables.ClipCount, tables.clipRowsStored() - 1);
    // Only rows above SystemItemBoundary are items; the upper bound also keeps the scan inside the
    // stored rows when ClipCount runs past them.
    for (qint32 row = std::max(tables.SystemItemBoundary + 1, 0); row <= last; ++row) {
        const ClipRecord& r = tables.clip(row);
        if (r.DBMode == mode && !r.bCached && search::isSearchable(r))
            return true;
    }
    return false;
}

} // namespace

void SearchPreload::PreloadFromDBOnSearchTerms(const QStringList& terms) {
    preload(kModePersonal, terms);
    if (m_session.options.bSharedUse)
        preload(kModeShared, terms);
}

void SearchPreload::preload(DbMode mode, const QStringList& terms) {
    // After the first searches nearly everything is loaded; then the database need not be asked at all.
    if (!anyUncached(m_tables, mode))
        return;
    try {
        platform::Connection connection(m_session.connectionString(mode));
        auto rows = connection.open(QStringLiteral(
            "select Clipboardmemo.lmemokey, Clipboardmemo.musertext from Clipboardmemo, clipboarditems where "
            "clipboarditems.itemDeleted is null and Clipboardmemo.lmemokey = clipboarditems.lclipkey and "
            "clipboarditems.versionnumber = Clipboardmemo.versionnumber and clipboarditems.bmenustyle = 0"));
        const search::TermMatcher matcher(terms);
        // One probe is reused for every row. It carries just the path, caption and body, the three
        // texts the matcher reads, so a body that does not match is never written into the table.
        ClipRecord probe;
        for (; !rows.eof(); rows.moveNext()) {
            const qint32 index = m_tables.GetIndexFromClipKey(rows.value(0).toInt(), mode);
            if (index < 0)
                continue;
            ClipRecord& row = m_tables.clip(index);
            if (row.bCached || !search::isSearchable(row))
                continue;
            const QString stored = rows.isNull(1) ? QString() : rows.value(1).toString();
            probe.fullyQualifiedName = row.fullyQualifiedName;
            probe.sMenuText = row.sMenuText;
            probe.mUserText = row.itemencrypted != 0
                                  ? m_database.CryptMemoText(true, mode, stored, row.itemencrypted)
                                  : UnescapeDBText(stored);
            if (!matcher.found(probe))
                continue;
            // Only matches are marked cached; the rest stay unloaded and are read again at the
            // next preload.
            row.mUserText = std::move(probe.mUserText);
            row.bCached = true;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("Search."), "PreloadFromDBOnSearchTerms"}, error, 1);
    }
}

} // namespace mivora
