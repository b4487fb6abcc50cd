/*
 * Reads back the stored versions of a text item and makes an earlier version current again.
 * versions opens its own connection, joins the live item row with its current body, then adds the
 * older bodies from ClipboardMemoHistory, newest first. It takes each version's date and user from
 * ClipboardMemoVersions, which recordReplacedVersion fills inside a save before that save replaces
 * the body. restore changes the table row in memory and undoes that change if the shared save
 * fails.
 */
#include "store/history/ItemHistory.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Database.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {
namespace {

using platform::Connection;

// A null value gives an invalid time, and so does a string that does not match the format. summary
// then shows "-" for it.
QDateTime timeOf(const QVariant& value) {
    if (value.isNull())
        return {};
    return value.typeId() == QMetaType::QDateTime
               ? value.toDateTime()
               : QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

ItemHistory::ItemHistory(ItemTables& tables, ItemDatabase& database)
    : m_tables(tables), m_database(database) {
}

// The time column type follows the engine, as in the main schema, so dates look alike on both
// engines.
void ItemHistory::ensureVersionTable(Connection& connection) {
    connection.execute(
        QStringLiteral("create table if not exists ClipboardMemoVersions (lmemokey integer not null, "
                       "versionnumber integer, changeddatetime %1, changeduser varchar(255))")
            .arg(connection.engine() == platform::Engine::Postgres ? QStringLiteral("timestamp(0)")
                                                                   : QStringLiteral("timestamp")));
    connection.execute(QStringLiteral(
        "create index if not exists ClipboardMemoVersions_key on ClipboardMemoVersions (lmemokey)"));
}

// Copies the version number, last update time and last user of the live row as it is now, before
// the save overwrites them. When no live row has the key, the select is empty and nothing is
// inserted.
void ItemHistory::recordReplacedVersion(Connection& connection, qint32 key) {
    connection.execute(
        QStringLiteral("insert into ClipboardMemoVersions (lmemokey, versionnumber, changeddatetime, "
                       "changeduser) select lclipkey, versionnumber, LastUpdateDateTime, LastUserId "
                       "from ClipboardItems where lclipkey =? and itemDeleted is null"),
        {key});
}

Expected<std::vector<ItemVersion>> ItemHistory::versions(DbMode mode, qint32 key) {
    try {
        Connection connection(m_database.session().connectionString(mode));
        // The history query below reads ClipboardMemoVersions in its subqueries, so the table is
        // made first.
        try {
            ensureVersionTable(connection);
        } catch (const platform::DbError&) {
            // Only the dates are missing then: the versions themselves are all there.
        }
        auto item = connection.open(
            QStringLiteral("select i.versionnumber, i.LastUpdateDateTime, i.LastUserId, i.itemencrypted, "
                           "m.musertext from ClipboardItems i, ClipboardMemo m where i.lclipkey =? and "
                           "i.itemDeleted is null and m.lmemokey = i.lclipkey"),
            {key});
        // No live row with a joined body gives error number 0 and no versions.
        if (item.eof())
            return Error{QStringLiteral("Item %1 has no text to show versions of.").arg(key), 0};
        // A null flag counts as not encrypted. Any nonzero flag is passed on to decipherBody, and
        // every version of this item is read with it.
        const qint16 encrypted = item.isNull(3) ? 0 : static_cast<qint16>(item.value(3).toInt());
        // A version that cannot be read keeps its number, date and user and gets a problem in
        // place of text. The other versions are still returned.
        const auto readable = [&](ItemVersion version, const QString& stored) {
            const Expected<QString> text = encrypted != 0 ? m_database.decipherBody(mode, stored, encrypted)
                                                          : Expected<QString>(UnescapeDBText(stored));
            if (text)
                version.text = *text;
            else
                version.problem = text.error().description;
            return version;
        };
        std::vector<ItemVersion> all;
        // The current version comes first. Its date and user are read from the item row, not from
        // ClipboardMemoVersions.
        all.push_back(
            readable({item.value(0).toInt(), timeOf(item.value(1)), item.value(2).toString(), {}, true, {}},
                     item.value(4).toString()));
        // Each subquery takes a maximum over all records of the same key and version, so duplicate
        // records give one value. The date and the user are taken separately. With no record, both
        // are null, which gives an invalid date and an empty user.
        auto rows = connection.open(
            QStringLiteral("select h.versionnumber, h.musertext, (select max(v.changeddatetime) from "
                           "ClipboardMemoVersions v where v.lmemokey = h.lmemokey and v.versionnumber = "
                           "h.versionnumber), (select max(v.changeduser) from ClipboardMemoVersions v where "
                           "v.lmemokey = h.lmemokey and v.versionnumber = h.versionnumber) from "
                           "ClipboardMemoHistory h where h.lmemokey =? order by h.versionnumber desc"),
            {key});
        for (; !rows.eof(); rows.moveNext())
            all.push_back(readable(
                {rows.value(0).toInt(), timeOf(rows.value(2)), rows.value(3).toString(), {}, false, {}},
                rows.value(1).toString()));
        return all;
    } catch (const std::exception& error) {
        // Any failure, a database error included, becomes an Error with its description and
        // number.
        return Error{describe(error), numberOf(error)};
    }
}

QString ItemHistory::summary(const ItemVersion& version) {
    // Version 3 with no recorded date or user gives "3\t-\t-".
    QString line =
        QStringLiteral("%1\t%2\t%3")
            .arg(version.version)
            .arg(version.changed.isValid() ? version.changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                           : QStringLiteral("-"))
            .arg(version.user.isEmpty() ? QStringLiteral("-") : version.user);
    if (version.current)
        line += QStringLiteral("\t(current)");
    if (version.problem)
        line += QStringLiteral("\t(unreadable: ") + *version.problem + QLatin1Char(')');
    return line;
}

bool ItemHistory::restore(qint32 row, const QString& text) {
    ClipRecord& record = m_tables.clip(row);
    // The old text and cached flag are kept so that a failed save can put the row back exactly as
    // it was.
    const QString before = record.mUserText;
    const bool cached = record.bCached;
    record.mUserText = text;
    // Marking the row cached makes the new text count as the item's loaded body.
    record.bCached = true;
    if (m_database.SaveItemAndMenu(row, kUpdateBody, record.DBMode))
        return true;
    record.mUserText = before;
    record.bCached = cached;
    return false;
}

} // namespace mivora
