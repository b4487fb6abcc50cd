#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace mivora::platform {

/// One pending portal request: listens for the Response signal on the request's object path and hands the
/// answer on once. It listens before the call is made, on the path the portal is bound to choose, so that an
/// answer sent at once is not missed; `follow` moves it to the path the call returned when an older portal
/// chose another.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(uint response, const QVariantMap& results)>;

    PortalRequest(const QDBusConnection& bus, const QString& path, Handler handler, QObject* parent);
    ~PortalRequest() override;

    void follow(const QString& path);
    /// The call failed before any request existed: hands the failure on as response 2 (other error).
    void failed();

private slots:
    void response(const QDBusMessage& message);

private:
    bool listen(const QString& path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_path;
    Handler m_handler;
};

} // namespace mivora::platform
