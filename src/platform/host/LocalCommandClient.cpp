#include "platform/host/LocalCommandClient.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <unistd.h>

namespace mivora::platform {

LocalCommandClient::Result LocalCommandClient::send(const QString& path, const QJsonObject& request,
                                                    int timeoutMs) {
    Result result;
    const QFileInfo socketFile(path);
    if (!socketFile.exists()) {
        result.status = Result::Status::NoInstance;
        return result;
    }
    // In a shared temporary folder anyone could have put a socket there; a request may carry private text.
    if (socketFile.ownerId() != ::getuid()) {
        result.error = path + QStringLiteral(" belongs to another user.");
        return result;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            result.status = Result::Status::NoInstance;
        else
            result.error = socket.errorString();
        return result;
    }
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    if (!socket.canReadLine()) {
        result.error = deadline.hasExpired()
                           ? QStringLiteral("The program did not answer in time.")
                           : QStringLiteral("The program closed the connection without an answer.");
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument reply = QJsonDocument::fromJson(socket.readLine(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !reply.isObject()) {
        result.error = QStringLiteral("The program's answer was not understood.");
        return result;
    }
    result.status = Result::Status::Answered;
    result.reply = reply.object();
    return result;
}

} // namespace mivora::platform
