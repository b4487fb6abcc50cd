#pragma once

#include <QString>
#include <QVariant>

namespace mivora::platform {

/// The per-user settings store: values addressed by application, section and key, read with a default and
/// written as text. Kept in an INI file per application under the user's configuration folder
/// (`$XDG_CONFIG_HOME/Mivora/<application>.ini`), so tests move it with XDG_CONFIG_HOME.
class SettingsStore {
public:
    static QString read(const QString& application, const QString& section, const QString& key,
                        const QString& defaultValue = {});
    static int readInt(const QString& application, const QString& section, const QString& key,
                       int defaultValue);
    static void write(const QString& application, const QString& section, const QString& key,
                      const QString& value);
};

} // namespace mivora::platform
