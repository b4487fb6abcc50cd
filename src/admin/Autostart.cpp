#include "admin/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>

namespace mivora::admin {
namespace {

/// An Exec argument as the desktop entry format wants it: plain when it has nothing to quote, else in
/// double quotes with `"`, `` ` ``, `$` and `\` escaped, and then every backslash doubled, since the value is
/// itself a string with escapes.
QString execArgument(const QString& argument) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A field code marker would be expanded by the session: a literal one is written twice.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString Autostart::entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG says a relative path there is to be ignored.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/mivora.desktop");
}

QString Autostart::entryText(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Mivora\n"
                          "Comment=Stored text items and text commands at a hot key\n"
                          "Exec=") +
           execArgument(program) +
           QStringLiteral("\n"
                          "Icon=mivora\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n");
}

QString Autostart::programBesideThisOne() {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString beside = QFileInfo(self).absolutePath() + QStringLiteral("/mivora");
    if (!self.isEmpty() && QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral("mivora");
}

QString Autostart::enable(const QString& program) {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(
            (QFileInfo(path).absolutePath() + QStringLiteral(": the folder cannot be made")).toStdString());
    // Written aside and renamed, so a failure leaves any earlier entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(program).toUtf8()) < 0 || !file.commit())
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
    return path;
}

bool Autostart::disable() {
    QFile file(entryPath());
    if (!file.exists())
        return false;
    if (!file.remove())
        throw std::runtime_error((file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
    return true;
}

} // namespace mivora::admin
