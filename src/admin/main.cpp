#include "admin/AdminCommand.h"
#include "admin/AdminOptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (const std::optional<int> status = mivora::admin::answerAdminOptions(arguments, out))
        return *status;
    return mivora::admin::runAdminCommand(arguments, out, err);
}
