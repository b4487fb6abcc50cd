/*
 * Finds the X connection of the running Qt application and reads window-valued properties of its
 * root window. `windowManagerRuns` relies on such a property to detect an EWMH window manager.
 */
#include <QGuiApplication>

// X11 last: its macros (None, Bool, Status, ...) would break the Qt headers above.
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>

namespace mivora::platform::x11 {

X11Display applicationDisplay() {
    X11Display x;
    // A plain QCoreApplication (tools, some tests) has no native interface to ask.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (auto* native = app->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* display = native->display()) {
                x.display = display;
                x.root = DefaultRootWindow(display);
            }
    return x;
}

Window rootWindowProperty(const X11Display& x, const char* name) {
    if (!x)
        return 0;
    // With `only_if_exists` set to True, a name the server has never interned gives `None`, and no
    // new atom is created just to look it up.
    const Atom property = XInternAtom(x.display, name, True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window result = 0;
    if (XGetWindowProperty(x.display, x.root, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        // Anything other than exactly one 32-bit WINDOW value counts as unset and gives 0.
        if (type == XA_WINDOW && format == 32 && count == 1)
            result = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return result;
}

bool windowManagerRuns(const X11Display& x) {
    // A nonzero check window on the root window is taken to mean that a manager runs.
    return rootWindowProperty(x, "_NET_SUPPORTING_WM_CHECK") != 0;
}

} // namespace mivora::platform::x11
