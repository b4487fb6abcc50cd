#include "admin/AdminCommand.h"
#include "admin/AdminOptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv) {
    // Options, databases and keys it writes hold passwords and private items: the user's alone.
    ::umask(::umask(0077) | 0077);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (const std::optional<int> status = mivora::admin::answerAdminOptions(arguments, out))
        return *status;
    return mivora::admin::runAdminCommand(arguments, out, err);
}
