#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace mivora::platform
