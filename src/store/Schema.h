#pragma once

namespace mivora::platform {
class Connection;
}

namespace mivora::store {

/// The tables, columns and indexes the program's statements rely on, created in an empty database on either
/// engine. Existing tables are left alone, so creating twice changes nothing.

/// Item database (Shared or Personal): items, bodies and their history, users and the login register.
void createItemTables(platform::Connection& connection);

/// System database: the Text Manipulation items, their help lines and the stored queries.
void createSystemTables(platform::Connection& connection);

} // namespace mivora::store
