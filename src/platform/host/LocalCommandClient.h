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

    /// Sends `request` to the program listening at `path`. A socket file that another user owns is not
    /// trusted: the request is not sent and the result is Failed.
    static Result send(const QString& path, const QJsonObject& request, int timeoutMs = 30000);
};

} // namespace mivora::platform
