#pragma once

#include <QtGlobal>

namespace mivora {
namespace platform {
class WaitEvent;
class WindowActivation;
class WindowStacking;
} // namespace platform

/// Bringing windows, the program's own or another program's, to the front and keeping them above the others,
/// and waiting for a window of the program while everything else keeps running. Failures go to the error log
/// under module "Library." and the operation's name.
class WindowFront {
public:
    WindowFront(platform::WindowActivation& windows, platform::WindowStacking& stacking);

    /// Brings the window to the front with the focus unless it is there already; true when it is in front or
    /// the system took the request.
    bool ForceForeGroundWindow(quint64 window);
    /// Brings the window to the front unless it is there already. Always true.
    bool EnsureTop(quint64 window);
    /// Lets the window go back among the others, then brings it to the front: a dialog shown next then opens
    /// above it.
    void PrepWindow(quint64 window);
    /// Keeps the window above all others, or lets it go back among them, without moving or resizing it.
    void SetTopMostWindow(quint64 window, bool topMost);
    /// Resets the event and runs a nested event loop until it is set: timers, hot keys and menus go on
    /// meanwhile. The window is kept above the others afterwards.
    void FormWait(platform::WaitEvent& event, quint64 window);

private:
    platform::WindowActivation& m_windows;
    platform::WindowStacking& m_stacking;
};

} // namespace mivora
