#include "platform/portal/PortalRequest.h"

#include "platform/portal/PortalShortcut.h"

#include <utility>

namespace mivora::platform {

PortalRequest::PortalRequest(const QDBusConnection& bus, const QString& path, Handler handler,
                             QObject* parent)
    : QObject(parent), m_bus(bus), m_handler(std::move(handler)) {
    listen(path);
}

PortalRequest::~PortalRequest() {
    stopListening();
}

bool PortalRequest::listen(const QString& path) {
    m_path = path;
    return m_bus.connect(QString::fromLatin1(kPortalService), path, QString::fromLatin1(kRequestInterface),
                         QStringLiteral("Response"), this, SLOT(response(QDBusMessage)));
}

void PortalRequest::stopListening() {
    if (!m_path.isEmpty())
        m_bus.disconnect(QString::fromLatin1(kPortalService), m_path, QString::fromLatin1(kRequestInterface),
                         QStringLiteral("Response"), this, SLOT(response(QDBusMessage)));
    m_path.clear();
}

void PortalRequest::follow(const QString& path) {
    if (path == m_path)
        return;
    stopListening();
    listen(path);
}

void PortalRequest::failed() {
    stopListening();
    if (Handler handler = std::exchange(m_handler, nullptr))
        handler(2, {});
    deleteLater();
}

void PortalRequest::response(const QDBusMessage& message) {
    stopListening();
    const QList<QVariant> arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = variantMapFrom(arguments.value(1));
    if (Handler handler = std::exchange(m_handler, nullptr))
        handler(code, results);
    deleteLater();
}

} // namespace mivora::platform
