#pragma once

#include <QString>

namespace mivora::platform {

/// Folders the program reads and writes. Every path is built here, so that installed copies and tests can
/// move them with environment variables alone.
class Paths {
public:
    /// `$USERPROFILE` when set, else `$HOME`.
    static QString profileFolder();
    /// The profile folder + "/My Documents/mivora": options, hot keys, search files, Access-style database
    /// files.
    static QString dataFolder();
    /// The folder of the fixed database files below the data folder.
    static QString databaseFolder();
    /// The program folder (log, images, icons): `$MIVORA_HOME` when set, else the folder of the executable.
    static QString programFolder();
    /// The program's read-only files (images, icons): `$MIVORA_HOME` when set; else, for an installed copy
    /// (a "share/mivora" folder beside the executable's "bin" folder), that folder; else the program folder,
    /// where the build puts them.
    static QString resourceFolder();
    /// The user's documents folder.
    static QString documentsFolder();

    /// Where the error log goes: the program folder + "/log" for a copy run from its build folder (or a
    /// writable `$MIVORA_HOME`), else the user's own log folder, since an installed copy's program folder
    /// holds programs, not what they write.
    static QString logFolder();
    /// Whether the programs in `programFolder` are the ones a build made, not an installation.
    static bool isBuildTree(const QString& programFolder);
    /// `$XDG_STATE_HOME/mivora/log`, with `$HOME/.local/state` when XDG_STATE_HOME is unset.
    static QString userLogFolder();
};

} // namespace mivora::platform
