#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "app/remote/RemoteCommandLine.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/DesktopChoice.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A command for the running copy needs no screen and must never become a second copy.
    if (const std::optional<int> status = mivora::RemoteCommandLine::run(argc, argv))
        return *status;
    // Started by hand it answers as `mivora` does, before the application object asks for a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<int> status = mivora::ProgramOptions::answer(arguments))
        return *status;
    // The desktop decides which platform plugin Qt loads, so it is chosen before the application exists.
    mivora::platform::prepareDesktop(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivora"));
    QApplication::setOrganizationName(QStringLiteral("Mivora"));
    // The program lives on with every window hidden; only its shutdown ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    mivora::platform::installAccessibility();
    mivora::Program program;
    if (!program.start())
        return 0;
    return app.exec();
}
