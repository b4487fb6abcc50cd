#include "store/ItemWriteBatch.h"

#include "common/Session.h"
#include "platform/Database.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

using platform::Connection;
using platform::DbError;

ItemWriteBatch::ItemWriteBatch(ItemDatabase& database, qint32 mode) : m_database(database), m_mode(mode) {
    if (!database.isReadable(mode))
        throw DbError(QStringLiteral("The database of mode %1 could not be read when the program started; "
                                     "nothing is written to it")
                          .arg(mode));
    m_connection = std::make_unique<Connection>(database.m_session.connectionString(mode));
}

ItemWriteBatch::~ItemWriteBatch() {
    if (m_open) {
        try {
            m_connection->rollback();
        } catch (...) {
            // The connection closes next; the server drops what was not committed anyway.
        }
    }
}

qint64 ItemWriteBatch::freeKeys() {
    return m_database.freeKeyCount(*m_connection, m_mode);
}

void ItemWriteBatch::begin() {
    m_connection->beginTransaction();
    m_open = true;
    m_nextKey = 0;
}

qint32 ItemWriteBatch::insert(const ClipRecord& row) {
    // One look at the database per transaction: within it, the keys this connection takes follow each other.
    if (m_nextKey == 0 || !ItemDatabase::inKeyRange(m_nextKey, m_mode))
        m_nextKey = m_database.nextKey(*m_connection, m_mode);
    ClipRecord stored = row;
    stored.lClipKey = m_nextKey;
    stored.DBMode = m_mode;
    m_database.insertRows(*m_connection, stored, m_mode);
    ++m_nextKey;
    return stored.lClipKey;
}

void ItemWriteBatch::update(const ClipRecord& row, qint16 version) {
    qint16 step = 0;
    m_database.updateRows(*m_connection, row, kUpdateAll, m_mode, version, step);
}

void ItemWriteBatch::commit() {
    m_open = false;
    m_connection->commit();
}

void ItemWriteBatch::rollback() {
    if (!m_open)
        return;
    m_open = false;
    m_connection->rollback();
}

} // namespace mivora
