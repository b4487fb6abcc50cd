#include "admin/AdminCommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv) {
    // Options, databases and keys it writes hold passwords and private items: the user's alone.
    ::umask(::umask(0077) | 0077);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return mivora::admin::runAdminCommand(app.arguments().mid(1), out, err);
}
