#include "app/Program.h"

#include <QApplication>

int main(int argc, char** argv) {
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
