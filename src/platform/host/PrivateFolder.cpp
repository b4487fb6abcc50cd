/*
 * Checks, with lstat so that no link is ever followed, whether a folder or a socket file belongs
 * to a given user and is shut to everyone else, and makes such a folder when it is missing. Each
 * check returns an empty string when all is well. Otherwise it returns a sentence naming the path
 * and what is wrong, to which callers append what follows from it.
 */
#include "platform/host/PrivateFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mivora::platform {
namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ownerText(const struct stat& status) {
    return QStringLiteral("user id %1").arg(status.st_uid);
}

} // namespace

QString privateFolderProblem(const QString& folder, unsigned owner) {
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return folder + QStringLiteral(": ") + systemText(errno);
    if (S_ISLNK(status.st_mode))
        return folder + QStringLiteral(" is a symbolic link; it is not followed.");
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder.");
    if (status.st_uid != owner)
        return folder + QStringLiteral(" belongs to someone else (") + ownerText(status) +
               QStringLiteral("), not to this user.");
    // Any group or other permission bit fails the check; the mode is shown as four octal digits,
    // so a folder of mode 0755 is reported as "(mode 0755)".
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return folder + QStringLiteral(" is open to other users (mode %1).")
                            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

QString makePrivateFolder(const QString& folder, unsigned owner) {
    const QByteArray native = QFile::encodeName(folder);
    // Made in one step with its final mode, so there is no moment in which someone else may step in.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return folder + QStringLiteral(": the folder cannot be made: ") + systemText(errno);
    struct stat status {};
    // Only a folder already owned by the user is narrowed to 0700. One of another user's is left
    // untouched and refused by the final check, as is a chmod that did not take effect.
    if (::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == owner &&
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(native.constData(), 0700);
    return privateFolderProblem(folder, owner);
}

QString socketFileProblem(const QString& path, unsigned owner, bool* exists) {
    struct stat status {};
    *exists = false;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return path + QStringLiteral(": ") + systemText(errno);
    }
    *exists = true;
    if (S_ISLNK(status.st_mode))
        return path + QStringLiteral(" is a symbolic link, not the program's socket; it is not followed.");
    if (!S_ISSOCK(status.st_mode))
        return path + QStringLiteral(" is not a socket; it is left as it is.");
    if (status.st_uid != owner)
        return path + QStringLiteral(" belongs to someone else (") + ownerText(status) +
               QStringLiteral("), not to this user.");
    return {};
}

} // namespace mivora::platform
