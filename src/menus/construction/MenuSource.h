#pragma once

#include "platform/MenuStore.h"

namespace mivora {

/// The popup menus the dispatcher opens: one per folder key, built from the item tables.
class MenuSource {
public:
    virtual ~MenuSource() = default;
    /// The popup of a built-in or System folder.
    virtual platform::MenuHandle menuOf(qint32 key) = 0;
    /// Whether the popup has an entry with the key (its submenus not counted).
    virtual bool holds(platform::MenuHandle menu, qint32 key) const = 0;
};

} // namespace mivora
