#include "platform/host/InstanceLock.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace mivora::platform {

QString InstanceLock::defaultPath() {
    return Paths::dataFolder() + QStringLiteral("/mivora.lock");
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
    // On a first start the data folder may not exist yet; the options reader reports that, not the lock.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_lock.tryLock(0))
        return true;
    return m_lock.error() != QLockFile::LockFailedError;
}

} // namespace mivora::platform
