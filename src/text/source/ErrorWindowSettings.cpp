/*
 * Loads and stores the Add Error Handling window's settings in the "Settings" section under the
 * program's name, one key per field. `read` starts from the struct's defaults and passes each one
 * as the fallback, so a missing key leaves that default in place. `write` stores every number as
 * decimal text.
 */
#include "text/source/ErrorWindowSettings.h"

#include "platform/SettingsStore.h"

namespace mivora {

namespace {

const QString kApplication = QStringLiteral("Mivora");
const QString kSection = QStringLiteral("Settings");

} // namespace

ErrorWindowSettings ErrorWindowSettings::read() {
    using platform::SettingsStore;
    ErrorWindowSettings s;
    auto number = [](const char* key, qint32 fallback) {
        return SettingsStore::readInt(kApplication, kSection, QString::fromLatin1(key), fallback);
    };
    // The "Err" keys are the same ones the window's placement helper uses through its "Err"
    // prefix.
    s.left = number("ErrLeft", s.left);
    s.top = number("ErrTop", s.top);
    s.width = number("ErrWidth", s.width);
    s.height = number("ErrHeight", s.height);
    s.column1 = number("Column1", s.column1);
    s.column2 = number("Column2", s.column2);
    s.text1 = SettingsStore::read(kApplication, kSection, QStringLiteral("Text1"), s.text1);
    s.text2 = SettingsStore::read(kApplication, kSection, QStringLiteral("Text2"), s.text2);
    return s;
}

void ErrorWindowSettings::write(bool withPlacement) const {
    using platform::SettingsStore;
    auto number = [](const char* key, qint32 value) {
        SettingsStore::write(kApplication, kSection, QString::fromLatin1(key), QString::number(value));
    };
    // Without placement, the stored corner and size keep whatever was stored before.
    if (withPlacement) {
        number("ErrLeft", left);
        number("ErrTop", top);
        number("ErrWidth", width);
        number("ErrHeight", height);
    }
    number("Column1", column1);
    number("Column2", column2);
    SettingsStore::write(kApplication, kSection, QStringLiteral("Text1"), text1);
    SettingsStore::write(kApplication, kSection, QStringLiteral("Text2"), text2);
}

} // namespace mivora
