#pragma once

#include "store/table/ItemTables.h"

#include <span>

namespace mivora::admin {

/// One row of the System database's Text Manipulation tree: a folder, a folder's greyed header or a command.
/// The key is also the command identifier the dispatch runs, so a command's key must be the one the program
/// knows for it; captions, help lines and the folder a command sits in are free to change.
struct CatalogItem {
    int key;          ///< lclipkey, 581..807
    int parentKey;    ///< 24, the Text Manipulation root entry, for top folders; else a catalog folder
    int menuStyle;    ///< 0 Text, 3 Folder, 4 Disabled (a folder's header)
    int level;        ///< 1 for the folders directly below entry 24, the parent's level + 1 below that
    int sortPosition; ///< order inside its menu; the load orders by ilevel, then isortposition
    int category;     ///< 18 System Item; 14 for the stored-query search entries
    const char* caption;
    const char* help; ///< shown while the entry is highlighted; nullptr for none
};

/// The categories the catalog uses; menu styles are the item table's (`kStyleText`, `kStyleFolder`, ...).
inline constexpr int kCategoryStoredQuery = 14;
inline constexpr int kCategorySystemItem = kCategorySystem;

/// The built-in root entry that the catalog's top folders hang from.
inline constexpr int kTextManipulationRootKey = 24;

/// Every System-database item, parents before their children.
std::span<const CatalogItem> systemCatalog();

/// A row of the SQLText table: a query run against an item database that returns item keys in a column named
/// lClipKey. Written in plain SQL so that it runs unchanged on SQLite and PostgreSQL.
struct StoredQuery {
    int id;
    const char* sql;
};

/// Query 1 finds the text items that have no body text at all, query 2 those whose body is a single blank.
std::span<const StoredQuery> storedQueries();

} // namespace mivora::admin
