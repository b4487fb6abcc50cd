#include "platform/host/InstanceLock.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

// instance_lock_holder [LOCKFILE]: prints "locked" and waits for its standard input to close, or prints
// "busy" and exits with 1 when another process holds the lock. Without a file it takes the profile's own
// lock, as the program does.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2)
        return 2;
    std::optional<mivora::platform::InstanceLock> lock;
    if (argc == 2)
        lock.emplace(QString::fromLocal8Bit(argv[1]));
    else
        lock.emplace();
    if (!lock->tryLock()) {
        std::puts("busy");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
