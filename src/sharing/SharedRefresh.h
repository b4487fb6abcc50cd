#pragma once

#include "common/DbMode.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mivora::platform {
class Connection;
}

namespace mivora {

struct Session;
struct ClipRecord;
class ItemTables;
class ItemDatabase;
class MenuBuilder;

/// Told of every Shared row a refresh adds or changes; the Organizer window implements it while it is open.
class RefreshListener {
public:
    virtual ~RefreshListener() = default;
    virtual void NotifiedOfNewItem(qint32 row, DbMode mode) = 0;
    virtual void NotifiedOfChangedItem(qint32 row, DbMode mode) = 0;
};

/// What one refresh did.
struct RefreshResult {
    /// False when the Shared database is not in use: the caller leaves its timer stopped.
    bool ran = false;
    /// False when the Shared database could not be reached (the next tick re-reads everything from the zero
    /// date) or the window was not read whole (the next tick reads it again).
    bool reached = false;
    /// Keys of the Shared rows that became new entries, and of those whose entries were updated.
    std::vector<qint32> added;
    std::vector<qint32> changed;
};

/// Picks up other users' additions and changes in the Shared database by polling: each tick reads the rows
/// changed since the last refresh point into the item table and adds or updates their menu entries. The main
/// window's refresh timer calls `tick`, redraws its menu bar and restarts the timer when the result says it
/// ran.
///
/// Times are stored to the second, and a row can be written in the same second after the newest time was
/// read, or be committed late with an earlier time. So each window reaches back `kOverlapSeconds` before the
/// previous point, and a re-read row whose content is what this program already holds is passed over: nothing
/// is lost and nothing is announced twice.
///
/// A refresh runs after every announced change, so on a database server it keeps its connection between
/// ticks: opening one costs the server far more than the three reads of a tick. A kept connection that
/// fails (the server restarted) is replaced once within the same tick, and dropped after any other failure.
class SharedRefresh {
public:
    static constexpr int kOverlapSeconds = 2;

    /// Continues from the point the start-up load of the Shared items reached (the zero date when none).
    SharedRefresh(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus);
    ~SharedRefresh();

    /// The Organizer window while it is open, else null.
    void setListener(RefreshListener* listener) { m_listener = listener; }

    RefreshResult tick();

    QDateTime lastRefreshPoint() const { return m_point; }

private:
    /// What a row shows and how it is filed: a re-read row with the same content needs no update.
    struct Content {
        QString caption;
        qint32 parent = 0;
        qint32 style = 0;
        qint32 category = 0;
        qint16 level = 0;
        qint16 version = 0;
        qint16 encrypted = 0;
        bool operator==(const Content&) const = default;
    };
    static Content contentOf(const ClipRecord& row);

    /// The latest change time of a live Shared row (the current time when there is none); empty when the
    /// database cannot be read.
    std::optional<QDateTime> newestChangeTime();
    /// The connection kept for the next reads: null for a database file, or when none could be opened (each
    /// read then opens its own and reports its failure).
    platform::Connection* keptConnection();
    /// Live Shared rows changed from `from` to `to`, both inclusive; empty when the database cannot be read.
    std::optional<qint64> rowsInWindow(const QDateTime& from, const QDateTime& to);
    void rememberTable();

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuBuilder& m_menus;
    RefreshListener* m_listener = nullptr;
    QDateTime m_point;
    bool m_remembered = false;
    std::unordered_map<qint32, Content> m_known;
    std::unique_ptr<platform::Connection> m_connection;
};

} // namespace mivora
