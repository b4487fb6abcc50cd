#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <initializer_list>

// Xlib's names (Window, Status, KeyPress, ...) would clash with Qt's; only its handles leak into this header.
using Display = struct _XDisplay;
using XEvent = union _XEvent;

namespace mivora::bench {

/// A second X connection that presses keys through XTest and sees windows come and go on the root window, so
/// that a benchmark times the program as a person's desktop would see it, without polling.
class XEvents {
public:
    XEvents();
    ~XEvents();
    XEvents(const XEvents&) = delete;
    XEvents& operator=(const XEvents&) = delete;

    bool ok() const { return m_display != nullptr; }
    /// Presses the keys (key symbols) in order and lets them go in reverse.
    void press(std::initializer_list<unsigned long> keySymbols);
    /// Forgets every event seen so far.
    void drain();
    /// Waits for an event that `match` accepts; false after the timeout.
    bool waitFor(const std::function<bool(const XEvent&)>& match, std::chrono::milliseconds timeout);
    /// A popup (a window that bypasses the window manager) was mapped; a managed window was mapped; a window
    /// was unmapped.
    static bool popupMapped(const XEvent& event);
    static bool managedWindowMapped(const XEvent& event);
    static bool windowUnmapped(const XEvent& event);

private:
    Display* m_display;
};

} // namespace mivora::bench
