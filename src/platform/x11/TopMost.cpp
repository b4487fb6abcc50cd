/*
 * Sets or clears the EWMH above state of any X window and reports whether a window has it. `set`
 * first checks that the window exists, then takes one of two paths. When the window is mapped and
 * a window manager runs, it sends a `_NET_WM_STATE` request to the root window. Otherwise it
 * rewrites the window's `_NET_WM_STATE` property itself through `windowStates`, which `isTopMost`
 * also reads. All requests run inside an `ErrorTrap`, and a nonzero code from `finish` turns into
 * a failure.
 */
#include "platform/x11/TopMost.h"

#include <QGuiApplication>
#include <QList>

// X11 last: its macros (None, Bool, Status, ...) would break the Qt headers above.
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace mivora::platform {
namespace {

using x11::asDisplay;
using x11::ErrorTrap;

// Asks for up to 1024 items (the length is in 32-bit units). A missing property, another type or
// another format gives an empty list.
QList<Atom> windowStates(Display* display, Window window, Atom stateProperty) {
    QList<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, stateProperty, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            // Xlib hands format-32 data to the client as an array of `long`, which is the size of
            // `Atom`, so this cast holds on 64-bit builds too.
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            states = QList<Atom>(atoms, atoms + count);
        }
        XFree(data);
    }
    return states;
}

} // namespace

TopMost::TopMost() {
    const x11::X11Display x = x11::applicationDisplay();
    m_display = x.display;
    m_root = x.root;
}

bool TopMost::set(quint64 window, bool topMost, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_display)
        return fail(QStringLiteral("no X display"));
    if (window == 0)
        return fail(QStringLiteral("no window"));
    Display* display = asDisplay(m_display);
    const auto target = static_cast<Window>(window);
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    // The trap is finished on this early path too, so it ends before the failure is returned.
    if (!XGetWindowAttributes(display, target, &attributes)) {
        trap.finish();
        return fail(QStringLiteral("there is no window %1").arg(window));
    }
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    // An unmapped window, or no window manager, means nobody would act on a request, so the
    // property is written directly.
    if (attributes.map_state != IsUnmapped && x11::windowManagerRuns({display, m_root})) {
        // The window manager owns the state of a window it manages; it takes the change as a request.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = topMost ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
        event.xclient.data.l[1] = static_cast<long>(above);
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 2; // the request comes from a tool acting for the user
        // The request goes to the root window with the substructure masks, where an EWMH window
        // manager listens; the target is named in `event.xclient.window`.
        XSendEvent(display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        QList<Atom> states = windowStates(display, target, state);
        // Removing before appending keeps the atom at most once: {A, ABOVE} stays {A, ABOVE} for
        // top-most and becomes {A} otherwise.
        states.removeAll(above);
        if (topMost)
            states << above;
        // `PropModeReplace` writes the whole list; clearing the last state leaves the property
        // present but empty.
        XChangeProperty(display, target, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.constData()),
                        static_cast<int>(states.size()));
        // Without a window manager nothing keeps the window above; raising it is what is left.
        if (topMost && attributes.map_state != IsUnmapped)
            XRaiseWindow(display, target);
    }
    // The code covers every request made since the trap began, including `XSendEvent` and
    // `XChangeProperty`; it is reported as the server's error text.
    if (const int code = trap.finish()) {
        char text[256] = {};
        XGetErrorText(display, code, text, sizeof text - 1);
        return fail(QString::fromLocal8Bit(text));
    }
    return true;
}

bool TopMost::isTopMost(quint64 window) const {
    if (!m_display || window == 0)
        return false;
    Display* display = asDisplay(m_display);
    ErrorTrap trap(display);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    const bool result =
        windowStates(display, static_cast<Window>(window), XInternAtom(display, "_NET_WM_STATE", False))
            .contains(above);
    // An X error while reading, such as a window that is gone, makes the answer false even when
    // states were read.
    return trap.finish() == 0 && result;
}

} // namespace mivora::platform
