#pragma once

#include "common/DbMode.h"
#include "store/MenuSync.h"
#include "store/move/MoveJournal.h"

#include <QtGlobal>
#include <vector>

namespace mivora::platform {
class UserMessages;
}

namespace mivora {

class ItemTables;
class ItemDatabase;
struct ClipRecord;

/// Moving or copying an item with everything below it.
enum class MoveKind : qint32 {
    Copy = 1,
    Move = 2,
};

/// Where an item goes: under the folder `parentKey` of database `mode`, as category `category` at level
/// `level` (the folder's level + 1). Its descendants follow at their own depth below it.
struct MoveDestination {
    qint32 parentKey = 0;
    DbMode mode = kModeBuiltIn;
    qint32 category = 0;
    qint16 level = 0;
};

/// How a move or copy ended. Anything but `Done` leaves table, menus and databases as they were.
enum class MoveOutcome {
    Done,
    SourceGone, ///< the source is no longer in the item table ("The source item no longer exists" was shown)
    IntoItself, ///< the destination is the source or lies below it
    TextNotLoaded, ///< a text of the subtree could not be read, so it could not be carried over
    Failed,        ///< a database refused; logged
};

struct MoveResult {
    MoveOutcome outcome = MoveOutcome::Failed;
    qint32 key = -1; ///< the item's key at its new place (a move within one database keeps it)
    bool done() const { return outcome == MoveOutcome::Done; }
};

/// Moves or copies an item and its whole subtree, in the item table, the popups and the databases at once.
/// Nothing is deleted before its new copy is stored: a move within one database changes parent, level and
/// category of the subtree in one transaction; a move to the other database stores every row there first and
/// only then deletes the source rows, and a record of the move (`MoveJournal`), written before the copies
/// commit, lets the next start finish a move the program did not live to end. Failures are logged with
/// module "Shared.".
class ItemMove {
public:
    /// A move between the databases keeps its record in `journal` (the profile's unless given) until it is
    /// over.
    ItemMove(ItemTables& tables, ItemDatabase& database, MenuSync& menus, platform::UserMessages& messages,
             MoveJournal journal = MoveJournal());

    MoveResult MoveOrCopyItem(MoveKind kind, qint32 sourceKey, DbMode sourceMode, const MoveDestination& to);

    /// True when the item `targetKey` is `sourceKey` itself or lies below it (same database). A parent
    /// chain that loops ends the walk.
    bool IsWithinItSelf(qint32 sourceKey, DbMode sourceMode, qint32 targetKey, DbMode targetMode) const;

private:
    struct Subtree;
    Subtree collectSubtree(qint32 rootRow) const;
    /// Reads every text of the subtree that is not in memory yet; false when one could not be read.
    bool loadTexts(const Subtree& tree);
    /// The subtree's rows as they are to be stored at the destination, parents first, under their old keys.
    std::vector<ClipRecord> placedCopies(const Subtree& tree, const MoveDestination& to) const;
    MoveResult moveWithin(const Subtree& tree, const MoveDestination& to);
    MoveResult moveAcross(const Subtree& tree, DbMode sourceMode, qint32 oldParent,
                          const MoveDestination& to);
    MoveResult copy(const Subtree& tree, const MoveDestination& to);

    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync& m_menus;
    platform::UserMessages& m_messages;
    MoveJournal m_journal;
};

} // namespace mivora
