#pragma once

#include "common/DbMode.h"

#include <QtGlobal>

namespace mivora {

/// The menu layer's part in the store's write-through operations: keeping popup entries in step with the item
/// table. The store calls it; the menu construction implements it, so the store needs nothing from the menus.
class MenuSync {
public:
    virtual ~MenuSync() = default;
    /// A row was added: make sure its parent's popup exists, insert the row's entry, redraw the menu bar.
    virtual void itemAdded(qint32 row) = 0;
    /// A row changed: update its entry in its parent's popup, redraw the menu bar.
    virtual void itemUpdated(qint32 row) = 0;
    /// Removes the entry of a key from its parent's popup; a folder's popup goes with it.
    virtual void DeleteFromMenu(DbMode mode, qint32 key, qint32 parentKey) = 0;
    /// Forgets the popup of a deleted folder, so that a later folder of the same key gets a fresh one.
    virtual void DestroyMenuHandle(qint32 parentKey, DbMode& mode) = 0;
};

} // namespace mivora
