#pragma once

// Shared by the X11 services only; include it after Qt headers, as with Xlib itself.
#include <X11/Xlib.h>

namespace mivora::platform::x11 {

/// The X connection Qt uses and its default root window. Every X11 service works on this one connection, so
/// that their requests, Qt's own and the events Qt reads are ordered on one stream.
struct X11Display {
    Display* display = nullptr;
    Window root = 0;
    explicit operator bool() const { return display != nullptr; }
};

/// The application's X display; empty when there is no QGuiApplication on the "xcb" platform.
X11Display applicationDisplay();

/// The first window-typed value of a property of the root window, 0 when it is not set.
Window rootWindowProperty(const X11Display& x, const char* name);

/// Whether an EWMH window manager runs (it names its check window on the root window).
bool windowManagerRuns(const X11Display& x);

} // namespace mivora::platform::x11
