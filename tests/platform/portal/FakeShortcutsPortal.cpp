/*
 * Answers D-Bus messages sent to one object path the way a desktop's GlobalShortcuts portal would,
 * and also takes test commands on a second interface. handleMessage routes each message by
 * interface: the version property, the portal methods (handled in handlePortal), the session's
 * Close, and the test commands (handled in handleControl). Every portal method replies with a
 * request path and then sends Response on that path through respond. m_held stays across sessions
 * and is what every listing returns. m_session is the latest session, and it is stamped on
 * Activated and ShortcutsChanged. m_binds logs each BindShortcuts call for the test to read back.
 */
#include "FakeShortcutsPortal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace mivora::platform;

namespace {

// handleMessage compares against this name exactly, and the test's control() calls use the same
// literal.
const QString kControl = QStringLiteral("org.mivora.test.FakePortal");

// "CTRL+ALT+p" → "Ctrl+Alt+P": a desktop shows triggers in its own words, not as they were asked for.
QString describeTrigger(const QString& trigger) {
    // Each '+'-separated part gets its first character upper-cased and the rest lower-cased, so
    // "CTRL+ALT+Return" gives "Ctrl+Alt+Return". An empty trigger splits into one empty part and
    // joins back to "".
    QStringList parts = trigger.split(QLatin1Char('+'));
    for (QString& part : parts)
        part = part.left(1).toUpper() + part.mid(1).toLower();
    return parts.join(QLatin1Char('+'));
}

} // namespace

// The connection is kept because every reply and signal is sent through m_bus, not through the
// connection handleMessage receives.
FakeShortcutsPortal::FakeShortcutsPortal(const QDBusConnection& bus, uint version)
    : m_bus(bus), m_version(version) {
    registerPortalTypes();
}

// The path is ignored, so every path introspects to this same XML. Only the GlobalShortcuts
// interface is described, not the session or test-command interfaces.
QString FakeShortcutsPortal::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
  <property name="version" type="u" access="read"/>
</interface>)xml");
}

// Returning false reports the message as not handled by this object.
bool FakeShortcutsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        const QList<QVariant> args = message.arguments();
        // Only Get of "version" on the shortcuts interface succeeds, wrapped in QDBusVariant so it
        // travels as the variant Properties.Get returns. GetAll, Set, or any other name gets
        // UnknownProperty.
        if (message.member() == QLatin1String("Get") &&
            args.value(0).toString() == QLatin1String(kShortcutsInterface) &&
            args.value(1).toString() == QLatin1String("version"))
            return m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(m_version))));
        return m_bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                     QStringLiteral("no such property")));
    }
    if (message.interface() == QLatin1String(kShortcutsInterface))
        return handlePortal(message);
    // A Close for a session other than the current one is still acknowledged but changes nothing.
    // m_held is never touched here, so bindings survive the session.
    if (message.interface() == QLatin1String(kSessionInterface) &&
        message.member() == QLatin1String("Close")) {
        if (message.path() == m_session)
            m_session.clear();
        return m_bus.send(message.createReply());
    }
    if (message.interface() == kControl)
        return handleControl(message);
    return false;
}

// The request path is built from the caller's unique name and its handle_token. The method reply
// carries that path first, and only then is the Response signal sent on it, carrying the response
// code (0 unless given) and the results map.
void FakeShortcutsPortal::respond(const QDBusMessage& call, const QVariantMap& options,
                                  const QVariantMap& results, uint response) {
    const QString path = portalObjectPath(QStringLiteral("request"), call.service(),
                                          options.value(QStringLiteral("handle_token")).toString());
    m_bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QLatin1String(kRequestInterface), QStringLiteral("Response"));
    signal << response << results;
    m_bus.send(signal);
}

// QMap iterates in key order, so the list is always sorted by shortcut id, whatever order the
// shortcuts were bound in.
PortalShortcuts FakeShortcutsPortal::held() const {
    PortalShortcuts shortcuts;
    for (auto it = m_held.begin(); it != m_held.end(); ++it)
        shortcuts.append({it.key(), it.value()});
    return shortcuts;
}

