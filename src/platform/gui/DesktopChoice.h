#pragma once

#include "platform/Desktop.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <optional>

namespace mivora::platform {

/// The implementations of the desktop seam this build has.
enum class DesktopKind {
    X11,
    Wayland,
};

/// What the user asked for, strongest first: the `--desktop=NAME` option, then the `Desktop=NAME` line of
/// options.dat. A name that is empty or names no kind asks for nothing.
struct DesktopRequest {
    QString commandLine;
    QString options;
};

/// "x11" or "wayland" in any case; nothing for any other name.
std::optional<DesktopKind> desktopKindNamed(const QString& name);

/// The NAME of the last `--desktop=NAME` among the program's arguments; empty when there is none.
QString desktopFromArguments(const QStringList& arguments);

/// The value of the last `Desktop=` line in the text of an options file (key in any case, "#" lines are
/// comments); empty when there is none. The options reader skips the key, which matters only before it runs.
QString desktopFromOptions(const QString& optionsText);

/// The implementation for a session with these environment variables, unless the request names one. Wayland
/// when `WAYLAND_DISPLAY` names a compositor (even when XWayland also names an X display: its clients never
/// get the keys and the typing of the Wayland clients around them), else X11, also when nothing names a
/// display: its services then fail softly, each saying that there is no X display.
DesktopKind chooseDesktop(const QProcessEnvironment& environment, const DesktopRequest& request = {});

/// The Qt platform plugin the kind needs; none when the environment already names one (`QT_QPA_PLATFORM`:
/// the user's or a test's own choice wins).
QString qtPlatformFor(DesktopKind kind, const QProcessEnvironment& environment);

/// Makes the choice for this process from its arguments, the options file and its environment, and sets
/// `QT_QPA_PLATFORM` to match, so it must run before the QGuiApplication is created. `openDesktop` then opens
/// the kind chosen here.
DesktopKind prepareDesktop(int argc, char** argv);

/// The desktop services of the session the program runs in: the kind `prepareDesktop` chose, else what
/// `chooseDesktop` picks for the process's environment. Needs the QGuiApplication, and lives no longer than
/// it.
std::unique_ptr<Desktop> openDesktop();

} // namespace mivora::platform
