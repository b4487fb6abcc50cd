#pragma once

#include "platform/WindowActivation.h"

namespace mivora::platform {

/// Window activation on the X display Qt uses: through the window manager's EWMH protocol
/// (`_NET_ACTIVE_WINDOW`) when one runs, else with plain input focus.
class X11WindowActivation : public WindowActivation {
public:
    X11WindowActivation();
    quint64 foregroundWindow() const override;
    bool activate(quint64 window) override;

private:
    bool windowManagerRuns() const;
    void* m_display = nullptr;
    unsigned long m_root = 0;
};

} // namespace mivora::platform
