#pragma once

#include <QProcess>
#include <QStringList>
#include <QThread>

namespace mivora::test {

/// The ids of the windows `xdotool search` finds for `criteria`. A window that goes while xdotool walks the
/// tree ends the walk with an X error and a partial list, which would read as windows gone or never there;
/// such a walk is repeated.
inline QStringList searchWindows(const QStringList& criteria) {
    QString ids;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
        search.waitForFinished(10000);
        ids = QString::fromUtf8(search.readAllStandardOutput());
        if (!search.readAllStandardError().contains("X Error"))
            break;
        QThread::msleep(50);
    }
    return ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace mivora::test
