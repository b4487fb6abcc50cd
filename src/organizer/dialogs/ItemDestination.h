#pragma once

#include "common/DbMode.h"
#include "store/move/ItemMove.h"

#include <QtGlobal>

namespace mivora {

/// The folder a dialog's picker reported last: where a new or moved item goes. Nothing is picked until the
/// picker reports a folder; "Scratch Pad" reports none, so the folder picked before stays.
struct ItemDestination {
    DbMode mode = kModeBuiltIn;
    qint32 parentKey = 0;
    qint16 parentLevel = 0;
    qint16 category = 0;
    bool picked = false;

    /// What the picker's `itemselected` reports.
    void pick(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype) {
        mode = itemtype;
        parentKey = lSelectedKey;
        parentLevel = iLevel;
        category = itexttype;
        picked = true;
    }
    /// A folder of the Shared or Personal database is picked.
    bool isDatabaseFolder() const { return picked && (mode == kModeShared || mode == kModePersonal); }
    /// An item placed here sits one level below the folder.
    MoveDestination forMove() const {
        return {parentKey, mode, category, static_cast<qint16>(parentLevel + 1)};
    }
};

} // namespace mivora
