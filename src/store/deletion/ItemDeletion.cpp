#include "store/deletion/ItemDeletion.h"

#include "common/ErrorLog.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <exception>
#include <stdexcept>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("MenuEditor.");

void logFailure(const char* procedure, qint16 step, const std::exception& error) {
    HandleError(kModule, QString::fromLatin1(procedure), step, QString::fromUtf8(error.what()), 0);
}

} // namespace

ItemDeletion::ItemDeletion(ItemTables& tables, ItemDatabase& database, MenuSync& menus)
    : m_tables(tables), m_database(database), m_menus(menus) {
}

DeleteOutcome ItemDeletion::DeleteClipboardItem(qint32 key, qint32 mode) {
    qint16 step = 0;
    try {
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        if (row < 0)
            return DeleteOutcome::NotFound;
        step = 1;
        if (m_tables.ClipTable.at(static_cast<std::size_t>(row)).bMenuStyle == kStyleFolder &&
            m_tables.DoChildItemsExistClip(key, mode))
            return DeleteOutcome::FolderHasChildren;
        step = 2;
        return DeleteClip(row) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    } catch (const std::exception& error) {
        logFailure("DeleteClipboardItem", step, error);
    }
    return DeleteOutcome::Failed;
}

bool ItemDeletion::DeleteRecursiveClip(qint32 parentKey, qint32 mode) {
    bool all = true;
    try {
        // Downwards, because each deletion moves the last row into the freed slot: every row is visited once.
        // A nested call only removes rows, and what it moves down comes from rows already visited.
        for (qint32 row = m_tables.ClipCount; row > m_tables.SystemItemBoundary; --row) {
            if (row > m_tables.ClipCount)
                continue;
            const ClipRecord& record = m_tables.ClipTable.at(static_cast<std::size_t>(row));
            if (record.lParentKey != parentKey || record.DBMode != mode)
                continue;
            if (record.bMenuStyle == kStyleFolder) {
                const qint32 folderKey = record.lClipKey;
                // A folder whose contents could not all go stays, with what is left in it.
                if (!DeleteRecursiveClip(folderKey, mode)) {
                    all = false;
                    continue;
                }
                // The nested deletions moved rows about: find the folder again.
                const qint32 folderRow = m_tables.GetIndexFromClipKey(folderKey, mode);
                // DeleteClip also forgets the folder's popup.
                if (folderRow >= 0 && !DeleteClip(folderRow))
                    all = false;
            } else if (!DeleteClip(row)) {
                all = false;
            }
        }
        return all;
    } catch (const std::exception& error) {
        logFailure("DeleteRecursiveClip", 0, error);
    }
    return false;
}

bool ItemDeletion::DeleteClip(qint32 row) {
    qint16 step = 0;
    try {
        const ClipRecord record = m_tables.ClipTable.at(static_cast<std::size_t>(row));
        // The database goes first: when it refuses, the item must stay everywhere.
        step = 2;
        if (!m_database.DBDeleteClip(record.lClipKey, record.DBMode, record.bMenuStyle))
            throw std::runtime_error("The item could not be deleted from its database");
        step = 1;
        try {
            m_menus.DeleteFromMenu(record.DBMode, record.lClipKey, record.lParentKey);
        } catch (...) {
            // The entry may never have been built; the row still goes.
        }
        step = 3;
        DeleteFromArrayClip(row);
        if (record.bMenuStyle == kStyleFolder) {
            // Removing the entry took the folder's popup with it; forget it so a later folder of the same key
            // gets a fresh one.
            qint32 mode = record.DBMode;
            m_menus.DestroyMenuHandle(record.lClipKey, mode);
        }
        return true;
    } catch (const std::exception& error) {
        logFailure("DeleteClip", step, error);
    }
    return false;
}

void ItemDeletion::DeleteFromArrayClip(qint32 row) {
    try {
        m_tables.removeRow(row);
    } catch (const std::exception& error) {
        logFailure("DeleteFromArrayClip", 0, error);
    }
}

} // namespace mivora
