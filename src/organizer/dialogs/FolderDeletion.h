#pragma once

#include "common/DbMode.h"
#include "organizer/dialogs/ItemDestination.h"
#include "store/move/ItemMove.h"

#include <QString>

namespace mivora {

class ItemTables;
class ItemDeletion;

/// What the folder-delete window does with a folder that has children: delete it with everything below it,
/// or move it, children and all, under another folder.
class FolderDeletion {
public:
    FolderDeletion(ItemTables& tables, ItemDeletion& deletion, ItemMove& move);

    /// "Delete - " and the folder's caption without surrounding blanks; empty when the folder is gone.
    QString caption(qint32 key, DbMode mode) const;

    /// Deletes the folder with everything below it, all at once. When the database refuses, everything stays;
    /// false then.
    bool deleteAll(qint32 key, DbMode mode);

    /// Re-assigning needs a picked folder that is neither the folder itself nor below it.
    bool reassignAllowed(qint32 key, DbMode mode, const ItemDestination& destination) const;
    /// Moves the folder with everything below it under the picked folder; nothing is deleted.
    MoveOutcome reassign(qint32 key, DbMode mode, const ItemDestination& destination);

private:
    ItemTables& m_tables;
    ItemDeletion& m_deletion;
    ItemMove& m_move;
};

} // namespace mivora
