#include "organizer/tree/NodeKey.h"

namespace mivora::tree {

QString nodeKey(qint32 mode, qint32 key) {
    return QLatin1Char('S') + QString::number(mode) + QString::number(key);
}

qint32 modeFromNodeKey(const QString& keyText) {
    if (keyText.size() < 3 || keyText.at(0) != QLatin1Char('S') || !keyText.at(1).isDigit())
        return -1;
    return keyText.at(1).digitValue();
}

qint32 keyFromNodeKey(const QString& keyText) {
    if (modeFromNodeKey(keyText) < 0)
        return 0;
    bool ok = false;
    const qint32 key = QStringView(keyText).mid(2).toInt(&ok);
    return ok ? key : 0;
}

} // namespace mivora::tree
