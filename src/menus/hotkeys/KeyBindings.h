#pragma once

#include "store/ItemDatabase.h"

#include <QString>

namespace mivora {

/// The hot keys as the key file binds them.
class KeyBindings : public HotKeyLookup {
public:
    /// The function bound to a key code, upper case; empty when none.
    virtual QString getProgramFunction(qint32 keyCode) const = 0;
};

} // namespace mivora
