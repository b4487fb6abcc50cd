#include "platform/host/LocalCommandServer.h"

#include "platform/Paths.h"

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

QString LocalCommandServer::defaultPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG says a relative path there is to be ignored.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::tempPath();
    const QString profile = QDir::cleanPath(QFileInfo(Paths::dataFolder()).absoluteFilePath());
    const QByteArray digest =
        QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return folder + QStringLiteral("/mivora-") + QString::number(::getuid()) + QLatin1Char('-') +
           QString::fromLatin1(digest);
}

bool LocalCommandServer::listen(const QString& path, QString* error) {
    close();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // A runtime folder that the session did not make is made as XDG describes it: the user's alone.
        if (!QDir().mkpath(folder)) {
            *error = folder + QStringLiteral(": the folder cannot be made");
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The caller holds the instance lock, so a socket file there is one a dead copy left behind.
    QLocalServer::removeServer(path);
    // Made in a private folder and moved into place, so the socket is never open to others even briefly.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = path + QStringLiteral(": ") + m_server->errorString();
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_requestTimeoutMs, socket, [this, socket] {
            if (!socket->property(kAnswered).toBool())
                answer(socket, errorReply(QStringLiteral("Malformed request: it did not end within %1 ms.")
                                              .arg(m_requestTimeoutMs)));
        });
        // Data may have come with the connection, before readyRead was connected.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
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
    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    // Waits for the reply to be written before the connection closes.
    socket->disconnectFromServer();
}

} // namespace mivora::platform
