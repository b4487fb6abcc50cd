/*
 * Creates and renames folder rows in the in-memory item table and keeps the database and the menus
 * in step with them. Each function runs in numbered steps that go into the log record of any
 * failure. It changes the table row, has the database store it, and tells the menus only after
 * that. When storing fails the table row is put back or removed, so the table does not disagree
 * with the database.
 */
#include "organizer/tree/FolderEdits.h"

#include "common/ErrorLog.h"
#include "store/ItemDatabase.h"
#include "store/MenuSync.h"
#include "store/table/ItemTables.h"

namespace mivora::tree {

namespace {

bool validRow(const ItemTables& tables, qint32 row) {
    // A usable row lies between 0 and ClipCount and also inside the rows actually stored; for
    // example, ClipCount 10 with 8 rows stored accepts rows 0 to 7.
    return row >= 0 && row <= tables.ClipCount && row < tables.clipRowsStored();
}

} // namespace

qint32 createFolder(ItemTables& tables, ItemDatabase& database, MenuSync* menus, qint32 parentKey,
                    DbMode mode, qint32 category) {
    qint16 step = 1;
    qint32 row = -1;
    try {
        const qint32 parentRow = tables.GetIndexFromClipKey(parentKey, mode);
        if (!validRow(tables, parentRow))
            throw Failure(errors::kSubscriptOutOfRange,
                          QStringLiteral("The parent folder %1 is not in the item table").arg(parentKey));
        // A copy: reserving the new row may move the table.
        const ClipRecord parent = tables.clip(parentRow);
        step = 2;
        row = tables.IncrementClipIndex();
        if (row < 0)
            return -1;
        ClipRecord& folder = tables.clip(row);
        folder = ClipRecord{};
        folder.DBMode = mode;
        folder.bCached = true;
        folder.bMenuStyle = kStyleFolder;
        folder.lParentKey = parentKey;
        folder.sMenuText = kNewFolderCaption;
        // A folder directly below a root entry or the main menu takes the caller's category. A
        // deeper folder inherits its parent's category, so a whole subtree keeps one category.
        const bool belowRoot = parent.bRootItem || parent.iTextOrTemplate == kCategoryMainMenu;
        folder.iTextOrTemplate = belowRoot ? category : parent.iTextOrTemplate;
        folder.iMenuKind = folder.iTextOrTemplate;
        // One level below the parent: a folder under a level-1 folder gets level 2.
        folder.iLevel = static_cast<qint16>(parent.iLevel + 1);
        folder.iversion = 1;
        step = 3;
        if (!database.storeNewItem(row, mode)) {
            // Nothing was stored (the store has logged why): the reserved row goes again, so that no row of
            // key 0 stays behind.
            tables.removeRow(row);
            return -1;
        }
        // The path is looked up by lClipKey, which is read only after storeNewItem has run.
        ClipRecord& stored = tables.clip(row);
        stored.fullyQualifiedName = tables.storedPath(stored.lClipKey, mode);
    } catch (const std::exception& error) {
        logFailure(LogSite{"SHAREDONLINE.", "AddNewFolder"}, error, step);
        // A row whose key is still 0 never reached the database, so it is removed. A row that was
        // already stored is kept even if a later step threw.
        if (row >= 0 && validRow(tables, row) && tables.clip(row).lClipKey == 0)
            tables.removeRow(row);
        return -1;
    }
    // The folder is stored: a menu that cannot show it does not undo that.
    try {
        if (menus)
            menus->itemAdded(row);
    } catch (const std::exception& error) {
        logFailure(LogSite{"SHAREDONLINE.", "AddNewFolder"}, error, 4);
    }
    return row;
}

qint32 renameItem(ItemTables& tables, ItemDatabase& database, MenuSync* menus, qint32 row,
                  const QString& caption) {
    qint16 step = 1;
    try {
        if (!validRow(tables, row))
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("No item in row %1").arg(row));
        ClipRecord& item = tables.clip(row);
        // The old caption and path are saved first, so a failed database update leaves the row
        // exactly as it was.
        const QString oldCaption = item.sMenuText;
        const ItemPath oldPath = item.fullyQualifiedName;
        // Longer captions are cut: 300 characters become the first 255.
        item.sMenuText = caption.left(kCaptionLimit);
        item.fullyQualifiedName = tables.storedPath(item.lClipKey, item.DBMode);
        step = 2;
        // On failure the menus are not told, since the row is restored unchanged.
        if (!database.RecordUpdate(row, kUpdateCaption, item.DBMode)) {
            ClipRecord& unchanged = tables.clip(row);
            unchanged.sMenuText = oldCaption;
            unchanged.fullyQualifiedName = oldPath;
            return 0;
        }
        step = 3;
        if (menus)
            menus->itemUpdated(row);
        // Success returns the item's key; a return of 0 always means the rename did not happen.
        return tables.clip(row).lClipKey;
    } catch (const std::exception& error) {
        logFailure(LogSite{"UserInterface.", "RenameItem"}, error, step);
        return 0;
    }
}

} // namespace mivora::tree
