#pragma once

#include "platform/Desktop.h"

#include <QProcessEnvironment>
#include <memory>

namespace mivora::platform {

/// The implementations of the desktop seam this build has.
enum class DesktopKind {
    X11,
};

/// The implementation for a session with these environment variables. X11 when `DISPLAY` names a display,
/// and also when nothing names one: X11 is the only implementation yet, and its services then fail softly,
/// each saying that there is no X display.
DesktopKind chooseDesktop(const QProcessEnvironment& environment);

/// The desktop services of the session the program runs in, as `chooseDesktop` picks them for the process's
/// environment. Needs the QGuiApplication, and lives no longer than it.
std::unique_ptr<Desktop> openDesktop();

} // namespace mivora::platform
