#pragma once

#include "platform/DatabaseNotifications.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace mivora {

/// Runs the Shared refresh as soon as a teammate's change is announced, instead of waiting for the refresh
/// timer, which stays as the fallback for the time the listening connection is down. Only a PostgreSQL
/// Shared database announces changes; an SQLite one keeps the timer alone.
///
/// Announcements that arrive together (a teammate's import, many teammates at once) are folded into one
/// refresh per turn of the event loop: one refresh reads every change up to its own moment. Listening that
/// starts, or starts again after a loss, refreshes at once too, so what was written meanwhile is caught up.
///
/// Under a steady stream of writes every program would read after every write, and the server would do the
/// reads of all programs for each one; so a refresh starts at the earliest `kMinimumIntervalMs` after the
/// previous one, and whatever was announced meanwhile is read by that one refresh. The same holds whoever
/// announces: any role that may connect can notify the channel, so an announcement is only ever a reason
/// to look, its payload is never read, and a flood of them costs one refresh per interval.
///
/// The refresh's read runs on the listening connection, on its thread: the program keeps one connection to
/// the server, and a server that stops answering holds up that thread only. One read at a time: a request
/// that arrives while one is under way is served by one more read after it.
class SharedChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumIntervalMs = 500;

    /// `refresh` gives the work of one refresh as it stands when asked (empty: nothing to do).
    SharedChangeListener(const QString& sharedConnectionString,
                         std::function<platform::DatabaseNotifications::Work()> refresh,
                         platform::DatabaseNotifications::Timing timing = {}, QObject* parent = nullptr);
    ~SharedChangeListener() override;

    /// Starts listening; false (and nothing started) when the Shared database cannot announce changes.
    bool start();
    bool isListening() const { return m_notifications && m_notifications->isListening(); }
    /// Whether `start` started it: refreshes then go through its connection.
    bool isStarted() const { return m_notifications != nullptr; }

    /// Asks for a refresh: at once, or as soon as the interval since the last one allows and the read under
    /// way has ended. Requests meanwhile fold into that one.
    void refreshSoon();

signals:
    /// After each refresh this listener ran.
    void refreshed();

private:
    void runRefresh();
    void refreshEnded();

    QString m_connectionString;
    std::function<platform::DatabaseNotifications::Work()> m_refresh;
    platform::DatabaseNotifications::Timing m_timing;
    std::unique_ptr<platform::DatabaseNotifications> m_notifications;
    QElapsedTimer m_lastRefresh;
    bool m_pending = false;
    bool m_running = false;
    bool m_again = false;
    bool m_failing = false;
};

} // namespace mivora
