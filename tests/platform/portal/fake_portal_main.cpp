#include "FakeShortcutsPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdio>

// The fake desktop portal as a process of its own on the session bus DBUS_SESSION_BUS_ADDRESS names, as the
// desktop's runs beside the program. "--version=N" sets the interface version it reports.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    uint version = 1;
    for (const QString& argument : app.arguments())
        if (argument.startsWith(QLatin1String("--version=")))
            version = argument.mid(10).toUInt();
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeShortcutsPortal portal(bus, version);
    if (!bus.registerVirtualObject(QLatin1String(mivora::platform::kPortalPath), &portal) ||
        !bus.registerService(QLatin1String(mivora::platform::kPortalService))) {
        std::fprintf(stderr, "fake portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
