#include "sharing/ChangeAnnouncement.h"

#include "platform/Database.h"

namespace mivora {

namespace {

// Every written row carries the number of the transaction that wrote it, set by the server whoever writes.
// A reader keeps as its place the oldest transaction still running when it read; rows of a transaction that
// commits later, however long it stayed open and whatever the writer's clock said, carry a number from that
// place on and are read next time. The writer's change time would skip them once the reader moved past it.
void installChangeMark(platform::Connection& connection, bool present) {
    connection.execute(QStringLiteral("alter table ClipboardItems add column if not exists changexact xid8"));
    connection.execute(QStringLiteral("create or replace function mivora_mark_item_change() returns trigger "
                                      "language plpgsql as $body$ begin "
                                      "new.changexact := pg_current_xact_id(); return new; end $body$"));
    if (!present)
        connection.execute(QStringLiteral("create trigger clipboarditems_mark before insert or update on "
                                          "ClipboardItems for each row execute function "
                                          "mivora_mark_item_change()"));
    connection.execute(QStringLiteral(
        "create index if not exists ClipboardItems_changexact on ClipboardItems (changexact)"));
}

} // namespace

bool installChangeAnnouncement(platform::Connection& connection) {
    if (connection.engine() != platform::Engine::Postgres)
        return false;
    auto hasTrigger = [&connection](const char* name) {
        return connection
                   .open(QStringLiteral("select count(*) from pg_trigger where tgname = '%1' "
                                        "and tgrelid = 'clipboarditems'::regclass")
                             .arg(QLatin1String(name)))
                   .value(0)
                   .toInt() > 0;
    };
    const bool present = hasTrigger("clipboarditems_announce");
    const bool marked = hasTrigger("clipboarditems_mark");
    connection.beginTransaction();
    try {
        // Once per statement, not per row: listeners read every change since their last refresh anyway,
        // and the server folds equal notifications of one transaction into one. The function is replaced
        // every time, so running the administration command again brings an older database up to date.
        connection.execute(QStringLiteral("create or replace function mivora_announce_item_change() "
                                          "returns trigger language plpgsql as $body$ begin "
                                          "perform pg_notify('%1', ''); return null; end $body$")
                               .arg(kItemChangeChannel));
        if (!present)
            connection.execute(
                QStringLiteral("create trigger clipboarditems_announce after insert or update or "
                               "delete on ClipboardItems for each statement execute function "
                               "mivora_announce_item_change()"));
        installChangeMark(connection, marked);
        connection.commit();
    } catch (const std::exception&) {
        connection.rollback();
        throw;
    }
    return !present || !marked;
}

} // namespace mivora
