/*
 * Builds the services of a Wayland session and hands them to ComposedDesktop. Hot keys go through
 * the desktop portal when it opens, and are refused otherwise. Clipboard and typing use the
 * compositor's own protocols when a seat and the matching manager exist; otherwise Qt's clipboard
 * serves, and typing only puts the text there. Window activation and stacking work on the
 * program's own windows only.
 */
#include "platform/wayland/WaylandDesktop.h"

#include "platform/TextEditor.h"
#include "platform/gui/QtClipboard.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/wayland/DataControlClipboard.h"
#include "platform/wayland/VirtualKeyboardTyping.h"
#include "platform/wayland/WaylandConnection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace mivora::platform {

// Every id and combination is refused alike; the explanation for the user comes from bindingNote,
// so the error for each key stays short.
bool WaylandHotKeys::registerHotKey(int, quint32, quint32, QString* error) {
    if (error)
        *error = QStringLiteral("not taken");
    return false;
}

bool WaylandHotKeys::unregisterHotKey(int) {
    return false;
}

QString WaylandHotKeys::bindingNote() const {
    return QStringLiteral(
        "This desktop lets no program take a key for itself. To use a hot key, add a shortcut in the "
        "desktop's "
        "own keyboard settings that runs \"mivora menu <menu name>\" or \"mivora run <function>\", or let "
        "\"mivora-admin shortcuts install\" add them all.");
}

bool ClipboardInsteadOfTyping::type(const QString& text, QString* error) {
    // The text is put on the clipboard either way, and false is returned even when that works, so
    // the caller shows the message instead of taking the text as typed.
    const bool onClipboard = m_clipboard.setText(text);
    if (error)
        *error = onClipboard ? QStringLiteral("This desktop lets no program type into another one. The text "
                                              "is on the clipboard: paste it with Ctrl+V.")
                             : QStringLiteral("This desktop lets no program type into another one, and the "
                                              "text could not be put on the clipboard either.");
    return false;
}

quint64 OwnWindowActivation::foregroundWindow() const {
    const QWindow* focused = QGuiApplication::focusWindow();
    // Only a focused window of this program gives an id; when another application has the focus,
    // the result is 0.
    return focused ? static_cast<quint64>(focused->winId()) : 0;
}

bool OwnWindowActivation::activate(quint64 window) {
    // 0 stands for an unknown window, which nothing can activate; without an application there are
    // no windows to search.
    if (window == 0 || !QGuiApplication::instance())
        return false;
    for (QWindow* candidate : QGuiApplication::allWindows()) {
        // winId() would create a native window for one that has none yet; only a created one can be ours.
        if (candidate->handle() && static_cast<quint64>(candidate->winId()) == window &&
            candidate->isVisible()) {
            // requestActivate only asks the compositor, which may refuse; true means just that a
            // visible window of ours matched.
            candidate->requestActivate();
            return true;
        }
    }
    return false;
}

bool CompositorStacking::setTopMost(quint64, bool topMost, QString* error) {
    // Releasing top-most needs no request, since stacking stays with the compositor anyway.
    if (!topMost)
        return true;
    if (error)
        *error = QStringLiteral("This desktop decides alone which window stays on top; the window is kept "
                                "among the others.");
    return false;
}

namespace {

// The desktop portal binds keys where the desktop offers it; elsewhere every key is refused with the
// explanation.
std::unique_ptr<HotKeyService> waylandHotKeys() {
    // When open returns no portal, the service that refuses every key is used instead.
    if (std::unique_ptr<PortalHotKeys> portal = PortalHotKeys::open(QDBusConnection::sessionBus(), nullptr))
        return portal;
    return std::make_unique<WaylandHotKeys>();
}

// The compositor's clipboard and keyboard protocols where it offers them, on a connection of our own;
// elsewhere what a plain client may do: Qt's clipboard, which serves while our window has the focus, and the
// text left on it in place of typing.
ComposedDesktop::Services waylandServices() {
    // Without a QGuiApplication no connection is opened, so clipboard and typing both take the
    // fallbacks below.
    const std::shared_ptr<WaylandConnection> connection =
        QGuiApplication::instance() ? WaylandConnection::open() : nullptr;
    // Both protocol services need the seat; without one, neither protocol path is chosen, even
    // when the managers exist.
    const bool withSeat = connection && connection->seat();
    std::unique_ptr<Clipboard> clipboard;
    if (withSeat && connection->dataControl())
        clipboard = std::make_unique<DataControlClipboard>(connection);
    else
        clipboard = std::make_unique<QtClipboard>();
    std::unique_ptr<TextTyping> typing;
    // The fallback typing keeps a reference to the clipboard object itself, not to the unique_ptr,
    // so moving the pointer into Services below leaves that reference valid.
    if (withSeat && connection->virtualKeyboards())
        typing = std::make_unique<VirtualKeyboardTyping>(connection);
    else
        typing = std::make_unique<ClipboardInsteadOfTyping>(*clipboard);
    // The protocol services share the connection; when neither takes it, it closes as this
    // function returns.
    return {waylandHotKeys(),
            std::move(clipboard),
            std::move(typing),
            std::make_unique<OwnWindowActivation>(),
            std::make_unique<CompositorStacking>(),
            std::make_unique<DesktopTextEditor>()};
}

} // namespace

WaylandDesktop::WaylandDesktop() : ComposedDesktop(waylandServices()) {
}

WaylandDesktop::~WaylandDesktop() = default;

QString WaylandDesktop::name() const {
    return QStringLiteral("wayland");
}

QPoint WaylandDesktop::popupPosition() const {
    if (!QGuiApplication::instance())
        return {};
    const QWindow* focused = QGuiApplication::focusWindow();
    // A focused window without a screen falls back to the primary screen; with no screen at all
    // the result is a default point.
    const QScreen* screen =
        focused && focused->screen() ? focused->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().center() : QPoint();
}

} // namespace mivora::platform
