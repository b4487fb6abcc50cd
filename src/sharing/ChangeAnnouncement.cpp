#include "sharing/ChangeAnnouncement.h"

#include "platform/Database.h"

namespace mivora {

bool installChangeAnnouncement(platform::Connection& connection) {
    if (connection.engine() != platform::Engine::Postgres)
        return false;
    const bool present =
        connection
            .open(QStringLiteral("select count(*) from pg_trigger where tgname = 'clipboarditems_announce' "
                                 "and tgrelid = 'clipboarditems'::regclass"))
            .value(0)
            .toInt() > 0;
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
        connection.commit();
    } catch (const std::exception&) {
        connection.rollback();
        throw;
    }
    return !present;
}

} // namespace mivora
