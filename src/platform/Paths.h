#pragma once

#include <QString>
#include <QStringList>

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

    /// Keeps what the program stores to its user: from now on this process makes files and folders that
    /// nobody else may read (whatever umask it was started with), and what an earlier copy left open in the
    /// data folder (all of it, below too), the user's log folder and the log file is closed to group and
    /// others. Gives the paths it had to close, so that the caller can say so once.
    static QStringList makePrivate(const QString& logFile);
    /// The same for one tree: folders 0700, files without any group or other bit; the paths changed.
    static QStringList closeToOthers(const QString& path);
};

} // namespace mivora::platform
