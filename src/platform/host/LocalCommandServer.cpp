#include "platform/host/LocalCommandServer.h"

#include "platform/Paths.h"
#include "platform/host/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

namespace mivora::platform {
namespace {

const char* const kAnswered = "mivoraAnswered";

} // namespace

LocalCommandServer::LocalCommandServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &LocalCommandServer::acceptConnections);
}

LocalCommandServer::~LocalCommandServer() {
    close();
}

QString LocalCommandServer::defaultFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG says a relative path there is to be ignored.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::tempPath();
    // A folder of the user's own even inside the runtime folder: its check is the same wherever it lies,
    // and in a shared temporary folder it is what keeps others from putting anything at the socket's path.
    return folder + QStringLiteral("/mivora-") + QString::number(::getuid());
}

QString LocalCommandServer::defaultPath() {
    const QString profile = QDir::cleanPath(QFileInfo(Paths::dataFolder()).absoluteFilePath());
    const QByteArray digest =
        QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return defaultFolder() + QStringLiteral("/profile-") + QString::fromLatin1(digest);
}

bool LocalCommandServer::listen(const QString& path, QString* error) {
    close();
    const QString folder = QFileInfo(path).absolutePath();
    const QString unusable = QStringLiteral(" Commands from the desktop cannot reach this copy.");
    if (const QString problem = makePrivateFolder(folder, ::getuid()); !problem.isEmpty()) {
        *error = problem + unusable;
        return false;
    }
    bool exists = false;
    if (const QString problem = socketFileProblem(path, ::getuid(), &exists); !problem.isEmpty()) {
        *error = problem + unusable;
        return false;
    }
    // The caller holds the instance lock, so a socket of the user's there is one a dead copy left behind.
    if (exists)
        QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = path + QStringLiteral(": ") + m_server->errorString() + unusable;
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    m_path = path;
    return true;
}

void LocalCommandServer::close() {
    if (!m_server->isListening())
        return;
    m_server->close();
    QLocalServer::removeServer(m_path);
    for (QLocalSocket* socket : findChildren<QLocalSocket*>())
        socket->abort();
    m_active.clear();
    m_waiting.clear();
}

bool LocalCommandServer::isListening() const {
    return m_server->isListening();
}

QJsonObject LocalCommandServer::errorReply(const QString& message) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

QJsonObject LocalCommandServer::okReply(const QString& output) {
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("output"), output}};
}

void LocalCommandServer::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The connections live with this object, so closing it drops them all.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { release(socket); });
        if (m_active.size() + m_waiting.size() >= kMaxConnections) {
            answer(socket, errorReply(QStringLiteral("Busy: %1 commands are waiting already; try again.")
                                          .arg(kMaxConnections)));
            continue;
        }
        // Nothing of a waiting request is read: the sender waits on the full socket, not the program's
        // memory.
        socket->setReadBufferSize(1);
        m_waiting.append(socket);
    }
    activateWaiting();
}

void LocalCommandServer::activateWaiting() {
    while (m_active.size() < kMaxActiveConnections && !m_waiting.isEmpty()) {
        const QPointer<QLocalSocket> next = m_waiting.takeFirst();
        if (next)
            activate(next);
    }
}

void LocalCommandServer::activate(QLocalSocket* socket) {
    m_active.insert(socket);
    // One byte more than a request may have shows one that is too long without reading any further.
    socket->setReadBufferSize(kMaxRequestBytes + 2);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    QTimer::singleShot(m_requestTimeoutMs, socket, [this, socket] {
        if (!socket->property(kAnswered).toBool())
            answer(socket, errorReply(QStringLiteral("Malformed request: it did not end within %1 ms.")
                                          .arg(m_requestTimeoutMs)));
    });
    // Data may have come with the connection, before readyRead was connected.
    if (socket->bytesAvailable() > 0)
        readRequest(socket);
}

void LocalCommandServer::release(QLocalSocket* socket) {
    if (m_active.remove(socket))
        QTimer::singleShot(0, this, [this] { activateWaiting(); });
}

void LocalCommandServer::readRequest(QLocalSocket* socket) {
    if (socket->property(kAnswered).toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            answer(
                socket,
                errorReply(QStringLiteral("Malformed request: longer than %1 bytes.").arg(kMaxRequestBytes)));
        return;
    }
    const QByteArray line = socket->readLine();
    if (line.size() > kMaxRequestBytes + 1) {
        answer(socket,
               errorReply(QStringLiteral("Malformed request: longer than %1 bytes.").arg(kMaxRequestBytes)));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        answer(socket, errorReply(QStringLiteral("Malformed request: ") + parseError.errorString() +
                                  QStringLiteral(" at byte %1.").arg(parseError.offset)));
        return;
    }
    if (!document.isObject()) {
        answer(socket, errorReply(QStringLiteral("Malformed request: not a JSON object.")));
        return;
    }
    QJsonObject reply;
    try {
        reply = m_handler(document.object());
    } catch (const std::exception& failure) {
        reply = errorReply(QString::fromUtf8(failure.what()));
    }
    answer(socket, reply);
}

void LocalCommandServer::answer(QLocalSocket* socket, const QJsonObject& reply) {
    socket->setProperty(kAnswered, true);
    // What is left of the request is dropped and nothing more of it read: the next one may take the room.
    socket->setReadBufferSize(1);
    socket->skip(socket->bytesAvailable());
    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    // Waits for the reply to be written before the connection closes.
    socket->disconnectFromServer();
    release(socket);
}

} // namespace mivora::platform
