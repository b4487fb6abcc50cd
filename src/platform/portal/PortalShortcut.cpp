#include "platform/portal/PortalShortcut.h"

#include "platform/HotKeyService.h"

#include <QDBusMetaType>

namespace mivora::platform {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerPortalTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    Q_UNUSED(registered);
}

PortalShortcuts shortcutsFrom(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        PortalShortcuts shortcuts;
        value.value<QDBusArgument>() >> shortcuts;
        return shortcuts;
    }
    return value.value<PortalShortcuts>();
}

QVariantMap variantMapFrom(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}

namespace {

QString keyName(quint32 virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z'))
        return QString(QChar(virtualKey)).toLower();
    if (virtualKey >= '0' && virtualKey <= '9')
        return QString(QChar(virtualKey));
    if (virtualKey >= 112 && virtualKey <= 135)
        return QStringLiteral("F%1").arg(virtualKey - 111);
    switch (virtualKey) {
    case 8:
        return QStringLiteral("BackSpace");
    case 9:
        return QStringLiteral("Tab");
    case 13:
        return QStringLiteral("Return");
    case 16:
        return QStringLiteral("Shift_L");
    case 27:
        return QStringLiteral("Escape");
    case 32:
        return QStringLiteral("space");
    case 35:
        return QStringLiteral("End");
    case 36:
        return QStringLiteral("Home");
    case 37:
        return QStringLiteral("Left");
    case 38:
        return QStringLiteral("Up");
    case 39:
        return QStringLiteral("Right");
    case 40:
        return QStringLiteral("Down");
    case 45:
        return QStringLiteral("Insert");
    case 46:
        return QStringLiteral("Delete");
    case 106:
        return QStringLiteral("KP_Multiply");
    case 109:
        return QStringLiteral("KP_Subtract");
    default:
        return {};
    }
}

} // namespace

QString portalTrigger(quint32 modifiers, quint32 virtualKey) {
    const QString key = keyName(virtualKey);
    if (key.isEmpty())
        return {};
    QString trigger;
    if (modifiers & HotKeyService::kControl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & HotKeyService::kAlt)
        trigger += QStringLiteral("ALT+");
    if (modifiers & HotKeyService::kShift)
        trigger += QStringLiteral("SHIFT+");
    if (modifiers & HotKeyService::kWin)
        trigger += QStringLiteral("LOGO+");
    return trigger + key;
}

QString portalObjectPath(const QString& kind, const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(kPortalPath), kind, sender, token);
}

} // namespace mivora::platform
