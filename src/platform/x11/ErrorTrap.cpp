/*
 * Routes X errors into one process-wide slot while a trap is set, so finish can report the first
 * error code.
 */
#include "platform/x11/ErrorTrap.h"

namespace mivora::platform::x11 {
namespace {

int g_trappedError = 0;

int recordError(Display*, XErrorEvent* event) {
    // Only the first error is kept; later errors in the same span leave it unchanged.
    if (g_trappedError == 0)
        g_trappedError = event->error_code;
    return 0;
}

} // namespace

ErrorTrap::ErrorTrap(Display* display) : m_display(display) {
    // Errors of earlier requests belong to whoever made them.
    XSync(m_display, False);
    g_trappedError = 0;
    m_previous = XSetErrorHandler(recordError);
}

int ErrorTrap::finish() {
    if (m_active) {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        m_active = false;
    }
    return g_trappedError;
}

} // namespace mivora::platform::x11
