// Adds Shared items as a running program does, for the test of programs adding at the same moment.
// Arguments: the number of items and a caption prefix. The options come from the profile in USERPROFILE.
#include "common/Session.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    mivora::Session session;
    session.options.init();
    if (!session.options.bSharedUse) {
        std::fprintf(stderr, "the Shared database is not in use\n");
        return 3;
    }
    session.user.username = args[2];
    mivora::ItemTables tables(2000, 190);
    tables.resetClipTable();
    mivora::ItemDatabase db(session, tables);
    const int count = args[1].toInt();
    for (int i = 0; i < count; ++i) {
        const qint32 row = db.AddNewItemToTable(QStringLiteral("%1 %2").arg(args[2]).arg(i),
                                                QStringLiteral("body"), 2, mivora::kModeShared, 15);
        if (row < 0)
            return 4;
    }
    return 0;
}
