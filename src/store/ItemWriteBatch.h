#pragma once

#include "common/DbMode.h"
#include "store/table/ItemTables.h"

#include <QSet>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace mivora::platform {
class Connection;
}

namespace mivora {

class ItemDatabase;

/// Many writes to one item database over one connection, in transactions the caller opens and commits: what a
/// bulk import uses instead of a connection and a transaction per item. The item table and the menus are not
/// touched: the caller applies a batch to them once it is committed, so a batch that fails leaves nothing
/// behind anywhere.
///
/// A server is a round trip away for every statement, so writes are collected and go out as statements of
/// many rows each (values always bound, never spliced into the text) when the transaction commits, or
/// earlier when a write touches a key whose earlier write is still waiting. A failing write therefore
/// surfaces from `commit`, and the caller rolls the transaction back whole. The rows stored are exactly
/// those the single writes store.
class ItemWriteBatch {
public:
    /// Rows per statement on a server.
    static constexpr int kRowsPerStatement = 100;
    /// Rows per statement in a file: there is no round trip to save, and the file driver finds each bound
    /// value's placeholder by a scan over all of them, so long statements cost more than they save.
    static constexpr int kRowsPerFileStatement = 10;

    /// Opens the connection. Throws `platform::DbError`, also for a database the program may not write (its
    /// load failed at start-up), and std::runtime_error when the modern scheme's key cannot be derived.
    ItemWriteBatch(ItemDatabase& database, DbMode mode);
    /// Rolls back a transaction still open.
    ~ItemWriteBatch();
    ItemWriteBatch(const ItemWriteBatch&) = delete;
    ItemWriteBatch& operator=(const ItemWriteBatch&) = delete;

    /// How many more new rows the database's key range takes.
    qint64 freeKeys();

    void begin();
    /// Takes the next free key for a new row (version 1) and returns it; the row is stored by `commit`.
    qint32 insert(const ClipRecord& row);
    /// Rewrites every field of a stored row, its body included, under a new version.
    void update(const ClipRecord& row, qint16 version);
    /// Stores what is waiting and commits. Throws `platform::DbError`; the caller rolls back.
    void commit();
    /// Drops what is waiting and rolls back.
    void rollback();

private:
    struct Update {
        ClipRecord row;
        qint16 version = 0;
    };
    void flush();
    void insertItems();
    void updateItems();
    void replaceBodies();

    ItemDatabase& m_database;
    DbMode m_mode;
    int m_rowsPerStatement;
    std::unique_ptr<platform::Connection> m_connection;
    qint32 m_nextKey = 0; ///< 0 until the transaction has asked the database
    bool m_open = false;

    std::vector<ClipRecord> m_inserts;
    std::vector<Update> m_updates;
    QSet<qint32> m_waitingKeys;
};

} // namespace mivora
