#include "platform/host/InstanceLock.h"

#include <QCoreApplication>
#include <cstdio>

// instance_lock_holder LOCKFILE: prints "locked" and waits for its standard input to close, or prints "busy"
// and exits with 1 when another process holds the lock.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    mivora::platform::InstanceLock lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock()) {
        std::puts("busy");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
