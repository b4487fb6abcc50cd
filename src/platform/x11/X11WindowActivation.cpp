#include "platform/x11/X11WindowActivation.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "platform/x11/ErrorTrap.h"

namespace mivora::platform {
namespace {

using x11::asDisplay;

// The first window-typed value of a root-window property, or 0.
Window windowProperty(Display* display, Window root, const char* name) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window result = 0;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            result = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return result;
}

} // namespace

X11WindowActivation::X11WindowActivation() {
    if (auto* app = qGuiApp)
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* display = x11->display()) {
                m_display = display;
                m_root = DefaultRootWindow(display);
            }
}

bool X11WindowActivation::windowManagerRuns() const {
    return windowProperty(asDisplay(m_display), m_root, "_NET_SUPPORTING_WM_CHECK") != 0;
}

quint64 X11WindowActivation::foregroundWindow() const {
    if (!m_display)
        return 0;
    Display* display = asDisplay(m_display);
    if (const Window active = windowProperty(display, m_root, "_NET_ACTIVE_WINDOW"))
        return active;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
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
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display, static_cast<Window>(window));
        XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    }
    XFlush(display);
    return true;
}

} // namespace mivora::platform
