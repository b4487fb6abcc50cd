#pragma once

#include "common/DbMode.h"
#include "store/MenuSync.h"

#include <QtGlobal>
#include <vector>

namespace mivora {

class ItemTables;
class ItemDatabase;

/// What became of a request to delete one chosen item.
enum class DeleteOutcome {
    Deleted,
    NotFound,          ///< no row of that key and mode
    FolderHasChildren, ///< left alone: the caller asks the user what to do with the folder's contents
    Failed,            ///< the database refused: the item stays in table, menu and database
};

/// Deletes items from the three places that hold them at once: the popup entry, the database row (marked
/// deleted, the body moved to the history) and the item table row. The database goes first and a folder's
/// rows go in one transaction, so what the database refuses stays everywhere, whole. Failures are logged with
/// module "MenuEditor.".
class ItemDeletion {
public:
    ItemDeletion(ItemTables& tables, ItemDatabase& database, MenuSync& menus);

    /// Deletes a chosen item; a folder is deleted only when it is empty.
    DeleteOutcome DeleteClipboardItem(qint32 key, DbMode mode);
    /// Deletes everything below a folder, not the folder itself, in one transaction. False when the database
    /// refused: then nothing below the folder was deleted anywhere.
    bool DeleteRecursiveClip(qint32 parentKey, DbMode mode);
    /// Deletes an item with everything below it, in one transaction; false (nothing deleted) when it is not
    /// in the table or the database refused.
    bool DeleteClipWithContents(qint32 key, DbMode mode);
    /// Deletes one row: its database row, its menu entry, its table row. The last row moves into `row`. When
    /// the database refuses, nothing changes and the result is false, so the item never vanishes only to come
    /// back at the next start.
    bool DeleteClip(qint32 row);
    /// Removes one row from the item table by moving the last row into its place.
    void DeleteFromArrayClip(qint32 row);

private:
    /// The rows of the item table below `parentKey` (and the row `rootRow` first, when there is one),
    /// parents before their children; a loop in the parent chain is followed once.
    std::vector<qint32> rowsBelow(qint32 parentKey, DbMode mode, qint32 rootRow) const;
    /// Deletes the rows from database, popups and table; `rows` lists parents before their children.
    bool deleteRows(const std::vector<qint32>& rows, DbMode mode, const char* procedure);

    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync& m_menus;
};

} // namespace mivora
