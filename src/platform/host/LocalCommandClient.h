#pragma once

#include <QJsonObject>
#include <QString>

namespace mivora::platform {

/// The command's end of the program's command socket (`LocalCommandServer`): sends one request and waits for
/// its reply. It never starts the program.
class LocalCommandClient {
public:
    struct Result {
        enum class Status {
            Answered,   ///< `reply` holds the program's answer
            NoInstance, ///< no program listens at the path (no socket file, or one a dead copy left)
            Failed,     ///< connected, but no usable answer came (`error` says why)
        };
        Status status = Status::Failed;
        QJsonObject reply;
        QString error;
    };

    /// Sends `request` to the program listening at `path`. Nothing is sent, and the result is Failed with
    /// the reason, unless the socket's folder is a folder of the user's that nobody else may enter, the
    /// socket the user's (a link is never followed) and the program that accepts the connection runs as the
    /// user.
    static Result send(const QString& path, const QJsonObject& request, int timeoutMs = 30000);
};

} // namespace mivora::platform
