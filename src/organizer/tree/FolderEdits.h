#pragma once

#include "common/DbMode.h"

#include <QString>

namespace mivora {
class ItemTables;
class ItemDatabase;
class MenuSync;
} // namespace mivora

namespace mivora::tree {

/// The longest caption the item table's caption column holds; every caption editor stops there.
inline constexpr int kCaptionLimit = 255;
/// The caption of a folder the user has not named yet.
inline const QString kNewFolderCaption = QStringLiteral("New Folder");

/// Creates a folder "New Folder" below a folder or root entry of a database (mode 1 or 2): stores it first,
/// then gives it its row and its menu entry. Below a root entry it takes `category`, below any other folder
/// that folder's category. Returns the new row, or -1 when the folder could not be stored; the item table,
/// the menus and the database are then as they were. Failures are logged.
qint32 createFolder(ItemTables& tables, ItemDatabase& database, MenuSync* menus, qint32 parentKey,
                    DbMode mode, qint32 category);

/// Gives an item a new caption (cut to `kCaptionLimit`): the row, its path and its menu entry change once
/// the database holds the caption. Returns the item's key, or 0 when the caption could not be stored; the
/// row keeps its old caption then.
qint32 renameItem(ItemTables& tables, ItemDatabase& database, MenuSync* menus, qint32 row,
                  const QString& caption);

} // namespace mivora::tree
