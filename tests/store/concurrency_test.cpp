/*
 * Checks that two programs adding Shared items to one PostgreSQL database at the same moment get
 * distinct keys. Two adder processes each add 500 items. A third ItemDatabase then loads the
 * Shared items, and the test checks their keys, their count and their bodies.
 */
#include "StoreFixture.h"

#include <QProcess>
#include <set>

using namespace mivora;

TEST(SharedKeys, ProgramsAddingAtTheSameMomentGetDistinctKeys) {
    auto env = test::StoreEnvironment::create(test::EngineParam::Postgres);
    if (!env) {
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_PG"))
            FAIL() << "MIVORA_REQUIRE_PG is set but no PostgreSQL server is configured";
        GTEST_SKIP() << "no PostgreSQL server configured";
    }
    constexpr int kEach = 500;
    QProcess first;
    QProcess second;
    // Each child gets the count and a caption prefix, which it also uses as its user name.
    first.start(QStringLiteral(MIVORA_ADDER_BINARY), {QString::number(kEach), "first"});
    second.start(QStringLiteral(MIVORA_ADDER_BINARY), {QString::number(kEach), "second"});
    ASSERT_TRUE(first.waitForFinished(240000));
    ASSERT_TRUE(second.waitForFinished(240000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ItemTables tables(2000, 190);
    tables.resetClipTable();
    ItemDatabase third(env->session, tables);
    third.loadSharedAtStartUp();
    // ClipCount is the index of the last row, so 1,000 loaded rows give a ClipCount of 999.
    ASSERT_EQ(tables.ClipCount + 1, 2 * kEach) << env->profile.logText().toStdString();
    std::set<qint32> keys;
    for (qint32 i = 0; i <= tables.ClipCount; ++i) {
        const qint32 key = tables.clip(i).lClipKey;
        EXPECT_TRUE(key >= -30999 && key <= -2) << key;
        keys.insert(key);
    }
    // A duplicate key would make the set smaller than 1,000.
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(2 * kEach));
    EXPECT_EQ(env->scalar(kModeShared, "select count(*) from ClipboardMemo").toInt(), 2 * kEach)
        << "every item has its body";
}
