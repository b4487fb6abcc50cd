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
    : m_hotKeys(std::make_unique<GlobalHotKeys>()), m_clipboard(std::make_unique<QtClipboard>()),
      m_typing(std::make_unique<KeyTyping>()), m_windows(std::make_unique<X11WindowActivation>()),
      m_stacking(std::make_unique<TopMost>()), m_editor(std::make_unique<DesktopTextEditor>()) {
}

X11Desktop::~X11Desktop() = default;

QString X11Desktop::name() const {
    return QStringLiteral("x11");
}

HotKeyService& X11Desktop::hotKeys() {
    return *m_hotKeys;
}

Clipboard& X11Desktop::clipboard() {
    return *m_clipboard;
}

TextTyping& X11Desktop::typing() {
    return *m_typing;
}

WindowActivation& X11Desktop::windows() {
    return *m_windows;
}

WindowStacking& X11Desktop::stacking() {
    return *m_stacking;
}

TextEditor& X11Desktop::editor() {
    return *m_editor;
}

QPoint X11Desktop::popupPosition() const {
    return QCursor::pos();
}

} // namespace mivora::platform
