/*
 * Starts a database notification object on the Shared connection string and turns its
 * announcements and each (re)start of listening into refresh requests, logging only the first
 * failed attempt of each run of failures. `refreshSoon` folds requests with three flags:
 * `m_running` marks a read under way, `m_again` asks for one more read after it, and `m_pending`
 * marks a timer already set. `runRefresh` takes the work from the refresh callback and posts it to
 * the notification connection. The continuation it gets back runs the work's follow-up and then
 * `refreshEnded`, which clears `m_running` and asks again if a request came meanwhile.
 */
#include "sharing/SharedChangeListener.h"

#include "common/ErrorLog.h"
#include "sharing/ChangeAnnouncement.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

namespace mivora {

namespace {

constexpr qint16 kStepListen = 1;
constexpr qint16 kStepLost = 2;

const LogSite kSite{QStringLiteral("DBTeam."), QStringLiteral("ListenForChanges")};

} // namespace

SharedChangeListener::SharedChangeListener(const QString& sharedConnectionString,
                                           std::function<platform::DatabaseNotifications::Work()> refresh,
                                           platform::DatabaseNotifications::Timing timing, QObject* parent)
    : QObject(parent), m_connectionString(sharedConnectionString), m_refresh(std::move(refresh)),
      m_timing(timing) {
}

SharedChangeListener::~SharedChangeListener() = default;

bool SharedChangeListener::start() {
    // Starting is one-shot: once `m_notifications` exists, a second call returns false.
    if (m_notifications || !platform::DatabaseNotifications::canListen(m_connectionString))
        return false;
    m_notifications =
        std::make_unique<platform::DatabaseNotifications>(m_connectionString, kItemChangeChannel, m_timing);
    connect(m_notifications.get(), &platform::DatabaseNotifications::notified, this,
            &SharedChangeListener::refreshSoon);
    // Clearing `m_failing` here means that failures after a reconnection are logged again.
    connect(m_notifications.get(), &platform::DatabaseNotifications::listening, this, [this] {
        m_failing = false;
        refreshSoon();
    });
    connect(
        m_notifications.get(), &platform::DatabaseNotifications::lost, this,
        [](const QString& description, int number) { logFailure(kSite, description, number, kStepLost); });
    // A server that stays down fails every attempt; the first failure of a run tells all there is to tell.
    connect(m_notifications.get(), &platform::DatabaseNotifications::attemptFailed, this,
            [this](const QString& description, int number) {
                if (!m_failing)
                    logFailure(kSite, description, number, kStepListen);
                m_failing = true;
            });
    m_notifications->start();
    return true;
}

void SharedChangeListener::refreshSoon() {
    if (m_running) {
        m_again = true;
        return;
    }
    if (m_pending)
        return;
    m_pending = true;
    // Worked example: a refresh that started 200 ms ago gives a wait of 500 - 200 = 300 ms, one
    // that started 700 ms ago gives max(0, -200) = 0, and no refresh yet gives 0.
    const qint64 wait =
        m_lastRefresh.isValid() ? std::max<qint64>(0, kMinimumIntervalMs - m_lastRefresh.elapsed()) : 0;
    QTimer::singleShot(std::chrono::milliseconds(wait), this, [this] {
        m_pending = false;
        runRefresh();
    });
}

void SharedChangeListener::runRefresh() {
    // The timer restarts before the work, so the interval counts from the start of the previous
    // refresh.
    m_lastRefresh.start();
    platform::DatabaseNotifications::Work work = m_refresh();
    // With no work, or with `start` never called, `refreshed` is emitted at once and `m_running`
    // stays false, so later requests are not held back.
    if (!work || !m_notifications) {
        emit refreshed();
        return;
    }
    m_running = true;
    m_notifications->post([this, work = std::move(work)](platform::Connection* connection) {
        std::function<void()> then = work(connection);
        // Runs on this object's thread: the notifications object that delivers it is this object's own.
        return std::function<void()>([this, then = std::move(then)] {
            if (then)
                then();
            refreshEnded();
        });
    });
}

void SharedChangeListener::refreshEnded() {
    m_running = false;
    emit refreshed();
    // A request that came during the read is served here, and it still waits out the interval in
    // `refreshSoon`.
    if (m_again) {
        m_again = false;
        refreshSoon();
    }
}

} // namespace mivora
