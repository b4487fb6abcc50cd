/*
 * Binds the program's hot keys through the desktop portal's global-shortcuts interface over D-Bus.
 * Registering only records the wanted keys and restarts a zero-interval single-shot timer, so
 * several registrations made before the event loop runs again lead to one binding round. In that
 * round a session is created once, the shortcuts the desktop already holds are listed, and
 * BindShortcuts is called only when the wanted set differs from the one whose digest was last
 * stored in the settings. Each portal call goes through request(), whose answer arrives later
 * through a PortalRequest; adopt() or fail() then updates the shown triggers or the note and emits
 * triggersChanged. Activated and ShortcutsChanged signals are acted on only for this object's own
 * session.
 */
#include "platform/portal/PortalHotKeys.h"

#include "platform/SettingsStore.h"
#include "platform/portal/PortalRequest.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace mivora::platform {
namespace {

const QString kSettingsApplication = QStringLiteral("Mivora");
const QString kSettingsSection = QStringLiteral("GlobalShortcuts.");

QString service() {
    return QString::fromLatin1(kPortalService);
}
QString interfaceName() {
    return QString::fromLatin1(kShortcutsInterface);
}

} // namespace

std::unique_ptr<PortalHotKeys> PortalHotKeys::open(const QDBusConnection& bus, QString* why, int timeoutMs) {
    auto say = [why](const QString& text) {
        if (why)
            *why = text;
        return nullptr;
    };
    if (!bus.isConnected())
        return say(QStringLiteral("no session bus"));
    QDBusMessage get = QDBusMessage::createMethodCall(service(), QString::fromLatin1(kPortalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interfaceName() << QStringLiteral("version");
    // The version property is read with a blocking call bounded by timeoutMs, so open() gives its
    // answer before any shortcut is bound. An error reply means the interface is not offered at
    // all.
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return say(
            QStringLiteral("the desktop portal offers no global shortcuts (%1)").arg(reply.errorMessage()));
    const uint version = reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    if (version < 1)
        return say(
            QStringLiteral("the desktop portal's global shortcuts are too old (version %1)").arg(version));
    return std::make_unique<PortalHotKeys>(bus);
}

PortalHotKeys::PortalHotKeys(const QDBusConnection& bus, QObject* parent)
    : HotKeyService(parent), m_bus(bus) {
    registerPortalTypes();
    // Single-shot at zero interval: each registration restarts the timer, and the round runs once
    // the event loop is free, after every registration made in the meantime.
    m_round.setSingleShot(true);
    m_round.setInterval(0);
    connect(&m_round, &QTimer::timeout, this, &PortalHotKeys::bindRound);
    m_bus.connect(service(), QString::fromLatin1(kPortalPath), interfaceName(), QStringLiteral("Activated"),
                  this, SLOT(activated(QDBusMessage)));
    m_bus.connect(service(), QString::fromLatin1(kPortalPath), interfaceName(),
                  QStringLiteral("ShortcutsChanged"), this, SLOT(shortcutsChanged(QDBusMessage)));
}

PortalHotKeys::~PortalHotKeys() {
    // The session is closed without waiting for an answer, so destruction never blocks on the bus.
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            service(), m_session, QString::fromLatin1(kSessionInterface), QStringLiteral("Close")));
}

QString PortalHotKeys::boundSetKey() {
    return kSettingsSection + QStringLiteral("Bound");
}

bool PortalHotKeys::registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) {
    // Without a name the desktop has nothing to show the user but the key itself.
    const QString name = QStringLiteral("Key%1").arg(id);
    return registerNamedHotKey({id, modifiers, virtualKey, name, name}, error);
}

bool PortalHotKeys::registerNamedHotKey(const NamedHotKey& key, QString* error) {
    if (key.function.isEmpty()) {
        if (error)
            *error = QStringLiteral("the desktop binds shortcuts by name, and this one has none");
        return false;
    }
    // Registering a function again replaces its earlier key, because the wanted set is keyed by
    // function name.
    m_wanted.insert(key.function, key);
    m_round.start();
    return true;
}

