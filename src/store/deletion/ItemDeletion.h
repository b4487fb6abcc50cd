#pragma once

#include <QtGlobal>

namespace mivora {

class ItemTables;
class ItemDatabase;
class MenuBuilder;

/// What became of a request to delete one chosen item.
enum class DeleteOutcome {
    Deleted,
    NotFound,          ///< no row of that key and mode
    FolderHasChildren, ///< left alone: the caller asks the user what to do with the folder's contents
};

/// Deletes items from the three places that hold them at once: the popup entry, the database row (marked deleted,
/// the body moved to the history) and the item table row. Failures are logged with module "MenuEditor.".
class ItemDeletion {
public:
    ItemDeletion(ItemTables& tables, ItemDatabase& database, MenuBuilder& menus);

    /// Deletes a chosen item; a folder is deleted only when it is empty.
    DeleteOutcome DeleteClipboardItem(qint32 key, qint32 mode);
    /// Deletes everything below a folder, not the folder itself.
    void DeleteRecursiveClip(qint32 parentKey, qint32 mode);
    /// Deletes one row: its menu entry, its database row, its table row. The last row moves into `row`.
    void DeleteClip(qint32 row);
    /// Removes one row from the item table by moving the last row into its place.
    void DeleteFromArrayClip(qint32 row);

private:
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuBuilder& m_menus;
};

} // namespace mivora
