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
        holder.start(QCoreApplication::applicationDirPath() + "/instance_lock_holder", {m_path});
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

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(second.tryLock()) << "a lock released by its owner is free";
}

TEST_F(InstanceLockTest, OtherProcessIsRefusedWhileThisOneHoldsTheLock) {
    InstanceLock first(m_path);
    ASSERT_TRUE(first.tryLock());
    EXPECT_TRUE(first.tryLock()) << "asking again keeps the lock";

    QProcess holder;
    EXPECT_EQ(startHolder(holder), "busy");
    holder.waitForFinished(10000);
    EXPECT_EQ(holder.exitCode(), 1);
}

TEST_F(InstanceLockTest, LockOfAKilledProcessIsTakenOver) {
    QProcess holder;
    ASSERT_EQ(startHolder(holder), "locked");
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(m_path)) << "a killed owner leaves its lock file behind";

    InstanceLock next(m_path);
    EXPECT_TRUE(next.tryLock());
}

TEST(InstanceLockPath, IsPerUserInTheRuntimeFolder) {
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString path = InstanceLock::defaultPath();
    qputenv("XDG_RUNTIME_DIR", saved);

    EXPECT_EQ(path, runtime.path() + "/mivora-" + QString::number(getuid()) + ".lock");
}

} // namespace
