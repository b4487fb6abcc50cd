#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace mivora::bench {

/// Fills an item database (tables created when missing) with a tree like a team's: five top folders below the
/// mode's knowledge-base root, four subfolders below each down to the fifth level, and texts at the sixth
/// level spread over the deepest folders, `items` rows in all, keys from the start of the mode's range.
void fillItemDatabase(const QString& connectionString, DbMode mode, int items);

/// An empty Shared and an empty Personal item database, in files of the profile's data folder or on the
/// PostgreSQL server of the test command, and the options.dat lines that name them.
struct Databases {
    std::vector<std::unique_ptr<test::ScratchDatabase>> servers; ///< dropped with this
    QStringList connections; ///< Shared, then Personal; empty when a server was asked for and none is there
    QByteArray options;
};
Databases makeDatabases(const test::TempProfile& profile, bool postgres);

} // namespace mivora::bench
