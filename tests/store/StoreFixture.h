#pragma once

#include "TestSupport.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/MenuStore.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <memory>

namespace mivora::test {

/// An installation with Shared and Personal item databases on one engine, described by an options.dat in a
/// private profile and read by the program's own options reader into a logged-in session.
class StoreEnvironment {
public:
    /// Empty when the engine is not available (the test is then skipped or failed by the caller).
    static std::unique_ptr<StoreEnvironment> create(EngineParam engine, const QByteArray& extraOptions = {});

    TempProfile profile;
    Session session;
    std::vector<std::unique_ptr<ScratchDatabase>> serverDatabases;

    /// Runs a statement on a mode's database.
    void execute(DbMode mode, const QString& sql);
    /// The first column of the first row of a query, or a null value.
    QVariant scalar(DbMode mode, const QString& sql);
};

class StoreTest : public testing::TestWithParam<EngineParam> {
protected:
    void SetUp() override;
    void start(const QByteArray& extraOptions = {});

    /// Stores a folder of `rows` rows below `parentKey` (level `level`) straight into a mode's database, keys
    /// from `firstKey` up: the folder, then a folder of 99 texts with bodies ("<caption> text N") after
    /// another, and loads them into the table. Returns the folder's key.
    qint32 storeLargeFolder(DbMode mode, qint32 parentKey, qint16 level, qint32 firstKey, int rows,
                            const QString& caption);

    std::unique_ptr<StoreEnvironment> env;
    std::unique_ptr<ItemTables> tables;
    std::unique_ptr<ItemDatabase> db;
};

/// The store with the built-in rows loaded and their popups kept by a real menu builder, as the running
/// program has them before its items load.
class StoreWithMenusTest : public StoreTest {
protected:
    void SetUp() override;

    platform::MenuStore store;
    std::unique_ptr<MenuBuilder> builder;
};

} // namespace mivora::test
