#include "store/ItemWriteBatch.h"

#include "common/Session.h"
#include "platform/Database.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"

#include <algorithm>

namespace mivora {

using platform::Connection;
using platform::DbError;

namespace {

/// `group` ("(?,?)") written `count` times, separated by commas: the values part of a statement of many rows.
QString repeated(const QString& group, std::size_t count) {
    QString text;
    text.reserve(static_cast<qsizetype>((group.size() + 1) * count));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += group;
    }
    return text;
}

/// Runs `statement(first, last)` for consecutive slices of at most `size` of `count` rows.
template <typename Statement> void inSlices(std::size_t count, int size, Statement&& statement) {
    for (std::size_t first = 0; first < count; first += static_cast<std::size_t>(size))
        statement(first, std::min(count, first + static_cast<std::size_t>(size)));
}

bool hasBody(qint32 style) {
    return style == kStyleText || style == kStyleBarBreak;
}

bool rewritesBody(qint32 style) {
    return style != kStyleBarBreak && style != kStyleFolder && style != kStyleDisabled;
}

} // namespace

ItemWriteBatch::ItemWriteBatch(ItemDatabase& database, DbMode mode) : m_database(database), m_mode(mode) {
    if (!database.isReadable(mode))
        throw DbError(QStringLiteral("The database of mode %1 could not be read when the program started; "
                                     "nothing is written to it")
                          .arg(toNumber(mode)));
    database.readyWrite(mode);
    m_connection = std::make_unique<Connection>(database.m_session.connectionString(mode));
    m_rowsPerStatement =
        m_connection->engine() == platform::Engine::Sqlite ? kRowsPerFileStatement : kRowsPerStatement;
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
    m_inserts.clear();
    m_updates.clear();
    m_waitingKeys.clear();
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
    stored.itemencrypted = m_database.encryptionFlag(row, m_mode);
    if (m_waitingKeys.contains(stored.lClipKey))
        flush();
    m_waitingKeys.insert(stored.lClipKey);
    m_inserts.push_back(std::move(stored));
    ++m_nextKey;
    return m_inserts.back().lClipKey;
}

void ItemWriteBatch::update(const ClipRecord& row, qint16 version) {
    // A second write of one key must find the first one stored: its body goes to the history.
    if (m_waitingKeys.contains(row.lClipKey))
        flush();
    m_waitingKeys.insert(row.lClipKey);
    m_updates.push_back({row, version});
    m_updates.back().row.itemencrypted = m_database.encryptionFlag(row, m_mode);
}

void ItemWriteBatch::commit() {
    flush();
    m_open = false;
    m_connection->commit();
}

void ItemWriteBatch::rollback() {
    m_inserts.clear();
    m_updates.clear();
    m_waitingKeys.clear();
    if (!m_open)
        return;
    m_open = false;
    m_connection->rollback();
}

void ItemWriteBatch::flush() {
    // Every key occurs once among the waiting writes, so their statements may run in any order; the bodies
    // go last, as they replace whatever the keys had before.
    insertItems();
    updateItems();
    replaceBodies();
    m_inserts.clear();
    m_updates.clear();
    m_waitingKeys.clear();
}

void ItemWriteBatch::insertItems() {
    const QString now = m_database.m_session.nowFunction(m_mode);
    const QString& user = m_database.m_session.user.username;
    const QString row =
        QStringLiteral("(?,?,?,?,?,?,") + now + QLatin1Char(',') + now + QStringLiteral(",1,?,?,?)");
    inSlices(m_inserts.size(), m_rowsPerStatement, [&](std::size_t first, std::size_t last) {
        QVariantList values;
        values.reserve(static_cast<qsizetype>((last - first) * 9));
        for (std::size_t i = first; i < last; ++i) {
            const ClipRecord& r = m_inserts[i];
            values << r.lClipKey << r.bMenuStyle << r.lParentKey << EscapeDBText(r.sMenuText)
                   << qint32(r.iLevel) << r.iTextOrTemplate << user << user << qint32(r.itemencrypted);
        }
        m_connection->execute(
            QStringLiteral("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,"
                           "smenutext,ilevel,icategory,CreatedDateTime,LastUpdateDateTime,"
                           "versionnumber,CreatedUserID,LastUserId,itemencrypted ) Values ") +
                repeated(row, last - first),
            values);
    });
}

