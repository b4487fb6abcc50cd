/*
 * Builds the X11 desktop by handing six services to `ComposedDesktop`: hot keys, clipboard,
 * typing, activation, stacking and text editor. It adds only the desktop's name and where popups
 * open.
 */
#include "platform/x11/X11Desktop.h"

#include "platform/TextEditor.h"
#include "platform/gui/QtClipboard.h"
#include "platform/x11/GlobalHotKeys.h"
#include "platform/x11/KeyTyping.h"
#include "platform/x11/TopMost.h"
#include "platform/x11/X11WindowActivation.h"

#include <QCursor>

namespace mivora::platform {

X11Desktop::X11Desktop()
    : ComposedDesktop({std::make_unique<GlobalHotKeys>(), std::make_unique<QtClipboard>(),
                       std::make_unique<KeyTyping>(), std::make_unique<X11WindowActivation>(),
                       std::make_unique<TopMost>(), std::make_unique<DesktopTextEditor>()}) {
}

X11Desktop::~X11Desktop() = default;

QString X11Desktop::name() const {
    return QStringLiteral("x11");
}

// Popups open at the mouse pointer, in the global coordinates `QCursor` reports.
QPoint X11Desktop::popupPosition() const {
    return QCursor::pos();
}

} // namespace mivora::platform
