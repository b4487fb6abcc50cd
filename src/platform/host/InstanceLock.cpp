#include "platform/host/InstanceLock.h"

#include <QDir>
#include <QStandardPaths>
#include <unistd.h>

namespace mivora::platform {

QString InstanceLock::defaultPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The temporary folder is shared by all users, so the name carries the user.
    return folder + QStringLiteral("/mivora-") + QString::number(getuid()) + QStringLiteral(".lock");
}

InstanceLock::InstanceLock() : InstanceLock(defaultPath()) {
}

InstanceLock::InstanceLock(const QString& path) : m_path(path), m_lock(path) {
    // A running copy may hold the lock for weeks: only a dead owner makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

bool InstanceLock::tryLock() {
    if (m_lock.isLocked())
        return true;
    return m_lock.tryLock(0);
}

} // namespace mivora::platform
