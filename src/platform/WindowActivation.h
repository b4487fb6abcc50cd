#pragma once

#include <QString>
#include <QtGlobal>

namespace mivora::platform {

/// Which window is in front, and bringing one to the front: what the program needs to give the focus back to
/// the window the user was working in after a menu or a notice.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    /// The window that has the focus now; 0 when none is known.
    virtual quint64 foregroundWindow() const = 0;
    /// Brings a window to the front and gives it the focus; false when it cannot.
    virtual bool activate(quint64 window) = 0;
};

/// Keeping a window above all others or letting it go back among them, without moving or resizing it.
class WindowStacking {
public:
    virtual ~WindowStacking() = default;
    /// False, with the reason in `error`, when the window cannot be reached.
    virtual bool setTopMost(quint64 window, bool topMost, QString* error = nullptr) = 0;
};

} // namespace mivora::platform
