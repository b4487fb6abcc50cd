/*
 * Checks that InstanceLock lets only one process at a time hold a lock file. The other process is
 * the instance_lock_holder helper beside the test binary: its first output line is "locked" or
 * "busy", and it keeps the lock until its standard input closes. Closing its write channel
 * therefore ends it cleanly, while kill() stands in for a crash. The fixture gives each test a
 * lock path in a fresh temporary folder. The ProfileLock tests start the helper without a path, so
 * the lock location comes from the environment variables they set.
 */
#include "platform/host/InstanceLock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using mivora::platform::InstanceLock;

namespace {

class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.path() + "/mivora.lock";
    }

    /// Starts a holder process and returns what it answered ("locked" or "busy").
    QString startHolder(QProcess& holder) {
        // The helper is expected in the same folder as this test binary.
        holder.start(QCoreApplication::applicationDirPath() + "/instance_lock_holder", {m_path});
        // Ten-second limits keep a helper that is missing or hung from stalling the run; "no
        // answer" then fails the caller's comparison.
        if (!holder.waitForStarted(10000) || !holder.waitForReadyRead(10000))
            return "no answer";
        return QString::fromLocal8Bit(holder.readLine()).trimmed();
    }

    QTemporaryDir m_folder;
    QString m_path;
};

TEST_F(InstanceLockTest, SecondProcessIsRefusedWhileTheFirstLives) {
    QProcess holder;
    ASSERT_EQ(startHolder(holder), "locked");

    InstanceLock second(m_path);
    EXPECT_FALSE(second.tryLock());

    // The helper's read loop sees end-of-file and returns normally, giving up its lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(second.tryLock()) << "a lock released by its owner is free";
}

TEST_F(InstanceLockTest, OtherProcessIsRefusedWhileThisOneHoldsTheLock) {
    InstanceLock first(m_path);
    ASSERT_TRUE(first.tryLock());
    // The owner asking again must not be mistaken for a second copy.
    EXPECT_TRUE(first.tryLock()) << "asking again keeps the lock";

    QProcess holder;
    EXPECT_EQ(startHolder(holder), "busy");
    // exitCode() is only meaningful once the process has finished.
    holder.waitForFinished(10000);
    EXPECT_EQ(holder.exitCode(), 1);
}

TEST_F(InstanceLockTest, LockOfAKilledProcessIsTakenOver) {
    QProcess holder;
    ASSERT_EQ(startHolder(holder), "locked");
    // A killed holder gets no chance to remove its file, so the file stays behind while nobody
    // owns the lock.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(m_path)) << "a killed owner leaves its lock file behind";

    InstanceLock next(m_path);
    EXPECT_TRUE(next.tryLock());
}

// Copies started from different sessions (another XDG_RUNTIME_DIR, another temporary folder) still share one
// profile, and the second must be refused; another profile is another user's copy and may run.
TEST(ProfileLock, IsSharedByEveryCopyOnTheProfileWhateverTheirSession) {
    QTemporaryDir profile, otherProfile, runtimeA, runtimeB;
    // Unlike startHolder, passes no lock path and sets the profile, runtime and temporary folders,
    // so only the profile decides where the lock lives.
    auto start = [](QProcess& holder, const QString& profileFolder, const QString& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("USERPROFILE", profileFolder);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TMPDIR", runtime);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationDirPath() + "/instance_lock_holder", {});
        if (!holder.waitForStarted(10000) || !holder.waitForReadyRead(10000))
            return QString("no answer");
        return QString::fromLocal8Bit(holder.readLine()).trimmed();
    };

    QProcess first, second, elsewhere;
    ASSERT_EQ(start(first, profile.path(), runtimeA.path()), "locked")
        << "a first start makes the data folder it locks in";
    EXPECT_EQ(start(second, profile.path(), runtimeB.path()), "busy");
    EXPECT_EQ(start(elsewhere, otherProfile.path(), runtimeA.path()), "locked");
    // The first start is expected to create the profile's data folder and put the lock there.
    EXPECT_TRUE(QFile::exists(profile.path() + "/My Documents/mivora/mivora.lock"));

    // The "busy" copy has already exited; waitForFinished just returns for it.
    for (QProcess* p : {&first, &second, &elsewhere}) {
        p->closeWriteChannel();
        p->waitForFinished(10000);
    }
}

TEST(ProfileLock, ALockThatCannotBeMadeIsNoSignOfAnotherCopy) {
    QTemporaryDir folder;
    QFile blocker(folder.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The lock's folder would have to be made below a plain file: impossible for anyone, root included.
    InstanceLock lock(folder.path() + "/file/sub/mivora.lock");
    // Failing to create the lock file must count as success, so an unusable folder never blocks
    // the program from starting.
    EXPECT_TRUE(lock.tryLock());
}

} // namespace