bool FakeShortcutsPortal::handlePortal(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // A new session replaces any earlier one in m_session, and its path is returned under
    // session_handle.
    if (message.member() == QLatin1String("CreateSession")) {
        const QVariantMap options = variantMapFrom(args.value(0));
        m_session = portalObjectPath(QStringLiteral("session"), message.service(),
                                     options.value(QStringLiteral("session_handle_token")).toString());
        respond(message, options, {{QStringLiteral("session_handle"), m_session}});
        return true;
    }
    // The options are in the second argument here. The session argument is not checked, and the
    // whole of m_held is returned, so a session created after an earlier bind still lists those
    // shortcuts.
    if (message.member() == QLatin1String("ListShortcuts")) {
        respond(message, variantMapFrom(args.value(1)),
                {{QStringLiteral("shortcuts"), QVariant::fromValue(held())}});
        return true;
    }
    // While cancelling, the call is logged only as {"cancelled": true}, m_held is left as it was,
    // and the Response has code 1 with empty results.
    if (message.member() == QLatin1String("BindShortcuts") && m_cancelBinds) {
        m_binds.append(QJsonObject{{QStringLiteral("cancelled"), true}});
        respond(message, variantMapFrom(args.value(3)), {}, 1);
        return true;
    }
    if (message.member() == QLatin1String("BindShortcuts")) {
        // Each requested shortcut is logged as asked and then overwrites its m_held entry. A
        // preferred_trigger of "CTRL+ALT+p" is held as "Ctrl+Alt+P", and a missing one as "". Ids
        // bound earlier but absent from this call stay held.
        QJsonArray asked;
        for (const PortalShortcut& shortcut : shortcutsFrom(args.value(1))) {
            const QString preferred =
                shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
            asked.append(QJsonObject{{QStringLiteral("id"), shortcut.id},
                                     {QStringLiteral("description"),
                                      shortcut.properties.value(QStringLiteral("description")).toString()},
                                     {QStringLiteral("preferred_trigger"), preferred}});
            m_held[shortcut.id] = {
                {QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                {QStringLiteral("trigger_description"), describeTrigger(preferred)}};
        }
        // The results list everything held, not only the shortcuts of this call.
        m_binds.append(QJsonObject{{QStringLiteral("session"), args.value(0).value<QDBusObjectPath>().path()},
                                   {QStringLiteral("shortcuts"), asked}});
        respond(message, variantMapFrom(args.value(3)),
                {{QStringLiteral("shortcuts"), QVariant::fromValue(held())}});
        return true;
    }
    return false;
}

bool FakeShortcutsPortal::handleControl(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // Binds returns the whole log as one compact JSON array string, oldest call first.
    if (message.member() == QLatin1String("Binds"))
        return m_bus.send(
            message.createReply(QString::fromUtf8(QJsonDocument(m_binds).toJson(QJsonDocument::Compact))));
    // The flag is never reset here, so every BindShortcuts after this command is cancelled.
    if (message.member() == QLatin1String("CancelBinds")) {
        m_cancelBinds = true;
        return m_bus.send(message.createReply());
    }
    // The id is not checked against m_held, so a test can activate an id that was never bound. The
    // signal is sent before the method reply, so it is already on the bus when the caller's
    // blocking call returns.
    if (message.member() == QLatin1String("Activate")) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QLatin1String(kPortalPath), QLatin1String(kShortcutsInterface), QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(m_session)) << args.value(0).toString()
               << static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
        m_bus.send(signal);
        return m_bus.send(message.createReply());
    }
    // operator[] creates an entry for an unknown id, holding only a trigger_description. The
    // ShortcutsChanged signal then carries the complete held list, not just the changed shortcut.
    if (message.member() == QLatin1String("Rebind")) {
        const QString id = args.value(0).toString();
        m_held[id][QStringLiteral("trigger_description")] = args.value(1).toString();
        QDBusMessage signal =
            QDBusMessage::createSignal(QLatin1String(kPortalPath), QLatin1String(kShortcutsInterface),
                                       QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(held());
        m_bus.send(signal);
        return m_bus.send(message.createReply());
    }
    return false;
}
