#pragma once

#include <QPointer>
#include <QWidget>
#include <utility>

namespace mivora::platform {

/// Shows a window and brings it in front of the others with the keyboard focus.
inline void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

/// A window the program keeps at most one of: the one in `slot` while it is open, else a new one from
/// `make`, which the window system deletes when it closes. Whether and how it is shown is the caller's
/// decision, as some windows start their work before they appear.
template <typename Window, typename Make> Window& openOnce(QPointer<Window>& slot, Make&& make) {
    if (!slot) {
        slot = std::forward<Make>(make)();
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    return *slot;
}

} // namespace mivora::platform
