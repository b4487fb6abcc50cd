#pragma once

#include "common/DbMode.h"

#include <QString>
#include <vector>

namespace mivora::dragdrop {

/// Items the user picked in the Organizer, in the order picked: what a command or a drag works on, and
/// what Cut and Copy keep for Paste. Entries are held by key, never by table row: a deletion moves rows.
struct ItemSelection {
    struct Entry {
        qint32 key = 0;
        DbMode mode = kModeBuiltIn;
        QString nodeKey;
    };
    std::vector<Entry> entries;

    bool empty() const { return entries.empty(); }
    qint32 count() const { return static_cast<qint32>(entries.size()); }
    void clear() { entries.clear(); }
};

} // namespace mivora::dragdrop
