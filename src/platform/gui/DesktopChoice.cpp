/*
 * Picks the windowing system for the process and opens the matching desktop services, in two steps
 * that must run in order. prepareDesktop runs before the QGuiApplication exists. It gathers the
 * `--desktop=` argument and the options file's Desktop line, warns about unknown names, lets
 * chooseDesktop decide, sets `QT_QPA_PLATFORM` to match and stores the kind in g_prepared.
 * openDesktop later builds the X11 or Wayland implementation from that stored kind.
 */
#include "platform/gui/DesktopChoice.h"

#include "platform/Paths.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"

#include <QFile>
#include <QtGlobal>

namespace mivora::platform {
namespace {

// Empty until prepareDesktop runs; openDesktop then falls back to the environment alone, with no
// request.
std::optional<DesktopKind> g_prepared;

} // namespace

std::optional<DesktopKind> desktopKindNamed(const QString& name) {
    // Surrounding blanks and case are ignored, so " Wayland " names Wayland; an empty name gives
    // nothing.
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("x11"))
        return DesktopKind::X11;
    if (lower == QLatin1String("wayland"))
        return DesktopKind::Wayland;
    return std::nullopt;
}

QString desktopFromArguments(const QStringList& arguments) {
    static const QString option = QStringLiteral("--desktop=");
    QString name;
    // Each match overwrites the last, so "--desktop=x11 --desktop=wayland" gives "wayland", and a
    // trailing bare "--desktop=" empties it again.
    for (const QString& argument : arguments)
        if (argument.startsWith(option))
            name = argument.mid(option.size());
    return name;
}

QString desktopFromOptions(const QString& optionsText) {
    QString name;
    for (const QString& rawLine : optionsText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // Requiring the "=" past the first character skips lines with an empty key such as "=x11";
        // " DESKTOP = wayland " yields "wayland".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 &&
            line.left(equals).trimmed().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
            name = line.mid(equals + 1).trimmed();
    }
    return name;
}

DesktopKind chooseDesktop(const QProcessEnvironment& environment, const DesktopRequest& request) {
    // A name that is set but unknown falls through: commandLine "foo" with options "x11" gives
    // X11.
    for (const QString& asked : {request.commandLine, request.options})
        if (const std::optional<DesktopKind> kind = desktopKindNamed(asked))
            return *kind;
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return DesktopKind::Wayland;
    return DesktopKind::X11;
}

QString qtPlatformFor(DesktopKind kind, const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return {};
    // Without a default, the compiler names a kind added to the enumeration and forgotten here.
    switch (kind) {
    case DesktopKind::X11:
        return QStringLiteral("xcb");
    case DesktopKind::Wayland:
        return QStringLiteral("wayland");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

DesktopKind prepareDesktop(int argc, char** argv) {
    QStringList arguments;
    // Starts at 1 to skip the program's own path.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    DesktopRequest request{desktopFromArguments(arguments), {}};
    // The login reads options.dat only once the application exists, too late for the platform plugin.
    QFile options(Paths::dataFolder() + QStringLiteral("/options.dat"));
    // A missing or unreadable file leaves the options name empty, without any message.
    if (options.open(QIODevice::ReadOnly))
        request.options = desktopFromOptions(QString::fromUtf8(options.readAll()));
    for (const QString& asked : {request.commandLine, request.options})
        if (!asked.isEmpty() && !desktopKindNamed(asked))
            qWarning("mivora: the desktop \"%s\" is unknown (x11 or wayland); the session decides",
                     qPrintable(asked));

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const DesktopKind kind = chooseDesktop(environment, request);
    const QString plugin = qtPlatformFor(kind, environment);
    // Must happen before the QGuiApplication reads the variable to load its platform plugin.
    if (!plugin.isEmpty())
        qputenv("QT_QPA_PLATFORM", plugin.toLatin1());
    g_prepared = kind;
    return kind;
}

std::unique_ptr<Desktop> openDesktop() {
    std::unique_ptr<Desktop> desktop;
    switch (g_prepared.value_or(chooseDesktop(QProcessEnvironment::systemEnvironment()))) {
    case DesktopKind::X11:
        desktop = std::make_unique<X11Desktop>();
        break;
    case DesktopKind::Wayland:
        desktop = std::make_unique<WaylandDesktop>();
        break;
    }
    return desktop;
}

} // namespace mivora::platform
