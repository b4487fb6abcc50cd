#pragma once

#include <QString>

namespace mivora {

namespace platform {
class Connection;
}

/// The PostgreSQL channel on which a server database announces changes to its items.
inline const QString kItemChangeChannel = QStringLiteral("mivora_item_changes");

/// Makes every statement that changes the item table of a PostgreSQL database announce itself on
/// `kItemChangeChannel` once its transaction commits, whichever program or tool writes. A trigger rather
/// than the program's own statements: a teammate on an older copy, the administration command or a
/// hand-written update all reach the listeners too. Returns true when the announcement was missing and is
/// now in place; an SQLite file is left alone (false). Throws DbError.
bool installChangeAnnouncement(platform::Connection& connection);

} // namespace mivora
