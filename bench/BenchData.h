#pragma once

#include <QString>

namespace mivora::bench {

/// Fills an item database (tables created when missing) with a tree like a team's: five top folders below the
/// mode's knowledge-base root, four subfolders below each down to the fifth level, and texts at the sixth
/// level spread over the deepest folders, `items` rows in all, keys from the start of the mode's range.
void fillItemDatabase(const QString& connectionString, qint32 mode, int items);

} // namespace mivora::bench