void ItemWriteBatch::updateItems() {
    if (m_updates.empty())
        return;
    // The new values travel as a table of rows joined to the items by key; the casts give the server's
    // otherwise untyped values the column types.
    const QString now = m_database.m_session.nowFunction(m_mode);
    const QString row =
        QStringLiteral("(cast(? as integer),cast(? as integer),?,cast(? as integer),cast(? as integer),"
                       "cast(? as integer),cast(? as integer),cast(? as integer))");
    inSlices(m_updates.size(), m_rowsPerStatement, [&](std::size_t first, std::size_t last) {
        QVariantList values;
        values.reserve(static_cast<qsizetype>((last - first) * 8));
        for (std::size_t i = first; i < last; ++i) {
            const ClipRecord& r = m_updates[i].row;
            values << r.lClipKey << qint32(m_updates[i].version) << EscapeDBText(r.sMenuText)
                   << qint32(r.itemencrypted) << r.bMenuStyle << r.iTextOrTemplate << qint32(r.iLevel)
                   << r.lParentKey;
        }
        m_connection->execute(
            QStringLiteral("Update ClipboardItems set LastUpdateDateTime=") + now +
                QStringLiteral(", LastUserId = ?, versionnumber=v.column2, smenutext=v.column3, "
                               "itemencrypted=v.column4, bmenustyle=v.column5, icategory=v.column6, "
                               "ilevel=v.column7, lparentkey=v.column8 from (values ") +
                repeated(row, last - first) +
                QStringLiteral(") as v where ClipboardItems.lclipkey = v.column1"),
            QVariantList{m_database.m_session.user.username} + values);
    });
}

void ItemWriteBatch::replaceBodies() {
    // The keys whose body rows go to the history: every new row (a deleted item may have left rows under its
    // key, which the new one must never show) and every update that rewrites its body.
    std::vector<qint32> replaced;
    struct Body {
        qint32 key;
        QString text;
        qint32 version;
    };
    std::vector<Body> bodies;
    for (const ClipRecord& r : m_inserts) {
        replaced.push_back(r.lClipKey);
        if (hasBody(r.bMenuStyle))
            bodies.push_back({r.lClipKey, m_database.memoBody(r, m_mode), 1});
    }
    for (const Update& u : m_updates) {
        if (rewritesBody(u.row.bMenuStyle)) {
            replaced.push_back(u.row.lClipKey);
            bodies.push_back({u.row.lClipKey, m_database.memoBody(u.row, m_mode), u.version});
        } else {
            // The body keeps its row, but must carry the item's new version: bodies are read by version.
            m_connection->execute(
                QStringLiteral("update ClipboardMemo set versionnumber=? where lmemokey =?"),
                {qint32(u.version), u.row.lClipKey});
        }
    }
    inSlices(replaced.size(), m_rowsPerStatement, [&](std::size_t first, std::size_t last) {
        QVariantList keys;
        for (std::size_t i = first; i < last; ++i)
            keys << replaced[i];
        const QString list = repeated(QStringLiteral("?"), last - first);
        m_connection->execute(
            QStringLiteral("Insert into ClipboardMemoHistory (lmemokey, musertext,versionnumber) "
                           "select lmemokey, musertext,versionnumber from ClipboardMemo where "
                           "lmemokey in (") +
                list + QLatin1Char(')'),
            keys);
        m_connection->execute(
            QStringLiteral("delete from ClipboardMemo where lmemokey in (") + list + QLatin1Char(')'), keys);
    });
    inSlices(bodies.size(), m_rowsPerStatement, [&](std::size_t first, std::size_t last) {
        QVariantList values;
        values.reserve(static_cast<qsizetype>((last - first) * 3));
        for (std::size_t i = first; i < last; ++i)
            values << bodies[i].key << bodies[i].text << bodies[i].version;
        m_connection->execute(
            QStringLiteral("Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values ") +
                repeated(QStringLiteral("(?,?,?)"), last - first),
            values);
    });
}

} // namespace mivora
