/*
 * Checks ItemHistory on a text item saved three times, on both engines, in both modes, plain and
 * enciphered. The fixture adds the item through the ItemDatabase and saves new bodies under other
 * user names. It keeps the item's table row in `row`, which save and restore both use. The tests
 * read the versions back newest first and restore an old text as a new version. They also check
 * that an unknown item, or a version that cannot be read, is reported rather than shown.
 */
#include "StoreFixture.h"
#include "store/ItemDatabase.h"
#include "store/history/ItemHistory.h"
#include "store/table/ItemTables.h"

#include <gtest/gtest.h>

using namespace mivora;

namespace {

/// A text item saved three times by two users, on either engine; `encrypted` stores it enciphered.
class ItemHistoryTest : public test::StoreTest {
protected:
    qint32 itemWithThreeVersions(DbMode mode, bool encrypted) {
        env->session.user.username = "tester";
        // The parent key differs by mode, 2 for Shared and 5 for Personal. The item starts as
        // version 1, saved under the user "tester".
        row = db->AddNewItemToTable("Snippet", "first\r\nshared line", mode == kModeShared ? 2 : 5, mode, 15);
        EXPECT_GE(row, 0);
        tables->clip(row).itemencrypted = encrypted ? 1 : 0;
        save("second\r\nshared line", "ann");
        save("third\r\nshared line", "bob");
        return tables->clip(row).lClipKey;
    }
    void save(const QString& text, const QString& user) {
        env->session.user.username = user;
        tables->clip(row).mUserText = text;
        // Each body save under the current user name is expected to add the next version.
        ASSERT_TRUE(db->SaveItemAndMenu(row, kUpdateBody, tables->clip(row).DBMode));
    }
    qint32 row = -1;
};

} // namespace

TEST_P(ItemHistoryTest, ListsEveryVersionNewestFirstAndRestoreAddsOneWithoutOverwriting) {
    // Each of the four combinations adds its own item to the same environment, overwriting `row`
    // each time.
    for (const bool encrypted : {false, true}) {
        for (const DbMode mode : {kModeShared, kModePersonal}) {
            SCOPED_TRACE(testing::Message() << "mode " << toNumber(mode) << (encrypted ? " enciphered" : ""));
            const qint32 key = itemWithThreeVersions(mode, encrypted);
            ItemHistory history(*tables, *db);
            auto versions = history.versions(mode, key);
            ASSERT_TRUE(versions.has_value()) << versions.error().description.toStdString();
            ASSERT_EQ(versions->size(), 3u);
            const std::vector<ItemVersion>& v = *versions;
            EXPECT_TRUE(v[0].current);
            EXPECT_EQ(v[0].version, 3);
            EXPECT_EQ(v[0].text, "third\r\nshared line");
            EXPECT_EQ(v[0].user, "bob");
            EXPECT_EQ(v[1].version, 2);
            EXPECT_EQ(v[1].text, "second\r\nshared line");
            EXPECT_EQ(v[1].user, "ann") << "who saved the version, recorded when it was replaced";
            EXPECT_EQ(v[2].version, 1);
            EXPECT_EQ(v[2].text, "first\r\nshared line");
            EXPECT_EQ(v[2].user, "tester");
            for (const ItemVersion& one : v)
                EXPECT_LE(qAbs(one.changed.secsTo(QDateTime::currentDateTime())), 60) << one.version;

            // Restoring version 1's text has to add version 4 and leave versions 1 to 3 as they
            // were.
            ASSERT_TRUE(history.restore(row, v[2].text));
            EXPECT_EQ(tables->clip(row).mUserText, "first\r\nshared line") << "the menus' row follows";
            versions = history.versions(mode, key);
            ASSERT_TRUE(versions.has_value());
            ASSERT_EQ(versions->size(), 4u) << "the restore is a version of its own";
            EXPECT_EQ(versions->at(0).version, 4);
            EXPECT_EQ(versions->at(0).text, "first\r\nshared line");
            EXPECT_EQ(versions->at(1).text, "third\r\nshared line") << "nothing was overwritten";
            // value_or("failed") turns a read that gives no value into a plain mismatch.
            EXPECT_EQ(db->DBGetMemoData(mode, key, 4, tables->clip(row).itemencrypted).value_or("failed"),
                      "first\r\nshared line");
        }
    }
}

TEST_P(ItemHistoryTest, AnUnknownItemOrAnUnreadableVersionIsSaidSo) {
    // Restarts the fixture with an extra Personal encryption option. A skip or failure inside
    // start only leaves start, hence the check below.
    start("PERSONALENCRYPTION=XCHACHA20\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    ItemHistory history(*tables, *db);
    // No item has key 4242, and the error has to name that key.
    const auto none = history.versions(kModePersonal, 4242);
    ASSERT_FALSE(none.has_value());
    EXPECT_TRUE(none.error().description.contains("4242"));

    const qint32 key = itemWithThreeVersions(kModePersonal, true);
    // Replaces the stored text of version 2 with one that cannot be deciphered.
    env->execute(kModePersonal,
                 QString("update ClipboardMemoHistory set musertext = '{XC20P1}AAAA' where lmemokey = %1 and "
                         "versionnumber = 2")
                     .arg(key));
    const auto versions = history.versions(kModePersonal, key);
    ASSERT_TRUE(versions.has_value());
    ASSERT_EQ(versions->size(), 3u);
    // The list still holds all three versions. Only the damaged one carries a problem and an empty
    // text, and its summary calls it unreadable.
    EXPECT_TRUE(versions->at(1).problem.has_value()) << "a changed version is reported, not shown";
    EXPECT_TRUE(versions->at(1).text.isEmpty());
    EXPECT_FALSE(versions->at(0).problem.has_value());
    EXPECT_TRUE(ItemHistory::summary(versions->at(1)).contains("unreadable"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ItemHistoryTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);
