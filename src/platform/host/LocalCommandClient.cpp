/*
 * Sends one request over the program's command socket and waits for its single-line reply,
 * stopping at the first step that cannot be shown to belong to the user. The folder and the socket
 * file are checked with the PrivateFolder helpers, then the connection is made, then the peer's
 * credentials are asked of the kernel. Only after all of these is the request written, as compact
 * JSON ending in a newline, and the first line that comes back is parsed as the answer.
 */
#include "platform/host/LocalCommandClient.h"

#include "platform/host/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace mivora::platform {

LocalCommandClient::Result LocalCommandClient::send(const QString& path, const QJsonObject& request,
                                                    int timeoutMs) {
    Result result;
    // A request may carry private text: it goes only into the user's own folder, to a socket of the
    // user's, and only once the program at the other end proves to run as the user.
    const QString folder = QFileInfo(path).absolutePath();
    // An absent folder means no copy has listened here. A dangling link also fails exists(), but
    // it is passed on so that the check below reports the link instead of calling it no instance.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
        result.status = Result::Status::NoInstance;
        return result;
    }
    if (const QString problem = privateFolderProblem(folder, ::getuid()); !problem.isEmpty()) {
        result.error = problem + QStringLiteral(" The request was not sent.");
        return result;
    }
    bool exists = false;
    if (const QString problem = socketFileProblem(path, ::getuid(), &exists); !problem.isEmpty()) {
        result.error = problem + QStringLiteral(" The request was not sent.");
        return result;
    }
    if (!exists) {
        result.status = Result::Status::NoInstance;
        return result;
    }
    // One deadline, started before connecting, bounds writing and reading together, so time spent
    // connecting is taken from what remains for the rest.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        // Nobody at the path and a socket file left by a dead copy both count as no instance. Any
        // other error keeps the default Failed status with the socket's own text.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            result.status = Result::Status::NoInstance;
        else
            result.error = socket.errorString();
        return result;
    }
    // Whatever happened to the path between the checks and the connection, the kernel says who listens.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
            0 ||
        peer.uid != ::getuid()) {
        socket.abort();
        result.error =
            path + QStringLiteral(" is served by another user's program; the request was not sent.");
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
