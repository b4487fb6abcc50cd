#include "platform/gui/DesktopChoice.h"

#include "platform/x11/X11Desktop.h"

namespace mivora::platform {

DesktopKind chooseDesktop(const QProcessEnvironment& environment) {
    // Wayland sessions that run XWayland name an X display too; X11 serves them through it.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return DesktopKind::X11;
    // No display named (a test platform, a broken session): the program still starts, and what it asks of
    // the desktop fails with a reason it can log.
    return DesktopKind::X11;
}

std::unique_ptr<Desktop> openDesktop() {
    std::unique_ptr<Desktop> desktop;
    // Without a default, the compiler names a kind added to the enumeration and forgotten here.
    switch (chooseDesktop(QProcessEnvironment::systemEnvironment())) {
    case DesktopKind::X11:
        desktop = std::make_unique<X11Desktop>();
        break;
    }
    return desktop;
}

} // namespace mivora::platform
