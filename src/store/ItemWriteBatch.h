#pragma once

#include <QtGlobal>
#include <memory>

namespace mivora::platform {
class Connection;
}

namespace mivora {

class ItemDatabase;
struct ClipRecord;

/// Many writes to one item database over one connection, in transactions the caller opens and commits: what a
/// bulk import uses instead of a connection and a transaction per item. Rows are written with the statements
/// of the single writes. The item table and the menus are not touched: the caller applies a batch to them
/// once it is committed, so a batch that fails leaves nothing behind anywhere.
class ItemWriteBatch {
public:
    /// Opens the connection. Throws `platform::DbError`, also for a database the program may not write (its
    /// load failed at start-up).
    ItemWriteBatch(ItemDatabase& database, qint32 mode);
    /// Rolls back a transaction still open.
    ~ItemWriteBatch();
    ItemWriteBatch(const ItemWriteBatch&) = delete;
    ItemWriteBatch& operator=(const ItemWriteBatch&) = delete;

    /// How many more new rows the database's key range takes.
    qint64 freeKeys();

    void begin();
    /// Stores a new row (version 1) under the next free key and returns that key.
    qint32 insert(const ClipRecord& row);
    /// Rewrites every field of a stored row, its body included, under a new version.
    void update(const ClipRecord& row, qint16 version);
    void commit();
    void rollback();

private:
    ItemDatabase& m_database;
    qint32 m_mode;
    std::unique_ptr<platform::Connection> m_connection;
    qint32 m_nextKey = 0; ///< 0 until the transaction has asked the database
    bool m_open = false;
};

} // namespace mivora
