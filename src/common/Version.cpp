/*
 * Builds the version text from the dotted parts of MIVORA_VERSION, using "0" for any part missing:
 * "3.2" gives "v3.2 (0)".
 */
#include "common/Version.h"

#include <QStringList>

namespace mivora {

QString VersionText() {
    const QStringList parts = QStringLiteral(MIVORA_VERSION).split(QLatin1Char('.'));
    return QStringLiteral("Mivora\u00ae v%1.%2 (%3)")
        .arg(parts.value(0, QStringLiteral("0")), parts.value(1, QStringLiteral("0")),
             parts.value(2, QStringLiteral("0")));
}

} // namespace mivora
