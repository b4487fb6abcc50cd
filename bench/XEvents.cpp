/*
 * Opens a second X connection that watches the root window and injects key presses through XTest.
 * A benchmark calls drain to discard old events, then press, then waitFor with one of the static
 * predicates to time the response. ok() reports whether the display opened; the other methods use
 * the connection unchecked, so callers test ok() first.
 */
#include "XEvents.h"

#include <QThread>
// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace mivora::bench {

XEvents::XEvents() : m_display(XOpenDisplay(nullptr)) {
    if (m_display)
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
}

XEvents::~XEvents() {
    if (m_display)
        XCloseDisplay(m_display);
}

void XEvents::press(std::initializer_list<unsigned long> keySymbols) {
    // Key symbols become keycodes through the current keyboard map.
    for (unsigned long k : keySymbols)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, CurrentTime);
    for (auto it = std::rbegin(keySymbols); it != std::rend(keySymbols); ++it)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, CurrentTime);
    XFlush(m_display);
}

void XEvents::drain() {
    // XSync waits until the server has handled every request, so all events up to now are queued
    // before they are thrown away.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

bool XEvents::waitFor(const std::function<bool(const XEvent&)>& match, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Events that `match` rejects are consumed and not seen again.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (match(event))
                return true;
        }
        // Short enough to leave the figures alone, long enough not to take a core from the program measured.
        QThread::usleep(200);
    }
    return false;
}

bool XEvents::popupMapped(const XEvent& event) {
    return event.type == MapNotify && event.xmap.override_redirect;
}

bool XEvents::managedWindowMapped(const XEvent& event) {
    return event.type == MapNotify && !event.xmap.override_redirect;
}

bool XEvents::windowUnmapped(const XEvent& event) {
    return event.type == UnmapNotify;
}

} // namespace mivora::bench
