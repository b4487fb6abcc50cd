#include "platform/host/HostAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <unistd.h>

// There is no sockets library to start or shut down on Linux: the resolver is always available. The start-up
// checks ("socket not responding", "minimum supported sockets") and the clean-up message therefore have
// nothing to report here, and none of them is imitated.

namespace mivora::platform {
namespace {

const QString kModule = QStringLiteral("IP.");
const QString kProcedure = QStringLiteral("GetIPAddress()");

void record(const FailureLog& log, qint16 step, const QString& description, qint32 number) {
    if (log)
        log(kModule, kProcedure, step, description, number);
}

QString lookUp(const QString& hostName, int hostNameError, const FailureLog& log) {
    const QString name = hostName.trimmed();
    if (name.isEmpty()) {
        record(log, 2,
               QStringLiteral("Windows Sockets error ") + QString::number(hostNameError) +
                   QStringLiteral(" has occurred. Unable to successfully get Host Name."),
               hostNameError);
        return {};
    }
    // The C resolver rather than Qt's: the program needs nothing else of a network library, and loading one
    // costs every user memory for as long as the program runs.
    addrinfo hints{};
    hints.ai_family = AF_INET; // the register has always held IPv4 text; an IPv6-only answer is no answer
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &found);
    if (error == 0) {
        QString text;
        for (const addrinfo* entry = found; entry && text.isEmpty(); entry = entry->ai_next) {
            char dotted[INET_ADDRSTRLEN] = {};
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (entry->ai_family == AF_INET && inet_ntop(AF_INET, &ipv4->sin_addr, dotted, sizeof dotted))
                text = QString::fromLatin1(dotted);
        }
        freeaddrinfo(found);
        if (!text.isEmpty())
            return text;
    }
    record(log, 3,
           QStringLiteral("Windows Sockets are not responding. ") +
               QStringLiteral("Unable to successfully get Host Name."),
           error);
    return {};
}

} // namespace

QString GetIPAddress(const FailureLog& log) {
    char name[256] = {};
    errno = 0;
    const bool named = gethostname(name, sizeof name - 1) == 0;
    const QString hostName = named ? QString::fromLocal8Bit(name) : QString();
    return lookUp(hostName, hostName.isEmpty() ? errno : 0, log);
}

QString GetIPAddressOf(const QString& hostName, const FailureLog& log) {
    return lookUp(hostName, 0, log);
}

} // namespace mivora::platform
