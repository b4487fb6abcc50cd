#pragma once

#include "common/DbMode.h"

#include <QStringList>

namespace mivora {

struct Session;
class ItemDatabase;
class ItemTables;

/// Loads, before a search, the bodies of the items the search will find: every item not loaded yet whose
/// path, caption and body together hold every term, by the very test the search itself applies (bodies
/// deciphered and unescaped first). Matching in the program rather than in the statement is what keeps both
/// engines alike: their LIKE differs in case beyond ASCII, stored texts are escaped, and enciphered bodies
/// cannot be matched in the database at all.
class SearchPreload {
public:
    SearchPreload(Session& session, ItemTables& tables, ItemDatabase& database)
        : m_session(session), m_tables(tables), m_database(database) {}

    /// `terms` as they are matched. Failures are logged ("Search.", "PreloadFromDBOnSearchTerms"); the
    /// search then works on what is loaded.
    void PreloadFromDBOnSearchTerms(const QStringList& terms);

private:
    void preload(DbMode mode, const QStringList& terms);

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
};

} // namespace mivora
