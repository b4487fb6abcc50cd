#pragma once

// Shared by the X11 services only; include it last, after Qt headers, as with Xlib itself.
#include <X11/Xlib.h>

namespace mivora::platform::x11 {

inline Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

/// Catches the X errors of the requests made while it lives. Xlib reports errors of asynchronous requests
/// through one process-wide handler; the trap replaces it only for its own span, and XSync inside that span
/// makes the server answer before the handler goes back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap() { finish(); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    /// The first error the server reported for the requests made since the trap was set, 0 when none.
    int finish();

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
    bool m_active = true;
};

} // namespace mivora::platform::x11
