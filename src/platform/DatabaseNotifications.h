#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace mivora::platform {

class Connection;

/// Listens on a PostgreSQL notification channel over a long-lived connection of its own, and reports each
/// notification in the thread that owns it.
///
/// The connection lives on a thread of its own: opening it (a server that does not answer takes the
/// connect timeout) and checking it must never hold up the thread that owns this object. A lost connection
/// is reported once and opened again from a timer, waiting longer after each failed attempt up to a bound,
/// so a server that is down for hours costs one attempt a minute.
///
/// The connection also does the owner's reads that may wait on the server (`post`), so a program holds one
/// connection to the server, and a server that stops answering holds up this thread, never the owner's.
class DatabaseNotifications : public QObject {
    Q_OBJECT
public:
    struct Timing {
        /// Wait before the first attempt after a loss or a failed attempt; it doubles with each failure.
        int firstRetryMs = 500;
        int longestRetryMs = 60000;
        /// How often the connection's own state is looked at (no traffic): a server that ends the session
        /// shows here.
        int checkMs = 500;
        /// How often a statement goes to the server to find a connection that went quiet without ending.
        int probeMs = 15000;
    };

    /// True when the connection string names a PostgreSQL server; SQLite files have no notifications.
    static bool canListen(const QString& connectionString);

    DatabaseNotifications(const QString& connectionString, const QString& channel, QObject* parent = nullptr);
    DatabaseNotifications(const QString& connectionString, const QString& channel, Timing timing,
                          QObject* parent = nullptr);
    /// Stops listening; waits a few seconds at most for an attempt under way.
    ~DatabaseNotifications() override;

    /// Starts the first attempt. Call once.
    void start();
    /// As of the last `listening` or `lost` delivered to this object's thread.
    bool isListening() const { return m_listening; }

    /// Work for the listening thread: it runs there with the listening connection (null while there is
    /// none) and returns what is to follow on this object's thread. It must not touch anything the owner's
    /// thread uses; what it found travels in the function it returns.
    using Work = std::function<std::function<void()>(Connection*)>;
    /// Queues `work` behind whatever the listening thread is doing; what it returns runs on this object's
    /// thread, unless this object is gone by then.
    void post(Work work);

signals:
    /// A notification arrived on the channel. Several may arrive together; receivers fold them.
    void notified();
    /// Listening began, at the start or again after a loss: what was written while nobody listened was
    /// not announced.
    void listening();
    /// The listening connection broke.
    void lost(const QString& description, int number);
    /// An attempt to listen failed; the next one follows after `nextAttemptMs`.
    void attemptFailed(const QString& description, int number, int nextAttemptMs);

private:
    class Worker;
    struct Link;
    std::shared_ptr<Link> m_link;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    bool m_listening = false;
};

} // namespace mivora::platform
