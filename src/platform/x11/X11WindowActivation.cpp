/*
 * Reports and changes the focused window on Qt's X connection. `foregroundWindow` prefers the
 * window manager's `_NET_ACTIVE_WINDOW` and falls back to the server's input focus. `activate`
 * either asks the window manager through a client message or raises and focuses the window itself.
 * Both give 0 or false when there is no display.
 */
#include "platform/x11/X11WindowActivation.h"

#include <QGuiApplication>

// X11 last: its macros (None, Bool, Status, ...) would break the Qt headers above.
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace mivora::platform {
namespace {

using x11::asDisplay;

} // namespace

X11WindowActivation::X11WindowActivation() {
    const x11::X11Display x = x11::applicationDisplay();
    m_display = x.display;
    m_root = x.root;
}

bool X11WindowActivation::windowManagerRuns() const {
    return x11::windowManagerRuns({asDisplay(m_display), m_root});
}

quint64 X11WindowActivation::foregroundWindow() const {
    if (!m_display)
        return 0;
    Display* display = asDisplay(m_display);
    if (const Window active = x11::rootWindowProperty({display, m_root}, "_NET_ACTIVE_WINDOW"))
        return active;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // `XGetInputFocus` can report `None` (0) or `PointerRoot` (1) instead of a window; both are at
    // most `PointerRoot` and give 0.
    return focus > PointerRoot ? focus : 0;
}

bool X11WindowActivation::activate(quint64 window) {
    if (!m_display || window == 0)
        return false;
    Display* display = asDisplay(m_display);
    if (windowManagerRuns()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // the request comes from a tool acting for the user, as a pager's does
        // `CurrentTime` stands in for the timestamp of the user action behind the request.
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // Without a manager, the raise and the focus are done directly; `RevertToParent` moves the
        // focus to the parent if the window becomes unviewable.
        XRaiseWindow(display, static_cast<Window>(window));
        XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    }
    // The requests go out now; true means they were sent, not that the window is already active.
    XFlush(display);
    return true;
}

} // namespace mivora::platform
