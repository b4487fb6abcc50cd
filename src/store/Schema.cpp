/*
 * Builds the tables, columns and indexes of an item database and of the system database through
 * one connection. Both databases share the item-table statements, so they get the same
 * ClipboardItems table and the same indexes. Each statement uses "if not exists", so running a
 * create function again on a filled database changes nothing. Statements run one by one in list
 * order, so each table is created before its indexes.
 */
#include "store/Schema.h"

#include "platform/Database.h"

#include <QStringList>

namespace mivora::store {
namespace {

using platform::Engine;

// Postgres gets timestamp(0), which keeps no fractional seconds; any other engine gets plain
// timestamp.
QString timestampType(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("timestamp(0)") : QStringLiteral("timestamp");
}

// Keys are unique only among live rows: deleted rows stay, and the key of a deleted newest item is issued
// again.
QStringList itemTableStatements(Engine engine) {
    // The type is worked out once because the CreatedDateTime and LastUpdateDateTime columns both
    // use %1, and QString::arg fills every %1 in the text with it.
    const QString ts = timestampType(engine);
    // The unique index covers only rows whose itemDeleted is null, so a deleted row and a live row
    // may hold the same lclipkey.
    return {
        QStringLiteral("create table if not exists ClipboardItems ("
                       "lclipkey integer not null, bmenustyle integer not null default 0, "
                       "lparentkey integer not null, smenutext varchar(255), ilevel smallint not null, "
                       "isortposition integer, icategory integer, CreatedDateTime %1, LastUpdateDateTime %1, "
                       "versionnumber integer, CreatedUserID varchar(255), LastUserId varchar(255), "
                       "itemencrypted smallint default 0, itemDeleted integer)")
            .arg(ts),
        QStringLiteral(
            "create unique index if not exists ClipboardItems_live_key on ClipboardItems (lclipkey) "
            "where itemDeleted is null"),
        QStringLiteral("create index if not exists ClipboardItems_changed on ClipboardItems "
                       "(LastUpdateDateTime)"),
    };
}

} // namespace

void createItemTables(platform::Connection& connection) {
    const Engine engine = connection.engine();
    QStringList statements = itemTableStatements(engine);
    // The body and history tables get a plain, non-unique index on lmemokey, so one key may have
    // many rows, as the history of one item does.
    statements << QStringLiteral("create table if not exists ClipboardMemo ("
                                 "lmemokey integer not null, musertext text, versionnumber integer)")
               << QStringLiteral("create index if not exists ClipboardMemo_key on ClipboardMemo (lmemokey)")
               << QStringLiteral("create table if not exists ClipboardMemoHistory ("
                                 "lmemokey integer not null, musertext text, versionnumber integer)")
               << QStringLiteral(
                      "create index if not exists ClipboardMemoHistory_key on ClipboardMemoHistory "
                      "(lmemokey)")
               << QStringLiteral("create table if not exists MivoUsers ("
                                 "Userid integer not null primary key, username varchar(255) not null, "
                                 "uname varchar(255), userpassword varchar(255), passwordfailures smallint, "
                                 "itemDeleted integer)")
               << QStringLiteral("create table if not exists loginregister ("
                                 "registerid integer not null primary key, userid integer, "
                                 "ipaddress varchar(64), logintime %1)")
                      .arg(timestampType(engine));
    // Each statement goes out on its own, in order; no transaction is opened here.
    for (const QString& sql : statements)
        connection.execute(sql);
}

void createSystemTables(platform::Connection& connection) {
    // The system database gets the same item table and indexes as an item database, plus its help
    // and stored query tables.
    QStringList statements = itemTableStatements(connection.engine());
    statements << QStringLiteral("create table if not exists help (lclipkey integer not null, shelp text)")
               << QStringLiteral("create index if not exists help_key on help (lclipkey)")
               << QStringLiteral("create table if not exists SQLText ("
                                 "lSQLID integer not null primary key, strSQLText text)");
    for (const QString& sql : statements)
        connection.execute(sql);
}

} // namespace mivora::store
