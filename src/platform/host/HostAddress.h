#pragma once

#include <QString>
#include <functional>

namespace mivora::platform {

/// Receives a failure record in the error log's terms: module, procedure, step reached, description, number.
/// The platform layer sits below the error log, so callers hand the log in (the program passes
/// `HandleError`).
using FailureLog = std::function<void(const QString& module, const QString& procedure, qint16 step,
                                      const QString& description, qint32 number)>;

/// The dotted form of the first IPv4 address that the local host name resolves to, as written into the login
/// register. Empty text when the host name or its address cannot be found; each such failure goes to `log`
/// (module "IP.", procedure "GetIPAddress()").
QString GetIPAddress(const FailureLog& log);

/// The look-up behind `GetIPAddress` for a given host name (trimmed first), with the same failure records.
QString GetIPAddressOf(const QString& hostName, const FailureLog& log);

} // namespace mivora::platform
