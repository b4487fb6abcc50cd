#include "store/deletion/ItemDeletion.h"

#include "common/ErrorLog.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("MenuEditor.");

} // namespace

ItemDeletion::ItemDeletion(ItemTables& tables, ItemDatabase& database, MenuSync& menus)
    : m_tables(tables), m_database(database), m_menus(menus) {
}

DeleteOutcome ItemDeletion::DeleteClipboardItem(qint32 key, DbMode mode) {
    qint16 step = 0;
    try {
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        if (row < 0)
            return DeleteOutcome::NotFound;
        step = 1;
        if (m_tables.clipAt(row).bMenuStyle == kStyleFolder && m_tables.DoChildItemsExistClip(key, mode))
            return DeleteOutcome::FolderHasChildren;
        step = 2;
        return DeleteClip(row) ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DeleteClipboardItem"}, describe(error), 0, step);
    }
    return DeleteOutcome::Failed;
}

bool ItemDeletion::DeleteRecursiveClip(qint32 parentKey, DbMode mode) {
    try {
        return deleteRows(rowsBelow(parentKey, mode, -1), mode, "DeleteRecursiveClip");
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DeleteRecursiveClip"}, describe(error));
    }
    return false;
}

bool ItemDeletion::DeleteClipWithContents(qint32 key, DbMode mode) {
    try {
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        if (row < 0)
            return false;
        const bool folder = m_tables.clipAt(row).bMenuStyle == kStyleFolder;
        return deleteRows(folder ? rowsBelow(key, mode, row) : std::vector<qint32>{row}, mode,
                          "DeleteRecursiveClip");
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DeleteRecursiveClip"}, describe(error));
    }
    return false;
}

std::vector<qint32> ItemDeletion::rowsBelow(qint32 parentKey, DbMode mode, qint32 rootRow) const {
    // One pass over the table finds every folder's children, instead of one pass per folder.
    std::unordered_map<qint32, std::vector<qint32>> children;
    for (qint32 row = m_tables.ClipCount; row > m_tables.SystemItemBoundary; --row) {
        const ClipRecord& record = m_tables.clipAt(row);
        if (record.DBMode == mode && row != rootRow)
            children[record.lParentKey].push_back(row);
    }
    std::vector<qint32> rows;
    if (rootRow >= 0)
        rows.push_back(rootRow);
    std::vector<qint32> folders{parentKey};
    std::unordered_set<qint32> seen{parentKey};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto found = children.find(folders[i]);
        if (found == children.end())
            continue;
        for (const qint32 child : found->second) {
            const ClipRecord& record = m_tables.clip(child);
            if (!seen.insert(record.lClipKey).second)
                continue;
            rows.push_back(child);
            if (record.bMenuStyle == kStyleFolder)
                folders.push_back(record.lClipKey);
        }
    }
    return rows;
}

bool ItemDeletion::deleteRows(const std::vector<qint32>& rows, DbMode mode, const char* procedure) {
    if (rows.empty())
        return true;
    qint16 step = 0;
    try {
        std::vector<ClipRecord> records;
        records.reserve(rows.size());
        std::unordered_set<qint32> keys;
        for (const qint32 row : rows) {
            records.push_back(m_tables.clipAt(row));
            keys.insert(records.back().lClipKey);
        }
        // The database goes first and all at once: when it refuses, every item stays everywhere.
        step = 2;
        if (!m_database.DBDeleteClips(records, mode))
            throw std::runtime_error("The items could not be deleted from their database");
        // Only the entries at the top leave a popup that stays; the popups below them go whole.
        step = 1;
        for (const ClipRecord& record : records) {
            if (keys.count(record.lParentKey))
                continue;
            try {
                m_menus.DeleteFromMenu(mode, record.lClipKey, record.lParentKey);
            } catch (const std::exception& error) {
                // The entry may never have been built; the rows still go.
                logFailure(LogSite{kModule, procedure}, describe(error), 0, step);
            }
        }
        // Highest row first: removing a row moves the last row into its place, and that row is then never
        // one still to be removed.
        step = 3;
        std::vector<qint32> descending = rows;
        std::sort(descending.begin(), descending.end(), std::greater<>());
        for (const qint32 row : descending)
            DeleteFromArrayClip(row);
        for (const ClipRecord& record : records)
            if (record.bMenuStyle == kStyleFolder) {
                DbMode folderMode = mode;
                m_menus.DestroyMenuHandle(record.lClipKey, folderMode);
            }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, procedure}, describe(error), 0, step);
    }
    return false;
}

bool ItemDeletion::DeleteClip(qint32 row) {
    qint16 step = 0;
    try {
        const ClipRecord record = m_tables.clipAt(row);
        // The database goes first: when it refuses, the item must stay everywhere.
        step = 2;
        if (!m_database.DBDeleteClip(record.lClipKey, record.DBMode, record.bMenuStyle))
            throw std::runtime_error("The item could not be deleted from its database");
        step = 1;
        try {
            m_menus.DeleteFromMenu(record.DBMode, record.lClipKey, record.lParentKey);
        } catch (const std::exception& error) {
            // The entry may never have been built; the row still goes.
            logFailure(LogSite{kModule, "DeleteClip"}, describe(error), 0, step);
        }
        step = 3;
        DeleteFromArrayClip(row);
        if (record.bMenuStyle == kStyleFolder) {
            // Removing the entry took the folder's popup with it; forget it so a later folder of the same key
            // gets a fresh one.
            DbMode mode = record.DBMode;
            m_menus.DestroyMenuHandle(record.lClipKey, mode);
        }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DeleteClip"}, describe(error), 0, step);
    }
    return false;
}

void ItemDeletion::DeleteFromArrayClip(qint32 row) {
    try {
        m_tables.removeRow(row);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DeleteFromArrayClip"}, describe(error));
    }
}

} // namespace mivora
