/*
 * Backs the folder-delete window: caption builds its title from the item table, deleteAll hands
 * the whole subtree to ItemDeletion, and reassign moves the folder under a picked folder through
 * ItemMove. reassign repeats the checks of reassignAllowed itself, so a caller that skipped them
 * still cannot move a folder into itself.
 */
#include "organizer/dialogs/FolderDeletion.h"

#include "store/deletion/ItemDeletion.h"
#include "store/table/ItemTables.h"

namespace mivora {

FolderDeletion::FolderDeletion(ItemTables& tables, ItemDeletion& deletion, ItemMove& move)
    : m_tables(tables), m_deletion(deletion), m_move(move) {
}

QString FolderDeletion::caption(qint32 key, DbMode mode) const {
    const qint32 index = m_tables.GetIndexFromClipKey(key, mode);
    if (index < 0)
        return {};
    return QStringLiteral("Delete - ") + m_tables.clip(index).sMenuText.trimmed();
}

bool FolderDeletion::deleteAll(qint32 key, DbMode mode) {
    return m_deletion.DeleteClipWithContents(key, mode);
}

bool FolderDeletion::reassignAllowed(qint32 key, DbMode mode, const ItemDestination& destination) const {
    return destination.isDatabaseFolder() &&
           !m_move.IsWithinItSelf(key, mode, destination.parentKey, destination.mode);
}

// A destination that is not a database folder gives Failed; IntoItself is kept for a picked folder
// inside the moved one.
MoveOutcome FolderDeletion::reassign(qint32 key, DbMode mode, const ItemDestination& destination) {
    if (!destination.isDatabaseFolder())
        return MoveOutcome::Failed;
    if (!reassignAllowed(key, mode, destination))
        return MoveOutcome::IntoItself;
    return m_move.MoveOrCopyItem(MoveKind::Move, key, mode, destination.forMove()).outcome;
}

} // namespace mivora
