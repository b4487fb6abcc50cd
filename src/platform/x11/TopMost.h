#pragma once

#include "platform/WindowActivation.h"

#include <QString>
#include <QtGlobal>

namespace mivora::platform {

/// Keeps a window, ours or another program's, above the others or lets it go back among them, without moving
/// or resizing it: the window manager's `_NET_WM_STATE_ABOVE` (EWMH). A window not yet on the screen gets the
/// state as a property, which the window manager reads when the window appears.
class TopMost : public WindowStacking {
public:
    TopMost();
    bool setTopMost(quint64 window, bool topMost, QString* error = nullptr) override {
        return set(window, topMost, error);
    }
    /// False, with the reason in `error`, when there is no X display or no such window.
    bool set(quint64 window, bool topMost, QString* error = nullptr);
    /// Whether the window's state says top-most now. The window manager changes the state after a request to
    /// it has arrived, so right after `set` it may not say so yet.
    bool isTopMost(quint64 window) const;

private:
    void* m_display = nullptr;
    unsigned long m_root = 0;
};

} // namespace mivora::platform
