#pragma once

#include "common/Expected.h"

#include <QString>
#include <functional>

namespace mivora {

struct Session;
class ItemDatabase;
class ItemTables;

/// Tab-separated texts for a spreadsheet made of the search-results rows (from row 6 on, as the search or
/// the Organizer left them), and the comma-separated file of every knowledge item and template. Bodies not
/// loaded yet are read on the way; one that cannot be read is exported empty.
class SearchExports {
public:
    SearchExports(Session& session, ItemTables& tables, ItemDatabase& database)
        : m_session(session), m_tables(tables), m_database(database) {}

    /// One line per text row: path, caption and quoted body, tab-separated. With `plainPath` false every
    /// folder of the path takes a column of its own.
    QString ExportToTable(bool plainPath);
    /// Folders whose items share captions become columns side by side under one caption column; the other
    /// rows follow as table lines. Leaves the rows sorted by caption.
    QString ExportToMatrix(const std::function<void(const QString&)>& showText = {});
    /// The whole comma-separated text of `ExportToCSVFile`, bodies read in one statement per database.
    QString csvText();
    /// Writes `csvText` to the file, replacing it; the reason when it could not be written (an older file
    /// then stays as it was).
    Expected<void> ExportToCSVFile(const QString& path);

    /// A body as the exports write it into a cell: double quotes become backquotes, the whole in double
    /// quotes.
    static QString quotedBody(const QString& body);
    /// A path or caption made safe for one row of a table: tabs and line breaks become blanks.
    static QString cellText(const QString& text);
    /// The path with every level in a column of its own.
    static QString splitPath(const QString& path);

private:
    /// Loads a result row's body when it is not loaded yet.
    void ensureBody(qint32 row);

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
};

} // namespace mivora
