#pragma once

#include "common/DbMode.h"
#include "platform/DatabaseNotifications.h"
#include "store/ItemDatabase.h"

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

/// Picks up other users' additions and changes in the Shared database: each refresh reads the rows changed
/// since its place into the item table and adds or updates their menu entries. The main window's refresh
/// timer asks for one, and on a server each announced change does too.
///
/// The place: on a server database whose rows carry the writing transaction's number, the oldest transaction
/// still running at the last read. Every row of a transaction that ends later carries a number from there on,
/// so a long transaction or a writer's wrong clock cannot hide a row; rows read again with what this program
/// already holds are passed over. Elsewhere (a database file, a server database made before the number) it
/// is the newest change time: times are stored to the second, and a row can be written in the same second
/// after the newest time was read, or be committed late with an earlier time. So each window reaches back
/// `kOverlapSeconds` before the previous point.
///
/// A refresh is a read, which may wait on the server, and the table's update, which may not. On a server the
/// read runs on the listening connection's thread (`work`), so a server that stops answering holds up that
/// thread and never the program; `tick` does both here, for a database file and for the tests.
class SharedRefresh {
public:
    static constexpr int kOverlapSeconds = 2;

    /// Continues from the place the start-up load of the Shared items reached (the zero date when none).
    SharedRefresh(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus);
    ~SharedRefresh();

    /// The Organizer window while it is open, else null.
    void setListener(RefreshListener* listener) { m_listener = listener; }

    /// A whole refresh on this thread. On a server it keeps its connection between ticks: opening one costs
    /// the server far more than the reads of a tick. A kept connection that fails (the server restarted) is
    /// replaced once within the same tick, and dropped after any other failure.
    RefreshResult tick();

    /// The read of one refresh as work for another thread's connection (null: it opens its own there); what
    /// it returns updates the table and the menus on this thread. Empty when the Shared database is not in
    /// use.
    platform::DatabaseNotifications::Work work();

    /// The change time the next refresh continues from, where the place is a time.
    QDateTime lastRefreshPoint() const { return m_place.time; }

private:
    /// Where the next read starts: the transaction mark when the database has one, else the time.
    struct Place {
        QString mark;
        QDateTime time;
    };
    /// What one read found; made on whatever thread read it.
    struct Window {
        std::vector<ItemDatabase::LoadedRow> rows;
        Place next;
        /// Every row of the window was read: the place may move to `next`.
        bool complete = false;
        /// A failure to log on the table's thread, and whether the next read starts over from the zero date.
        struct Failure {
            const char* procedure;
            qint16 step;
            QString description;
            qint32 number;
        };
        std::optional<Failure> failure;
        bool startOver = false;
        void failed(const char* procedure, qint16 step, const std::exception& error);
    };
    static Window read(platform::Connection& connection, const Place& from, const QString& delimiter);
    static Window readByTime(platform::Connection& connection, const Place& from, const QString& delimiter);
    RefreshResult apply(Window window);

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

    /// The connection kept for the next reads: null for a database file, or when none could be opened.
    platform::Connection* keptConnection();
    void rememberTable();

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuBuilder& m_menus;
    RefreshListener* m_listener = nullptr;
    Place m_place;
    bool m_remembered = false;
    std::unordered_map<qint32, Content> m_known;
    std::unique_ptr<platform::Connection> m_connection;
};

} // namespace mivora
