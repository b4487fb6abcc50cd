#pragma once

#include <QLockFile>
#include <QString>

namespace mivora::platform {

/// Tells whether another copy of the program runs for the same user: the first copy holds a lock file for as
/// long as it lives, and a later copy fails to take it. A lock left behind by a copy that died is taken over.
class InstanceLock {
public:
    /// The per-user lock in the user's runtime folder (the temporary folder when there is none).
    InstanceLock();
    /// A lock at another place, for tools and tests.
    explicit InstanceLock(const QString& path);

    /// Takes the lock without waiting; false while another live process holds it. Taking it again while this
    /// object holds it succeeds.
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }
    const QString& path() const { return m_path; }

    /// The lock file's path for the current user.
    static QString defaultPath();

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace mivora::platform
