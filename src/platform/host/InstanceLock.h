#pragma once

#include <QLockFile>
#include <QString>

namespace mivora::platform {

/// Tells whether another copy of the program runs on the same profile: the first copy holds a lock file for
/// as long as it lives, and a later copy fails to take it. A lock left behind by a copy that died is taken
/// over.
class InstanceLock {
public:
    /// The profile's lock, beside the options file.
    InstanceLock();
    /// A lock at another place, for tools and tests.
    explicit InstanceLock(const QString& path);

    /// Takes the lock without waiting; false only while another live process holds it. Taking it again while
    /// this object holds it succeeds. A lock that cannot be made at all (a folder nobody may write to) does
    /// not keep the program from starting: it is no sign of another copy.
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }
    const QString& path() const { return m_path; }

    /// The lock file of the current profile: the data folder + "/mivora.lock". The profile, not the session's
    /// runtime folder, is what two copies must not share, whatever environment each was started in.
    static QString defaultPath();

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace mivora::platform
