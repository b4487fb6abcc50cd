/*
 * Builds and parses node key texts: "S", one digit for the database mode, then the item key in
 * decimal.
 */
#include "organizer/tree/NodeKey.h"

namespace mivora::tree {

QString nodeKey(DbMode mode, qint32 key) {
    return QLatin1Char('S') + QString::number(toNumber(mode)) + QString::number(key);
}

namespace {

bool isKeyText(const QString& keyText) {
    return keyText.size() >= 3 && keyText.at(0) == QLatin1Char('S') && keyText.at(1).isDigit();
}

} // namespace

std::optional<DbMode> modeFromNodeKey(const QString& keyText) {
    if (!isKeyText(keyText))
        return std::nullopt;
    return dbModeFromNumber(keyText.at(1).digitValue());
}

qint32 keyFromNodeKey(const QString& keyText) {
    if (!isKeyText(keyText))
        return 0;
    bool ok = false;
    // Everything after the mode digit is parsed, sign included, so "S1-30990" gives -30990; text
    // that is not a number gives 0.
    const qint32 key = QStringView(keyText).mid(2).toInt(&ok);
    return ok ? key : 0;
}

} // namespace mivora::tree