bool PortalHotKeys::unregisterHotKey(int id) {
    bool found = false;
    // Every wanted key with this id is removed along with its shown trigger; the result is true
    // when at least one was found.
    for (auto it = m_wanted.begin(); it != m_wanted.end();) {
        if (it->id == id) {
            m_triggers.remove(it.key());
            it = m_wanted.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

QString PortalHotKeys::assignedTrigger(const QString& function) const {
    for (auto it = m_triggers.begin(); it != m_triggers.end(); ++it)
        if (it.key().compare(function, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QString PortalHotKeys::bindingNote() const {
    return m_note;
}

PortalShortcuts PortalHotKeys::wantedShortcuts() const {
    PortalShortcuts shortcuts;
    for (const NamedHotKey& key : m_wanted) {
        QVariantMap properties{{QStringLiteral("description"), key.caption}};
        // A key with no portal trigger text is still bound, only without a preferred trigger,
        // which leaves the choice of key to the user.
        const QString trigger = portalTrigger(key.modifiers, key.virtualKey);
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.append({key.function, properties});
    }
    return shortcuts;
}

QString PortalHotKeys::wantedDigest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const PortalShortcut& shortcut : wantedShortcuts()) {
        // The id, description and preferred trigger of each shortcut are hashed with a newline
        // after each one. A change to any of them, or to the set of keys, therefore changes the
        // digest that decides whether the desktop is asked again.
        hash.addData(shortcut.id.toUtf8() + '\n');
        hash.addData(shortcut.properties.value(QStringLiteral("description")).toString().toUtf8() + '\n');
        hash.addData(shortcut.properties.value(QStringLiteral("preferred_trigger")).toString().toUtf8() +
                     '\n');
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString PortalHotKeys::nextToken() {
    // Each token joins a count that grows with every call and a random number below 2^30; the
    // count alone keeps this object's tokens distinct.
    return QStringLiteral("mivora%1_%2").arg(++m_tokens).arg(QRandomGenerator::global()->bounded(1u << 30));
}

void PortalHotKeys::bindRound() {
    // Nothing is asked of the desktop while no key is wanted. A session, once made, is reused, and
    // only its shortcuts are listed again.
    if (m_wanted.isEmpty())
        return;
    if (m_session.isEmpty())
        createSession();
    else
        listShortcuts();
}

void PortalHotKeys::request(const QString& method, QList<QVariant> arguments, const QString& token,
                            ResponseHandler handler) {
    // The request object is made before the call goes out, at a path built from the bus's unique
    // name and the token. Once the call is answered, it follows the path the portal actually
    // returns.
    auto* pending =
        new PortalRequest(m_bus, portalObjectPath(QStringLiteral("request"), m_bus.baseService(), token),
                          std::move(handler), this);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service(), QString::fromLatin1(kPortalPath), interfaceName(), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, pending, [pending, watcher, this, method] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // A call that fails outright records the note through fail() and tells the pending request
        // through failed().
        if (reply.isError()) {
            fail(method, reply.error().message());
            pending->failed();
            return;
        }
        pending->follow(reply.value().path());
    });
}

void PortalHotKeys::createSession() {
    const QString sessionToken = nextToken();
    const QVariantMap options{{QStringLiteral("handle_token"), nextToken()},
                              {QStringLiteral("session_handle_token"), sessionToken}};
    request(QStringLiteral("CreateSession"), {options},
            options.value(QStringLiteral("handle_token")).toString(),
            [this](uint response, const QVariantMap& results) {
                // Any answer but 0 is a refusal. Every later call needs the session handle, so
                // without one the round stops here.
                if (response != 0)
                    return fail(QStringLiteral("CreateSession"), QStringLiteral("answer %1").arg(response));
                // The portal hands the session back as a string, for historic reasons; accept a path too.
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                 : handle.toString();
                if (m_session.isEmpty())
                    return fail(QStringLiteral("CreateSession"), QStringLiteral("no session in the answer"));
                listShortcuts();
            });
}

void PortalHotKeys::listShortcuts() {
    const QString token = nextToken();
    request(QStringLiteral("ListShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)),
             QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, [this](uint response, const QVariantMap& results) {
                if (response != 0)
                    return fail(QStringLiteral("ListShortcuts"), QStringLiteral("answer %1").arg(response));
                const PortalShortcuts held = shortcutsFrom(results.value(QStringLiteral("shortcuts")));
                // This stays true only when every wanted function is among the held shortcuts.
                bool allHeld = true;
                for (const QString& function : m_wanted.keys())
                    allHeld =
                        allHeld && std::any_of(held.begin(), held.end(), [&](const PortalShortcut& shortcut) {
                            return shortcut.id == function;
                        });
                // The digest stored after the last accepted binding. A held set that matches it is
                // adopted as it is; any difference in functions, captions or preferred triggers
                // leads to BindShortcuts.
                const QString bound =
                    SettingsStore::read(kSettingsApplication, kSettingsSection, QStringLiteral("Bound"));
                // The desktop keeps what the user agreed to; asking again would show its dialog at every
                // start.
                if (allHeld && bound == wantedDigest())
                    adopt(held);
                else
                    bindShortcuts();
            });
}

void PortalHotKeys::bindShortcuts() {
    const QString token = nextToken();
    // The digest is taken when the request goes out, so what is stored is the set actually
    // offered, even if keys are registered while the dialog is open.
    const QString digest = wantedDigest();
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(wantedShortcuts()),
             QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, [this, digest](uint response, const QVariantMap& results) {
                // An answer of 1 is the user's cancellation; other non-zero answers are reported
                // with their number. The digest is stored only on success, so after a cancelled
                // dialog the digest check in the next listing fails and BindShortcuts is called
                // again.
                if (response == 1)
                    return fail(QStringLiteral("BindShortcuts"), QStringLiteral("the user cancelled"));
                if (response != 0)
                    return fail(QStringLiteral("BindShortcuts"), QStringLiteral("answer %1").arg(response));
                SettingsStore::write(kSettingsApplication, kSettingsSection, QStringLiteral("Bound"), digest);
                adopt(shortcutsFrom(results.value(QStringLiteral("shortcuts"))));
            });
}

void PortalHotKeys::adopt(const PortalShortcuts& shortcuts) {
    // Clearing the note first means a successful binding hides an earlier failure's message.
    m_note.clear();
    for (const PortalShortcut& shortcut : shortcuts) {
        if (!m_wanted.contains(shortcut.id))
            continue;
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // A shortcut the user left without a key still runs from the desktop's settings, but no key runs it.
        m_triggers.insert(shortcut.id, trigger.isEmpty() ? QStringLiteral("not assigned") : trigger);
    }
    emit triggersChanged();
}

void PortalHotKeys::fail(const QString& what, const QString& why) {
    // The note names the call and the reason, e.g. "(BindShortcuts: the user cancelled)", and
    // triggersChanged lets the user interface show it.
    m_note = QStringLiteral("The desktop did not bind the hot keys (%1: %2). Bind them in the desktop's own "
                            "keyboard settings, or run \"mivora-admin shortcuts install\".")
                 .arg(what, why);
    emit triggersChanged();
}

void PortalHotKeys::activated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // A signal is passed on only when its first argument is this object's session handle and the
    // function it names is still wanted.
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    const QString function = arguments.at(1).toString();
    if (m_wanted.contains(function))
        emit functionActivated(function);
}

void PortalHotKeys::shortcutsChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    // The desktop's new set replaces the shown triggers through adopt(), which also clears any
    // failure note.
    adopt(shortcutsFrom(arguments.at(1)));
}

} // namespace mivora::platform
