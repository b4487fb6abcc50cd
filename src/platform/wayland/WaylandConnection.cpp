/*
 * Opens a Wayland connection of its own, apart from Qt's, and binds the first seat, data-control
 * manager and virtual-keyboard manager that the registry announces. open() makes two round trips
 * before returning, so the bound objects are known to callers from the start. When a Qt
 * application exists, a socket notifier makes the Qt event loop read and dispatch incoming events.
 * Without one, events are handled only inside roundTrip.
 */
#include "platform/wayland/WaylandConnection.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <virtual-keyboard-unstable-v1-client.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client.h>

namespace mivora::platform {

std::shared_ptr<WaylandConnection> WaylandConnection::open() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    // The constructor is private, so make_shared cannot reach it; from here on the shared_ptr owns
    // the object, and each early null return destroys it, which disconnects the display.
    std::shared_ptr<WaylandConnection> connection(new WaylandConnection);
    connection->m_display = display;
    connection->m_registry = wl_display_get_registry(display);
    // Static because the registry keeps a pointer to this listener for as long as it lives.
    static const wl_registry_listener listener{&WaylandConnection::announce, &WaylandConnection::withdraw};
    wl_registry_add_listener(connection->m_registry, &listener, connection.get());
    // The first round trip brings the globals, the second the seat's first events.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
        return nullptr;
    // Without an application there is no event loop to watch the socket, so events are dispatched
    // only by round trips.
    if (QCoreApplication::instance()) {
        connection->m_incoming =
            std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
        QObject::connect(connection->m_incoming.get(), &QSocketNotifier::activated,
                         [raw = connection.get()] { raw->dispatchIncoming(); });
    }
    return connection;
}

WaylandConnection::~WaylandConnection() {
    // Dropped before anything else, so no activation can reach dispatchIncoming while the protocol
    // objects below are destroyed.
    m_incoming.reset();
    // Protocol objects go before the registry and display they came from; disconnecting the
    // display last closes the socket.
    if (m_virtualKeyboards)
        zwp_virtual_keyboard_manager_v1_destroy(m_virtualKeyboards);
    if (m_dataControl)
        zwlr_data_control_manager_v1_destroy(m_dataControl);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                 uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const auto is = [interface](const wl_interface& known) {
        return std::strcmp(interface, known.name) == 0;
    };
    // The first seat is the user's; a desktop with several seats is not one this program serves.
    if (is(wl_seat_interface) && !self->m_seat)
        self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (is(zwlr_data_control_manager_v1_interface) && !self->m_dataControl)
        self->m_dataControl = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    else if (is(zwp_virtual_keyboard_manager_v1_interface) && !self->m_virtualKeyboards)
        self->m_virtualKeyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    (void)version;
}

// The socket said there is something to read; a round trip in between may have read it already, so the
// read must not wait.
void WaylandConnection::dispatchIncoming() {
    // A display with an error fails every later read, so the notifier is switched off instead of
    // firing again.
    if (!alive()) {
        m_incoming->setEnabled(false);
        return;
    }
    // prepare_read fails while events are already queued, and those are then only dispatched
    // below. On success, read_events or cancel_read must follow, so the display's read lock is
    // given back.
    if (wl_display_prepare_read(m_display) == 0) {
        pollfd socket{wl_display_get_fd(m_display), POLLIN, 0};
        if (poll(&socket, 1, 0) > 0)
            wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
    }
    // Dispatches both the events just read and any queued earlier; the flush then sends whatever
    // requests their handlers queued.
    wl_display_dispatch_pending(m_display);
    wl_display_flush(m_display);
}

bool WaylandConnection::roundTrip() {
    // A failing round trip leaves an error set on the display, so later alive() calls return
    // false.
    return alive() && wl_display_roundtrip(m_display) >= 0;
}

bool WaylandConnection::flush() {
    if (!alive())
        return false;
    // A full socket buffer is no failure: the rest goes with the next flush.
    return wl_display_flush(m_display) >= 0 || errno == EAGAIN;
}

bool WaylandConnection::alive() const {
    return m_display && wl_display_get_error(m_display) == 0;
}

QString WaylandConnection::brokenReason() const {
    // wl_display_get_error gives an errno value, which strerror turns into readable text.
    const int error = m_display ? wl_display_get_error(m_display) : 0;
    return QStringLiteral("the connection to the compositor broke (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace mivora::platform
