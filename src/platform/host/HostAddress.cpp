#include "platform/host/HostAddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <cerrno>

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
    const QHostInfo info = QHostInfo::fromName(name);
    // The register has always held IPv4 text; an IPv6-only answer counts as no answer.
    for (const QHostAddress& address : info.addresses()) {
        bool isIPv4 = false;
        const quint32 ip = address.toIPv4Address(&isIPv4);
        if (isIPv4 && address.protocol() == QAbstractSocket::IPv4Protocol)
            return QHostAddress(ip).toString();
    }
    record(log, 3,
           QStringLiteral("Windows Sockets are not responding. ") +
               QStringLiteral("Unable to successfully get Host Name."),
           info.error());
    return {};
}

} // namespace

QString GetIPAddress(const FailureLog& log) {
    errno = 0;
    const QString hostName = QHostInfo::localHostName();
    return lookUp(hostName, hostName.isEmpty() ? errno : 0, log);
}

QString GetIPAddressOf(const QString& hostName, const FailureLog& log) {
    return lookUp(hostName, 0, log);
}

} // namespace mivora::platform
