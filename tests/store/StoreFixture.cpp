/*
 * Builds the environment the store tests run in, and the fixtures built on it.
 * StoreEnvironment::create writes an options.dat that names a Shared and a Personal item database
 * on one engine, creates both databases with their item tables, and reads the file back into the
 * session. execute and scalar then reach either database through the session's connection strings.
 * StoreTest::start rebuilds the environment, the item table and the ItemDatabase.
 * StoreWithMenusTest adds a menu builder that holds the built-in rows. storeLargeFolder writes a
 * folder tree straight into a database and loads it into the table.
 */
#include "StoreFixture.h"

#include "platform/Database.h"
#include "store/Schema.h"

namespace mivora::test {

std::unique_ptr<StoreEnvironment> StoreEnvironment::create(EngineParam engine,
                                                           const QByteArray& extraOptions) {
    auto env = std::make_unique<StoreEnvironment>();
    // Every environment turns Shared use on, so the session below picks Shared mode; both
    // databases get a passphrase.
    QByteArray options = "SHAREDUSE=YES\nSHAREDPASSPHRASE=Team phrase\nPERSONALPASSPHRASE=mine\n";
    QStringList connections;
    // The Sqlite engine is chosen through the MDB technology keys and Jet-style file connection
    // strings, with both files in the profile's database folder.
    if (engine == EngineParam::Sqlite) {
        options += "SHAREDDBTECHNOLOGY=MDB\nPERSONALTECHNOLOGY=MDB\nSYSTEMDBTECHNOLOGY=MDB\n";
        for (const char* file : {"TeamShare.mdb", "Personal.mdb"})
            connections << clsOptionsRead::fileConnectionString(
                "Microsoft.Jet.OLEDB.4.0", env->profile.dataFolder() + "/database/" + file, "");
    } else {
        const auto server = PgServer::fromEnvironment();
        // With no server configured the result is empty, and the caller skips or fails the test.
        if (!server)
            return nullptr;
        for (const char* role : {"SHARED", "PERSONAL"}) {
            // Each scratch database is kept in serverDatabases, so it lives as long as the
            // environment.
            env->serverDatabases.push_back(ScratchDatabase::postgres(*server));
            const auto target =
                platform::parseConnectionString(env->serverDatabases.back()->connectionString());
            // Only the technology key differs between the roles. Shared gives
            // SHAREDDBTECHNOLOGY=PGSQL beside SHAREDPROVIDER, SHAREDDATASOURCE=host:port and the
            // rest, while Personal uses PERSONAL for every key.
            const QByteArray prefix = role == QByteArray("SHARED") ? "SHAREDDB" : "PERSONAL";
            options += prefix + "TECHNOLOGY=PGSQL\n" + role + "PROVIDER=PostgreSQL\n" + role +
                       "DATASOURCE=" + (target.host + ":" + QString::number(target.port)).toUtf8() + "\n" +
                       role + "DATABASE=" + target.database.toUtf8() + "\n" + role +
                       "USERID=" + target.user.toUtf8() + "\n" + role +
                       "PASSWORD=" + target.password.toUtf8() + "\n";
            connections << env->serverDatabases.back()->connectionString();
        }
        // The System database stays on MDB in both branches.
        options += "SYSTEMDBTECHNOLOGY=MDB\n";
    }
    // Each database is created and given its item tables before any session opens it.
    for (const QString& connection : connections) {
        platform::createDatabase(connection);
        platform::Connection c(connection);
        store::createItemTables(c);
    }
    // extraOptions goes after the generated lines, so a test can add keys such as an encryption
    // setting. The file has to be written before options.init reads it.
    env->profile.writeDataFile("options.dat", options + extraOptions);
    env->session.options.init();
    env->session.user.username = "tester";
    env->session.dbModeInUse = env->session.options.bSharedUse ? kModeShared : kModePersonal;
    return env;
}

void StoreEnvironment::execute(DbMode mode, const QString& sql) {
    platform::Connection connection(session.connectionString(mode));
    connection.execute(sql);
}

QVariant StoreEnvironment::scalar(DbMode mode, const QString& sql) {
    platform::Connection connection(session.connectionString(mode));
    auto rows = connection.open(sql);
    // A query that returns no rows gives a null QVariant, not an error.
    return rows.eof() ? QVariant() : rows.value(0);
}

void StoreTest::SetUp() {
    start();
}

void StoreTest::start(const QByteArray& extraOptions) {
    // db is built over tables and over the environment's session, so it is released first, then
    // tables, then the environment.
    db.reset();
    tables.reset();
    env.reset();
    env = StoreEnvironment::create(GetParam(), extraOptions);
    // In create, only the Postgres branch returns empty.
    if (!env) {
        // FAIL and GTEST_SKIP only leave this function, which is why callers check IsSkipped or
        // HasFatalFailure afterwards.
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_PG"))
            FAIL() << "MIVORA_REQUIRE_PG is set but no PostgreSQL server is configured";
        GTEST_SKIP() << "no PostgreSQL server configured (MIVORA_PG_HOST)";
    }
    // The log is printed in case the options did not turn Shared use on.
    ASSERT_TRUE(env->session.options.bSharedUse) << env->profile.logText().toStdString();
    tables = std::make_unique<ItemTables>(200, 190);
    tables->resetClipTable();
    db = std::make_unique<ItemDatabase>(env->session, *tables);
}

qint32 StoreTest::storeLargeFolder(DbMode mode, qint32 parentKey, qint16 level, qint32 firstKey, int rows,
                                   const QString& caption) {
    // A hundred rows a statement: one statement per row takes a minute on a busy server.
    QVariantList items, bodies;
    QStringList itemRows, bodyRows;
    platform::Connection c(env->session.connectionString(mode));
    // Sends the gathered rows as one multi-row insert per table, with all their values bound in
    // order. It then empties the lists so the next batch starts fresh; an empty list sends
    // nothing.
    auto flush = [&] {
        if (!itemRows.isEmpty())
            c.execute(
                "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted)"
                " Values " +
                    itemRows.join(','),
                items);
        if (!bodyRows.isEmpty())
            c.execute("insert into ClipboardMemo (lmemokey, versionnumber, musertext) values " +
                          bodyRows.join(','),
                      bodies);
        items.clear();
        bodies.clear();
        itemRows.clear();
        bodyRows.clear();
    };
    // All batches run in one transaction, committed only after the final flush.
    c.beginTransaction();
    qint32 folder = firstKey;
    for (int i = 0; i < rows; ++i) {
        const qint32 key = firstKey + i;
        // Row 0 is the top folder at `level` under parentKey. Rows 1, 101, 201 and so on are
        // folders one level down under the top folder. Every other row is a text two levels down
        // under the latest of those folders. With 5000 rows that gives 50 inner folders plus the
        // top, so 51 folders and 4,949 texts.
        const bool isFolder = i == 0 || (i - 1) % 100 == 0;
        const qint32 parent = i == 0 ? parentKey : isFolder ? firstKey : folder;
        const QString name = i == 0     ? caption
                             : isFolder ? QString("%1 folder %2").arg(caption).arg(i)
                                        : QString("%1 text %2").arg(caption).arg(i);
        itemRows << "(?,?,?,?,?,15,now(),now(),1,'tester','tester',0)";
        items << key << (isFolder ? kStyleFolder : kStyleText) << parent << name
              << level + (i == 0     ? 0
                          : isFolder ? 1
                                     : 2);
        // Only texts get a body row.
        if (isFolder) {
            folder = key;
        } else {
            bodyRows << "(?,1,?)";
            bodies << key << "Body of " + name;
        }
        // Body rows never outnumber item rows, so both lists are flushed together every hundred
        // items.
        if (itemRows.size() == 100)
            flush();
    }
    flush();
    c.commit();
    // Loads only the rows just stored, picked by key range and not deleted, ordered by level so
    // each folder comes before its contents.
    db->DBLoadKXToMemory(
        false,
        QString("select ilevel,isortposition,lclipkey,bmenustyle,lparentkey,smenutext,icategory,"
                "versionnumber,itemencrypted from ClipboardItems where itemDeleted is null and "
                "lclipkey >= %1 and lclipkey < %2 order by ilevel, smenutext")
            .arg(firstKey)
            .arg(firstKey + rows),
        mode);
    // firstKey is the key of the top folder.
    return firstKey;
}

void StoreWithMenusTest::SetUp() {
    StoreTest::SetUp();
    // The base SetUp may have skipped or failed, leaving no environment to build on.
    if (IsSkipped() || HasFatalFailure())
        return;
    builder = std::make_unique<MenuBuilder>(env->session, *tables, *db, store, nullptr, 100);
    builder->LoadRootMenuFromArray();
    // ClipCount is the index of the last row, so any row above SystemItemBoundary is one a test
    // adds later.
    tables->SystemItemBoundary = tables->ClipCount;
}

} // namespace mivora::test
