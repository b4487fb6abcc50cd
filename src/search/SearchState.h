#pragma once

#include <QString>
#include <vector>

namespace mivora {

/// What the Find window hands to the search, and what it shows again the next time it opens.
struct SearchState {
    QString LastSearchText;
    /// Set by the window's OK buttons, cleared by Cancel.
    bool SearchRequested = false;
    /// item table rows of the ticked nodes in tree order.
    std::vector<qint32> SearchFolderIndexes;
    /// The position of the last ticked row in `SearchFolderIndexes`; -1 when nothing is ticked.
    qint32 SearchFolderCount = -1;
};

} // namespace mivora
