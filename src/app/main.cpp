#include "app/Program.h"
#include "app/remote/RemoteCommandLine.h"
#include "text/commands/TextFilter.h"

#include <QApplication>
#include <cstring>

int main(int argc, char** argv) {
    // A command for the running copy needs no screen and must never become a second copy.
    if (const std::optional<int> status = mivora::RemoteCommandLine::run(argc, argv))
        return *status;
    // The text commands as a filter need no display and no login, so they start before any of it.
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return mivora::RunTextFilter(arguments);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivora"));
    QApplication::setOrganizationName(QStringLiteral("Mivora"));
    // The program lives on with every window hidden; only its shutdown ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    mivora::Program program;
    if (!program.start())
        return 0;
    return app.exec();
}
