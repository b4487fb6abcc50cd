#include "platform/DatabaseNotifications.h"

#include "platform/Database.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mivora::platform {

namespace {

// How long the owner's end waits for an attempt under way (the connect timeout is 5 s) before it leaves the
// thread to end with the process.
constexpr unsigned long kEndWaitMs = 6000;

int numberOf(const QSqlError& error, int fallback) {
    bool numeric = false;
    const int number = error.nativeErrorCode().toInt(&numeric);
    return numeric ? number : fallback;
}

QString textOf(const QSqlError& error, const char* fallback) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

} // namespace

/// The owner while it exists: the end of a left-behind thread must not reach an owner that is gone.
struct DatabaseNotifications::Link {
    QMutex mutex;
    DatabaseNotifications* owner = nullptr;
};

/// Lives on the listening thread and owns the connection there; tells the owner through queued calls, which
/// Qt drops when the owner is gone.
class DatabaseNotifications::Worker : public QObject {
public:
    Worker(std::shared_ptr<Link> link, QString connectionString, QString channel, Timing timing)
        : m_link(std::move(link)), m_connectionString(std::move(connectionString)),
          m_channel(std::move(channel)), m_timing(timing), m_delayMs(timing.firstRetryMs) {
        m_retry.setSingleShot(true);
        m_retry.setTimerType(Qt::CoarseTimer);
        connect(&m_retry, &QTimer::timeout, this, &Worker::attempt);
        connect(&m_check, &QTimer::timeout, this, &Worker::check);
    }

    /// Runs on the listening thread.
    void begin() { attempt(); }

    /// Runs on the listening thread as it ends.
    void end() {
        m_retry.stop();
        m_check.stop();
        drop();
    }

private:
    void attempt() {
        try {
            // The same bounds as every connection: keepalives and the user timeout turn even a silent loss
            // (a cut network) into an error rather than a hang.
            m_connection = std::make_unique<Connection>(m_connectionString);
        } catch (const DbError& error) {
            failedAttempt(error.description().isEmpty() ? QStringLiteral("The server could not be reached.")
                                                        : error.description(),
                          kGeneralFailure);
            return;
        }
        QSqlDriver* driver = m_connection->handle().driver();
        connect(driver, &QSqlDriver::notification, this, [this](const QString& name) {
            if (name != m_channel)
                return;
            tell([](DatabaseNotifications* owner) { emit owner->notified(); });
        });
        if (!driver->subscribeToNotification(m_channel)) {
            const QSqlError error = driver->lastError();
            drop();
            failedAttempt(textOf(error, "The server refused to listen."), numberOf(error, kGeneralFailure));
            return;
        }
        m_delayMs = m_timing.firstRetryMs;
        m_sinceProbe.start();
        m_check.start(m_timing.checkMs);
        tell([](DatabaseNotifications* owner) {
            owner->m_listening = true;
            emit owner->listening();
        });
    }

public:
    /// Runs on the listening thread.
    void run(const Work& work) {
        std::function<void()> then = work(m_connection ? m_connection.get() : nullptr);
        if (m_connection) {
            // Announcements that arrived while the work's statements ran were read off the connection with
            // their results, where nothing looks for them; without this they would wait for the next one.
            QMetaObject::invokeMethod(m_connection->handle().driver(), "_q_handleNotification",
                                      Qt::QueuedConnection);
            // A statement that failed may have been the first sign of a lost connection.
            m_sinceProbe.invalidate();
        }
        if (then)
            tell([then = std::move(then)](DatabaseNotifications*) { then(); });
    }

private:
    void check() {
        if (!m_connection)
            return;
        // The driver reads the server's goodbye as soon as it arrives, and the connection then reports that
        // it is no longer open: the loss shows without a word to the server.
        if (!m_connection->handle().isOpen()) {
            lose(QStringLiteral("The server closed the connection."), kGeneralFailure);
            return;
        }
        // A connection that went quiet without a goodbye (a cut network) shows only when a statement fails.
        if (m_sinceProbe.isValid() && !m_sinceProbe.hasExpired(m_timing.probeMs))
            return;
        m_sinceProbe.start();
        QSqlQuery probe(m_connection->handle());
        if (!probe.exec(QStringLiteral("select 1")))
            lose(textOf(probe.lastError(), "The server closed the connection."),
                 numberOf(probe.lastError(), kGeneralFailure));
    }

    void lose(const QString& description, int number) {
        drop();
        tell([description, number](DatabaseNotifications* owner) {
            owner->m_listening = false;
            emit owner->lost(description, number);
        });
        m_retry.start(m_delayMs);
    }

    void failedAttempt(const QString& description, int number) {
        const int wait = m_delayMs;
        m_delayMs = std::min(m_delayMs * 2, m_timing.longestRetryMs);
        tell([description, number, wait](DatabaseNotifications* owner) {
            emit owner->attemptFailed(description, number, wait);
        });
        m_retry.start(wait);
    }

    /// Runs `what` on the owner's thread, unless the owner is gone by then.
    template <typename F> void tell(F what) {
        QMutexLocker lock(&m_link->mutex);
        if (DatabaseNotifications* owner = m_link->owner)
            QMetaObject::invokeMethod(
                owner, [owner, what] { what(owner); }, Qt::QueuedConnection);
    }

    void drop() {
        m_check.stop();
        m_connection.reset();
    }

    std::shared_ptr<Link> m_link;
    const QString m_connectionString;
    const QString m_channel;
    const Timing m_timing;
    int m_delayMs;
    // Children, so that they move to the listening thread with the worker.
    QTimer m_retry{this};
    QTimer m_check{this};
    std::unique_ptr<Connection> m_connection;
    QElapsedTimer m_sinceProbe;
};

bool DatabaseNotifications::canListen(const QString& connectionString) {
    try {
        return parseConnectionString(connectionString).engine == Engine::Postgres;
    } catch (const DbError&) {
        return false;
    }
}

DatabaseNotifications::DatabaseNotifications(const QString& connectionString, const QString& channel,
                                             QObject* parent)
    : DatabaseNotifications(connectionString, channel, Timing{}, parent) {
}

DatabaseNotifications::DatabaseNotifications(const QString& connectionString, const QString& channel,
                                             Timing timing, QObject* parent)
    : QObject(parent), m_link(std::make_shared<Link>()), m_thread(new QThread),
      m_worker(new Worker(m_link, connectionString, channel, timing)) {
    m_link->owner = this;
    m_thread->setObjectName(QStringLiteral("database notifications"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, [worker = m_worker] { worker->begin(); });
    // Emitted on the listening thread as it ends: the connection is closed on the thread that opened it.
    connect(
        m_thread, &QThread::finished, m_worker,
        [worker = m_worker] {
            worker->end();
            delete worker;
        },
        Qt::DirectConnection);
}

DatabaseNotifications::~DatabaseNotifications() {
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->owner = nullptr;
    }
    if (!m_thread->isRunning()) {
        if (!m_thread->isFinished())
            delete m_worker; // never started
        delete m_thread;
        return;
    }
    m_thread->quit();
    // An attempt that hangs past the connect timeout must not hold up the program's end; the thread then
    // goes with the process.
    if (m_thread->wait(kEndWaitMs))
        delete m_thread;
}

void DatabaseNotifications::start() {
    m_thread->start();
}

void DatabaseNotifications::post(Work work) {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, work = std::move(work)] { worker->run(work); }, Qt::QueuedConnection);
}

} // namespace mivora::platform
