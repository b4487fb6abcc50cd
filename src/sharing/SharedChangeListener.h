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
/// previous one, and whatever was announced meanwhile is read by that one refresh.
class SharedChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumIntervalMs = 500;

    SharedChangeListener(const QString& sharedConnectionString, std::function<void()> refresh,
                         platform::DatabaseNotifications::Timing timing = {}, QObject* parent = nullptr);
    ~SharedChangeListener() override;

    /// Starts listening; false (and nothing started) when the Shared database cannot announce changes.
    bool start();
    bool isListening() const { return m_notifications && m_notifications->isListening(); }

signals:
    /// After each refresh this listener ran.
    void refreshed();

private:
    void refreshSoon();

    QString m_connectionString;
    std::function<void()> m_refresh;
    platform::DatabaseNotifications::Timing m_timing;
    std::unique_ptr<platform::DatabaseNotifications> m_notifications;
    QElapsedTimer m_lastRefresh;
    bool m_pending = false;
    bool m_failing = false;
};

} // namespace mivora
