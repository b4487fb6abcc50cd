#include "platform/SettingsStore.h"

#include <QFile>
#include <QSettings>

namespace mivora::platform {
namespace {

#define MIVORA_SETTINGS(name, application)                                                                   \
    QSettings name(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Mivora"), application)

QString path(const QString& section, const QString& key) {
    // Sections such as "frmMainForm." end in a dot; QSettings keys take it as is inside the group.
    return section + QLatin1Char('/') + key;
}

} // namespace

QString SettingsStore::read(const QString& application, const QString& section, const QString& key,
                            const QString& defaultValue) {
    MIVORA_SETTINGS(settings, application);
    return settings.value(path(section, key), defaultValue).toString();
}

int SettingsStore::readInt(const QString& application, const QString& section, const QString& key,
                           int defaultValue) {
    bool ok = false;
    const int value = read(application, section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

void SettingsStore::write(const QString& application, const QString& section, const QString& key,
                          const QString& value) {
    MIVORA_SETTINGS(settings, application);
    settings.setValue(path(section, key), value);
    settings.sync();
    // Window places and recent texts are nobody else's business either.
    QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace mivora::platform
