#pragma once

#include "platform/portal/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QJsonArray>

/// A stand-in for the desktop's portal that speaks the GlobalShortcuts interface as the real one does: the
/// `version` property, CreateSession, BindShortcuts and ListShortcuts answering through a Request object's
/// Response signal, the session object with Close, and the Activated and ShortcutsChanged signals. Like a
/// desktop it keeps what was bound beyond a session, so a new session lists it, and it assigns its own
/// trigger description ("Ctrl+Alt+P" for "CTRL+ALT+p").
///
/// A test drives it through a second interface on the same object (org.mivora.test.FakePortal): Binds()
/// returns every BindShortcuts call as JSON, Activate(id) and Rebind(id, trigger) send the signals a
/// desktop sends when the user presses or reassigns a key, CancelBinds() answers every later BindShortcuts
/// as a user who closes the dialog (response 1).
class FakeShortcutsPortal : public QDBusVirtualObject {
    Q_OBJECT

public:
    FakeShortcutsPortal(const QDBusConnection& bus, uint version);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool handlePortal(const QDBusMessage& message);
    bool handleControl(const QDBusMessage& message);
    void respond(const QDBusMessage& call, const QVariantMap& options, const QVariantMap& results,
                 uint response = 0);
    mivora::platform::PortalShortcuts held() const;

    QDBusConnection m_bus;
    uint m_version;
    QString m_session;
    QMap<QString, QVariantMap> m_held; // id → description, trigger_description
    QJsonArray m_binds;
    bool m_cancelBinds = false; // the user closes the desktop's dialog
};
