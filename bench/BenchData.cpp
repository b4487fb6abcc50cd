/*
 * Builds the item databases the benchmarks run against. fillItemDatabase creates the item tables
 * and then inserts a fixed five-level folder tree plus text items inside one transaction.
 * makeDatabases prepares an empty Shared and an empty Personal database, either as two local files
 * or as two scratch PostgreSQL databases on a server read from the environment. It also collects
 * the options.dat lines that point at them. The returned Databases owns the scratch server
 * databases, so it must outlive every use of its connection strings.
 */
#include "BenchData.h"

#include "common/Session.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "store/Schema.h"
#include "store/table/ItemTables.h"

#include <vector>

namespace mivora::bench {

void fillItemDatabase(const QString& connectionString, DbMode mode, int items) {
    platform::Connection c(connectionString);
    store::createItemTables(c);
    c.beginTransaction();
    // Shared mode hangs the tree under key 2 and numbers rows from -30999; any other mode uses
    // root 5 and starts at 1001.
    const qint32 root = mode == kModeShared ? 2 : 5;
    qint32 next = mode == kModeShared ? -30999 : 1001;
    // Each call takes the next key and then advances it. The parameters are added in the same
    // order as the ? placeholders, and the call returns the new row's key so it can serve as a
    // parent.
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
    // Each depth multiplies the folders: depth 1 has 5, then 4 per parent gives 20, 80, 320 and
    // 1280, so 1705 folders in all. The count includes the folders, so `items` is the total row
    // count.
    for (int depth = 1; depth <= 5; ++depth) {
        std::vector<qint32> children;
        for (qint32 parent : level)
            for (int i = 0; i < (depth == 1 ? 5 : 4); ++i, ++count)
                children.push_back(
                    insert(parent, kStyleFolder, depth, QString("Folder %1-%2").arg(depth).arg(count)));
        level = std::move(children);
    }
    // Texts are dealt round-robin over the 1280 deepest folders. With items = 15000 that gives
    // 13295 texts. If items is 1705 or fewer, only the folders are written.
    for (int i = 0; count < items; ++i, ++count)
        insert(level[i % level.size()], kStyleText, 6, QString("Item number %1").arg(i));
    c.commit();
}

Databases makeDatabases(const test::TempProfile& profile, bool postgres) {
    Databases made;
    made.options = "SHAREDUSE=YES\n";
    if (!postgres) {
        made.options += "SHAREDDBTECHNOLOGY=MDB\nPERSONALTECHNOLOGY=MDB\n";
        // Shared comes first and Personal second, matching the order the header promises for
        // `connections`.
        for (const char* file : {"TeamShare.mdb", "Personal.mdb"}) {
            made.connections << clsOptionsRead::fileConnectionString(
                "p", profile.dataFolder() + "/database/" + file, "");
            platform::createDatabase(made.connections.back());
        }
        return made;
    }
    // With no server in the environment, the result keeps only the SHAREDUSE line and has no
    // connections.
    const auto server = test::PgServer::fromEnvironment();
    if (!server)
        return made;
    for (const QByteArray& role : {QByteArray("SHARED"), QByteArray("PERSONAL")}) {
        made.servers.push_back(test::ScratchDatabase::postgres(*server));
        // The connection string is split to fill each role's lines. For SHARED this yields
        // SHAREDDBTECHNOLOGY=PGSQL, SHAREDDATASOURCE=host:port, SHAREDDATABASE, SHAREDUSERID and
        // SHAREDPASSWORD.
        const auto t = platform::parseConnectionString(made.servers.back()->connectionString());
        const QByteArray tech = role == "SHARED" ? "SHAREDDBTECHNOLOGY" : "PERSONALTECHNOLOGY";
        made.options += tech + "=PGSQL\n" + role + "PROVIDER=PostgreSQL\n" + role +
                        "DATASOURCE=" + (t.host + ":" + QString::number(t.port)).toUtf8() + "\n" + role +
                        "DATABASE=" + t.database.toUtf8() + "\n" + role + "USERID=" + t.user.toUtf8() + "\n" +
                        role + "PASSWORD=" + t.password.toUtf8() + "\n";
        made.connections << made.servers.back()->connectionString();
    }
    return made;
}

} // namespace mivora::bench
