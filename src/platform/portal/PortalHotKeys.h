#pragma once

#include "platform/HotKeyService.h"
#include "platform/portal/PortalShortcut.h"

#include <QDBusConnection>
#include <QMap>
#include <QTimer>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace mivora::platform {

/// Hot keys through the desktop portal's GlobalShortcuts interface: the desktop, not the program, owns the
/// keys; the program asks for each function by name with its combination as the preferred trigger, and the
/// desktop decides (and may ask the user) which trigger runs it.
///
/// Registrations are collected and bound as one set once the event loop runs: a session is created, the
/// shortcuts the desktop already holds for this program are listed, and only when they are not the ones the
/// key file asks for (or the key file changed since the last binding, which the settings remember) are they
/// bound again, so the desktop asks the user once and not at every start. Every call is asynchronous: the
/// portal may show a dialog, and the program goes on meanwhile.
class PortalHotKeys : public HotKeyService {
    Q_OBJECT

public:
    /// The service when `bus` has a portal offering GlobalShortcuts; otherwise null, with the reason in
    /// `why`. Asks the portal for the interface's version, waiting at most `timeoutMs`.
    static std::unique_ptr<PortalHotKeys> open(const QDBusConnection& bus, QString* why,
                                               int timeoutMs = 3000);

    explicit PortalHotKeys(const QDBusConnection& bus, QObject* parent = nullptr);
    /// Closes the session: the desktop stops sending this program's shortcuts.
    ~PortalHotKeys() override;

    bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) override;
    bool registerNamedHotKey(const NamedHotKey& key, QString* error) override;
    bool unregisterHotKey(int id) override;
    QString assignedTrigger(const QString& function) const override;
    QString bindingNote() const override;

    /// The settings key that remembers which set of shortcuts was last bound.
    static QString boundSetKey();

private slots:
    void activated(const QDBusMessage& message);
    void shortcutsChanged(const QDBusMessage& message);

private:
    using ResponseHandler = std::function<void(uint response, const QVariantMap& results)>;

    void bindRound();
    void createSession();
    void listShortcuts();
    void bindShortcuts();
    void request(const QString& method, QList<QVariant> arguments, const QString& token,
                 ResponseHandler handler);
    void adopt(const PortalShortcuts& shortcuts);
    void fail(const QString& what, const QString& why);
    PortalShortcuts wantedShortcuts() const;
    QString wantedDigest() const;
    QString nextToken();

    QDBusConnection m_bus;
    QMap<QString, NamedHotKey> m_wanted; // by function
    QMap<QString, QString> m_triggers;   // function → what the desktop says triggers it
    QString m_session;
    QString m_note;
    QTimer m_round;
    int m_tokens = 0;
};

} // namespace mivora::platform
