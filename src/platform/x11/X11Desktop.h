#pragma once

#include "platform/Desktop.h"

namespace mivora::platform {

/// The desktop services of an X11 session, all on the X connection Qt opened. Creating them asks the server
/// for nothing: a hot key is grabbed only when it is registered, and the clipboard is read only when asked.
/// Without a QGuiApplication on the "xcb" platform each service fails softly, saying that there is no X
/// display.
class X11Desktop : public ComposedDesktop {
public:
    X11Desktop();
    /// Releases the hot keys still grabbed.
    ~X11Desktop() override;

    QString name() const override;
    QPoint popupPosition() const override;
};

} // namespace mivora::platform
