#pragma once

#include "platform/DatabaseNotifications.h"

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
class SharedChangeListener : public QObject {
    Q_OBJECT
public:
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
    bool m_pending = false;
    bool m_failing = false;
};

} // namespace mivora
