#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace mivora::platform {

QString Paths::profileFolder() {
    const QString userProfile = qEnvironmentVariable("USERPROFILE");
    if (!userProfile.isEmpty())
        return userProfile;
    return qEnvironmentVariable("HOME");
}

QString Paths::dataFolder() {
    return profileFolder() + QStringLiteral("/My Documents/mivora");
}

QString Paths::databaseFolder() {
    return dataFolder() + QStringLiteral("/database");
}

QString Paths::programFolder() {
    const QString home = qEnvironmentVariable("MIVORA_HOME");
    if (!home.isEmpty())
        return home;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (and in tools without one) the link of the running image still
    // tells.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString Paths::resourceFolder() {
    const QString program = programFolder();
    if (!qEnvironmentVariableIsEmpty("MIVORA_HOME"))
        return program;
    // Installed as Linux programs are: the executables in PREFIX/bin, what they read in PREFIX/share.
    const QString installed = QDir::cleanPath(program + QStringLiteral("/../share/mivora"));
    if (QFileInfo(program).fileName() == QLatin1String("bin") && QFileInfo(installed).isDir())
        return installed;
    return program;
}

QString Paths::logFolder() {
    const QString program = programFolder();
    const bool chosen = !qEnvironmentVariableIsEmpty("MIVORA_HOME") && QFileInfo(program).isWritable();
    if (chosen || isBuildTree(program))
        return program + QStringLiteral("/log");
    // An installed copy, even one its user may write to (~/.local/bin), keeps its log with the user's state
    // rather than among the programs of a folder on the PATH.
    return userLogFolder();
}

bool Paths::isBuildTree(const QString& programFolder) {
    // CMake leaves its cache at the top of every build folder, one level above the programs' bin folder.
    return QFileInfo::exists(programFolder + QStringLiteral("/../CMakeCache.txt"));
}

QString Paths::userLogFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG says a relative path there is to be ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = qEnvironmentVariable("HOME") + QStringLiteral("/.local/state");
    return state + QStringLiteral("/mivora/log");
}

QString Paths::documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QStringList Paths::closeToOthers(const QString& path) {
    QStringList changed;
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    // lstat: a link is never followed, so nothing outside the tree is changed through one.
    if (::lstat(native.constData(), &status) != 0 || S_ISLNK(status.st_mode) || status.st_uid != ::getuid())
        return changed;
    const mode_t open = status.st_mode & (S_IRWXG | S_IRWXO);
    if (open != 0 && ::chmod(native.constData(), status.st_mode & ~(S_IRWXG | S_IRWXO) & 07777) == 0)
        changed << path;
    if (S_ISDIR(status.st_mode)) {
        const QStringList entries =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            changed << closeToOthers(path + QLatin1Char('/') + entry);
    }
    return changed;
}

QStringList Paths::makePrivate(const QString& logFile) {
    // Group and other bits off for everything made from here on; the user's own bits stay as asked.
    const mode_t previous = ::umask(0077);
    ::umask(previous | 0077);
    QStringList changed = closeToOthers(dataFolder());
    const QString userLog = userLogFolder();
    changed << closeToOthers(userLog);
    // The program folder's log folder belongs to the installation; only the log file in it is the user's.
    if (!logFile.isEmpty() && !logFile.startsWith(userLog + QLatin1Char('/')))
        changed << closeToOthers(logFile);
    return changed;
}

} // namespace mivora::platform
