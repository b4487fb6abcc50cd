#pragma once

#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

namespace mivora::platform {

/// A Wayland connection of the program's own, beside Qt's: Qt keeps its connection to itself, and the
/// clipboard and keyboard protocols a desktop helper needs are ones Qt does not speak. Its events are read in
/// the Qt event loop (a notifier on the connection's socket), so the sources it serves answer other clients
/// while the program waits for a hot key.
class WaylandConnection {
public:
    /// Connects to the compositor of `WAYLAND_DISPLAY` and learns its globals; null when there is none.
    static std::shared_ptr<WaylandConnection> open();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display; }
    wl_seat* seat() const { return m_seat; }
    /// Null where the compositor does not offer it.
    zwlr_data_control_manager_v1* dataControl() const { return m_dataControl; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboards() const { return m_virtualKeyboards; }

    /// Sends what is queued and waits until the compositor has handled it, its answers dispatched; false
    /// once the connection is broken.
    bool roundTrip();
    /// Sends what is queued; false once the connection is broken.
    bool flush();
    /// True while the compositor still talks to us.
    bool alive() const;
    /// Why the connection broke, for a failure the user reads.
    QString brokenReason() const;

private:
    WaylandConnection() = default;
    void dispatchIncoming();
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void withdraw(void*, wl_registry*, uint32_t) {}

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    zwlr_data_control_manager_v1* m_dataControl = nullptr;
    zwp_virtual_keyboard_manager_v1* m_virtualKeyboards = nullptr;
    std::unique_ptr<QSocketNotifier> m_incoming;
};

} // namespace mivora::platform
