#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace mivora::platform {

/// The desktop portal's name, object and the interfaces a global shortcut goes through.
inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

/// One shortcut as the portal passes it: an id the application chooses and its properties (`description`,
/// `preferred_trigger` on the way in; `description`, `trigger_description` on the way out). D-Bus type
/// (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    bool operator==(const PortalShortcut&) const = default;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

/// Makes the shortcut list known to QtDBus; safe to call any number of times.
void registerPortalTypes();

/// The shortcut list inside a portal answer's results (a variant holding a(sa{sv})); empty when there is
/// none.
PortalShortcuts shortcutsFrom(const QVariant& value);

/// An a{sv} argument as QtDBus hands it over (still marshalled, or already a map).
QVariantMap variantMapFrom(const QVariant& value);

/// A combination in the portal's trigger syntax ("CTRL+ALT+p", "CTRL+ALT+Return"): modifiers in upper case,
/// then the key's symbol name. Empty for a key that has no name there (a mouse button).
QString portalTrigger(quint32 modifiers, quint32 virtualKey);

/// The path the portal gives the request or session object a call names by `token`: the caller's unique bus
/// name without its colon, dots made underscores (":1.42" → ".../request/1_42/token").
QString portalObjectPath(const QString& kind, const QString& uniqueName, const QString& token);

} // namespace mivora::platform

Q_DECLARE_METATYPE(mivora::platform::PortalShortcut)
