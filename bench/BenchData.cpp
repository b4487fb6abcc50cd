#include "BenchData.h"

#include "common/Session.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/table/ItemTables.h"

#include <vector>

namespace mivora::bench {

void fillItemDatabase(const QString& connectionString, qint32 mode, int items) {
    platform::Connection c(connectionString);
    store::createItemTables(c);
    c.beginTransaction();
    const qint32 root = mode == kModeShared ? 2 : 5;
    qint32 next = mode == kModeShared ? -30999 : 1001;
    auto insert = [&](qint32 parent, qint32 style, int level, const QString& caption) {
        const qint32 key = next++;
        auto cmd = c.command(
            "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
            "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted)"
            " Values (?,?,?,?,?,15,now(),now(),1,'bench','bench',0)");
        cmd.addParameter("@k", platform::ParamType::Integer, key);
        cmd.addParameter("@s", platform::ParamType::Integer, style);
        cmd.addParameter("@p", platform::ParamType::Integer, parent);
        cmd.addParameter("@c", platform::ParamType::Text, caption);
        cmd.addParameter("@l", platform::ParamType::Integer, level);
        cmd.execute();
        return key;
    };
    std::vector<qint32> level{root};
    int count = 0;
    for (int depth = 1; depth <= 5; ++depth) {
        std::vector<qint32> children;
        for (qint32 parent : level)
            for (int i = 0; i < (depth == 1 ? 5 : 4); ++i, ++count)
                children.push_back(
                    insert(parent, kStyleFolder, depth, QString("Folder %1-%2").arg(depth).arg(count)));
        level = std::move(children);
    }
    for (int i = 0; count < items; ++i, ++count)
        insert(level[i % level.size()], kStyleText, 6, QString("Item number %1").arg(i));
    c.commit();
}

} // namespace mivora::bench
