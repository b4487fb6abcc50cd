#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace mivora::platform {

/// The running program's end of its command socket: a local (Unix domain) socket that only its user can
/// reach, through which a command started by the desktop talks to the copy that runs.
///
/// One request per connection: a JSON object on one line, answered by one JSON object on one line, after
/// which the program closes the connection. Whatever arrives that is not such a request is answered with an
/// error reply, never with a crash or silence.
class LocalCommandServer : public QObject {
    Q_OBJECT
public:
    /// Turns a well-formed request into its reply.
    using Handler = std::function<QJsonObject(const QJsonObject& request)>;

    /// A request longer than this is refused; templates expanded over standard input are the large ones.
    static constexpr qint64 kMaxRequestBytes = 16 * 1024 * 1024;
    /// Connections read at the same time; later ones wait, unread, so that what the program holds of
    /// unfinished requests never exceeds this many times `kMaxRequestBytes`.
    static constexpr int kMaxActiveConnections = 4;
    /// Connections open at once, reading and waiting; one more is answered at once that the program is busy.
    static constexpr int kMaxConnections = 64;
    /// A connection that has not sent its whole request by then is answered with an error and closed.
    static constexpr int kRequestTimeoutMs = 10000;
    /// How long a connection may take to send its request (`kRequestTimeoutMs` unless set).
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

    explicit LocalCommandServer(Handler handler, QObject* parent = nullptr);
    ~LocalCommandServer() override;

    /// Listens at `path`, mode 0600, in a folder that only the user may enter (made, mode 0700, when
    /// missing). A socket of the user's left there is removed first, so only the holder of the instance lock
    /// may call this. False, with the reason, when the folder is someone else's, open to others or a link,
    /// when something else than the user's socket is in the way (a link is never followed), or when the
    /// socket cannot be made.
    bool listen(const QString& path, QString* error);
    /// Stops listening and removes the socket file; open connections are dropped.
    void close();
    bool isListening() const;

    /// `{"ok": false, "error": message}`.
    static QJsonObject errorReply(const QString& message);
    /// `{"ok": true, "output": output}`.
    static QJsonObject okReply(const QString& output = {});

    /// The user's own folder for the socket: `$XDG_RUNTIME_DIR` (else the temporary folder) +
    /// "/mivora-<user id>".
    static QString defaultFolder();
    /// Where the program of the current user and profile listens: `defaultFolder()` + "/profile-<digest>",
    /// a short digest of the data folder, since the instance lock lets one copy run per profile and each
    /// must be reachable.
    static QString defaultPath();

private:
    void acceptConnections();
    void activateWaiting();
    void activate(QLocalSocket* socket);
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QJsonObject& reply);
    void release(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server;
    QString m_path;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    QSet<QLocalSocket*> m_active;
    QList<QPointer<QLocalSocket>> m_waiting;
};

} // namespace mivora::platform
