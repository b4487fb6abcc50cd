/*
 * Tests temporary storage, the popup of entries added from the clipboard, first on its own and
 * then saving into the item databases. TemporaryStorageTest works on tables, a menu builder and a
 * MenuStore in memory, so adding, merging, clearing and looking up entries can be checked without
 * an engine. TemporarySavingTest runs on the store fixture once per engine, sets up a Personal
 * folder and five entries, and checks what saveEntry writes and what it leaves behind when a save
 * fails. An added entry's key follows its popup row: row plus 901, so row 8 gives 909 and row 98
 * gives 999.
 */
#include "StoreFixture.h"
#include "TemporaryFixture.h"
#include "common/Session.h"
#include "store/ItemDatabase.h"

using namespace mivora;
using Result = TemporaryStorage::SaveResult;

namespace {

// Sixty characters is the longest caption; cases add text after it to check the cut.
const QString kSixty(60, QLatin1Char('a'));

struct CaptionCase {
    const char* name;
    QString text;
    QString caption;
};

// Traced through captionFor: line breaks become blanks, blank pairs are halved in one pass, and
// the text is trimmed before the cut, so a blank left by a cut CR LF stays. A surrogate pair that
// would straddle the sixtieth unit is dropped whole, leaving 59. Example: "a    b   c" has four
// blanks, two pairs, giving two, and three blanks, one pair plus one, also giving two.
TEST(TemporaryCaption, IsTheTrimmedTextOnOneLineOfAtMostSixtyCharacters) {
    const CaptionCase cases[] = {
        {"trimmed", "  hello world \r\n", "hello world"},
        {"line break becomes a blank", "line one\r\nline two", "line one line two"},
        {"blank pairs become one blank in one pass", "a    b   c", "a  b  c"},
        {"an empty line leaves one blank", "a\r\n\r\nb", "a b"},
        {"cut to sixty", kSixty + "bcd", kSixty},
        {"a lone CR or LF is a line break too", "a\rb\nc", "a b c"},
        {"a CR LF cut in half leaves no CR", QString(59, 'a') + "\r\nb", QString(59, 'a') + " "},
        {"a character is never cut in half", QString(59, 'a') + QString::fromUtf8("\U0001F600") + "b",
         QString(59, 'a')},
        {"a tab would push the rest to the right edge", "a\tb", "a b"},
    };
    // The last two checks hold for every case, so a new case only needs its expected caption.
    for (const CaptionCase& c : cases) {
        const QString caption = TemporaryStorage::captionFor(c.text);
        EXPECT_EQ(caption, c.caption) << c.name;
        EXPECT_LE(caption.size(), 60) << c.name;
        EXPECT_FALSE(caption.contains('\r') || caption.contains('\n')) << c.name;
    }
}

/// Temporary storage on its own: the tables, the popups and a database object that is never reached.
class TemporaryStorageTest : public testing::Test {
protected:
    // Members are built in declaration order: parts needs tables, builder and database first, and
    // storage binds to the object parts has just made.
    Session session;
    ItemTables tables{200, 190};
    ItemDatabase database{session, tables};
    platform::MenuStore store;
    MenuBuilder builder{session, tables, database, store, nullptr, 100};
    test::TemporaryParts parts{tables, builder, database};
    TemporaryStorage& storage = *parts.storage;
};

TEST_F(TemporaryStorageTest, AnAddedEntryFollowsTheBuiltInsWithKey909AndShowsItsText) {
    // The seven built-in rows come from the start-up building in TemporaryParts, so the first
    // added entry becomes row 8.
    ASSERT_EQ(tables.TempCount, 7);
    ASSERT_TRUE(parts.addFromClipboard("Dear ##1,\r\nthanks", kCategoryTemplate));

    ASSERT_EQ(tables.TempCount, 8);
    const ClipRecord& entry = tables.temp(8);
    // 909 is row 8 plus 901.
    EXPECT_EQ(entry.lClipKey, 909);
    EXPECT_EQ(entry.lParentKey, 15);
    EXPECT_EQ(entry.DBMode, kModeTemporary);
    EXPECT_EQ(entry.iTextOrTemplate, kCategoryTemplate);
    EXPECT_EQ(entry.iMenuKind, kMenuKindTemporary);
    EXPECT_EQ(entry.bMenuStyle, kStyleText);
    EXPECT_TRUE(entry.bCached);
    // The menu caption turns the CR LF into a blank, while mUserText keeps the text as copied.
    EXPECT_EQ(entry.sMenuText, "Dear ##1, thanks");
    EXPECT_EQ(entry.mUserText, "Dear ##1,\r\nthanks");
    // The built-ins show as 900 and 902 to 908, then the new key follows; 901 is not in the popup.
    EXPECT_EQ(parts.popupIds(), (QList<qint32>{900, 902, 903, 904, 905, 906, 907, 908, 909}));
    EXPECT_EQ(store.entries(parts.popup()).back().text, "T >Dear ##1, thanks");
    // The notice carries the full text, not the caption.
    EXPECT_EQ(parts.notices, QStringList{"Dear ##1,\r\nthanks"});
}

TEST_F(TemporaryStorageTest, AClipboardWithoutTextAddsNothingAndSaysNothing) {
    using Kind = platform::ClipboardContent::Kind;
    // Three contents with nothing to add: no content, a file list, and the text kind with an empty
    // string.
    const platform::ClipboardContent contents[] = {
        {Kind::Nothing, {}, {}, {}},
        {Kind::Files, {}, {"/home/user/report.txt"}, {}},
        {Kind::Text, {}, {}, {}},
    };
    for (const auto& content : contents) {
        parts.clipboard.content = content;
        EXPECT_FALSE(storage.AddToTemporaryFromClipboard(kCategoryKnowledge));
    }
    // The counts are still the start-up values: seven rows and eight popup entries.
    EXPECT_EQ(tables.TempCount, 7);
    EXPECT_EQ(parts.popupIds().size(), 8);
    EXPECT_TRUE(parts.notices.isEmpty());
    EXPECT_TRUE(parts.messages.shown.isEmpty());
}

TEST_F(TemporaryStorageTest, EveryFortyTwoPositionsAColumnBreakStartsAndTheKeysNeverLeaveTheirRange) {
    // Adding stops at the first false result, which is the refusal once the popup is full.
    int added = 0;
    while (parts.addFromClipboard(QString("text %1").arg(added)))
        ++added;

    // Positions 8 to 98: the breaks at 43 and 85 and 89 entries.
    EXPECT_EQ(added, 89);
    // Rows 8 to 98 are 91 rows; two of them are column breaks, which leaves the 89 texts counted
    // above.
    EXPECT_EQ(tables.TempCount, 98);
    // 98 plus 901 gives 999, so the rows and the key range end together.
    EXPECT_EQ(tables.temp(98).lClipKey, 999) << "the last key of the temporary range";
    // The break's position and the number of the text that follows it.
    for (const auto& [position, next] : {std::pair{43, 35}, std::pair{85, 76}}) {
        // Row 8 holds text 0, so before the first break row p holds text p minus 8; after the
        // break at 43 the offset is 9, giving text 35 at 44, and after the break at 85 it is 10,
        // giving text 76 at 86.
        const ClipRecord& brk = tables.temp(position);
        EXPECT_EQ(brk.bMenuStyle, kStyleColumnBreak) << position;
        EXPECT_EQ(brk.iMenuKind, 11) << position;
        EXPECT_EQ(brk.sMenuText, "-") << position;
        EXPECT_EQ(brk.lClipKey, position + 901) << position;
        EXPECT_EQ(tables.temp(position + 1).mUserText, QString("text %1").arg(next));
    }
    // 99 popup entries: the eight present at start-up plus the 91 added rows.
    EXPECT_EQ(store.entries(parts.popup()).size(), 99u);
    // The popup index matches the row, so index 43 is the first break.
    EXPECT_EQ(store.entries(parts.popup())[43].breakKind, platform::EntryBreak::BarColumn);
    // The full message appears exactly once, for the single refused add.
    EXPECT_EQ(parts.messages.shown, QStringList{TemporaryStorage::kFullMessage});
    EXPECT_EQ(tables.temp(98).mUserText, "text 88") << "the refused text changed nothing";
}

TEST_F(TemporaryStorageTest, MergingJoinsTheTextsInTheOrderAddedEachWithALineBreak) {
    for (const char* text : {"first", "second\r\nline", "third"})
        parts.addFromClipboard(text);
    parts.clipboard.holdText("what the user copied last");

    // Each text gets a CR LF after it, the last one included, and the result replaces both the
    // clipboard text and the execution's working text.
    EXPECT_TRUE(storage.MergeTemporaryEntries());
    EXPECT_EQ(parts.clipboard.content.text, "first\r\nsecond\r\nline\r\nthird\r\n");
    EXPECT_EQ(parts.execution->workingText, "first\r\nsecond\r\nline\r\nthird\r\n");
}

TEST_F(TemporaryStorageTest, MergingWithNothingStoredLeavesTheClipboardAlone) {
    parts.clipboard.holdText("keep me");
    EXPECT_FALSE(storage.MergeTemporaryEntries());
    EXPECT_EQ(parts.clipboard.content.text, "keep me");
    // writes counts clipboard writes, so zero also rules out writing the same text back.
    EXPECT_EQ(parts.clipboard.writes, 0);
}

TEST_F(TemporaryStorageTest, ClearingLeavesTheBuiltInsUnderTheRootEntryAndNumbersAgainFrom909) {
    parts.addFromClipboard("one");
    parts.addFromClipboard("two");
    const platform::MenuHandle before = parts.popup();

    // Two added entries make a popup that clearing has to replace.
    storage.ClearTemporaryEntries();

    EXPECT_EQ(tables.TempCount, 7);
    // Clearing destroys the old popup rather than emptying it, so the root entry has to be pointed
    // at the new one.
    EXPECT_FALSE(store.isMenu(before)) << "the old popup is gone";
    EXPECT_EQ(parts.popupIds(), (QList<qint32>{900, 902, 903, 904, 905, 906, 907, 908}));
    const platform::MenuHandle root = builder.CreateMenuHandle(menukeys::kRoot, kModeBuiltIn);
    const int at = store.indexOf(root, menukeys::kTemporaryItems);
    ASSERT_GE(at, 0);
    EXPECT_EQ(store.entries(root)[at].submenu, parts.popup()) << "the root entry opens the new popup";
    // Key 909 no longer resolves once the entries are gone.
    EXPECT_TRUE(storage.GetTemporaryEntryText(909).isEmpty());

    parts.addFromClipboard("three");
    // Numbering restarts: the next add takes row 8 and key 909 again.
    EXPECT_EQ(tables.temp(8).lClipKey, 909);
    EXPECT_EQ(parts.popupIds().back(), 909);
}

TEST_F(TemporaryStorageTest, EntriesAreFoundByKeyAndModeAndTheSaveListSkipsBreaks) {
    // Texts 0 to 34 fill rows 8 to 42, the break takes 43 and text 35 takes 44, so the template
    // lands at 45 with key 946.
    for (int i = 0; i < 36; ++i)
        parts.addFromClipboard(QString("knowledge %1").arg(i));
    // The 36th entry came after the break at 43; the template follows at 45.
    parts.addFromClipboard("a template", kCategoryTemplate);

    qint32 position = 0;
    // The optional out-parameter receives the row; an unknown key gives an empty text and sets it
    // to -1.
    EXPECT_EQ(storage.GetTemporaryEntryText(909, &position), "knowledge 0");
    EXPECT_EQ(position, 8);
    EXPECT_TRUE(storage.GetTemporaryEntryText(1500, &position).isEmpty());
    EXPECT_EQ(position, -1);
    EXPECT_EQ(storage.FindTemporaryEntry(909, kModeTemporary), 8);
    // Both key and mode must match: 909 is stored under the temporary mode, and a built-in such as
    // 905 is found under the built-in mode, at row 4.
    EXPECT_EQ(storage.FindTemporaryEntry(909, kModePersonal), -1);
    EXPECT_EQ(storage.FindTemporaryEntry(905, kModeBuiltIn), 4);

    const auto lines = storage.listLines();
    // 36 knowledge lines and one template line; neither the break nor the built-ins are listed.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines.front().key, 909);
    // Knowledge lines begin "KX> " and template lines "T > ".
    EXPECT_EQ(lines.front().text, "KX> knowledge 0");
    EXPECT_EQ(lines.back().key, 946);
    EXPECT_EQ(lines.back().text, "T > a template");
}

/// Saving entries into the item databases, on both engines.
class TemporarySavingTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        // Stopping here keeps the rest of the setup from running after the base skipped the engine
        // or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        parts = std::make_unique<test::TemporaryParts>(*tables, *builder, *db);
        // The folder "Letters" is added as a Personal item, made a folder through its style and
        // saved; its key is where the tests save to.
        const qint32 row = db->AddNewItemToTable("Letters", QString(), 5, kModePersonal, 15);
        ASSERT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        ASSERT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        folder = tables->clip(row).lClipKey;
        // The five texts take rows 8 to 12 and keys 909 to 913.
        for (const char* text : {"one", "two", "three", "four", "five"})
            parts->addFromClipboard(text);
    }

    qint32 storedItems(DbMode mode) {
        // The folder's own row is left out, so the count covers saved items only.
        return env->scalar(mode, "select count(*) from ClipboardItems where smenutext <> 'Letters'").toInt();
    }

    std::unique_ptr<test::TemporaryParts> parts;
    qint32 folder = 0;
};

TEST_P(TemporarySavingTest, ASavedEntryGetsAPersonalKeyAndMenuEntryAndStaysInTemporaryStorage) {
    const TemporaryStorage::Destination destination{kModePersonal, folder, kCategoryKnowledge};
    // Keys 910 and 911 are the second and third entries, "two" and "three".
    ASSERT_EQ(parts->storage->saveEntry(910, destination), Result::Saved);
    ASSERT_EQ(parts->storage->saveEntry(911, destination), Result::Saved);

    const qint32 folderLevel = tables->clip(tables->GetIndexFromClipKey(folder, kModePersonal)).iLevel;
    QList<qint32> keys;
    for (const char* caption : {"two", "three"}) {
        const qint32 key =
            env->scalar(kModePersonal,
                        QString("select lclipkey from ClipboardItems where smenutext = '%1'").arg(caption))
                .toInt();
        ASSERT_GE(key, 1000) << caption << ": a Personal key";
        const qint32 row = tables->GetIndexFromClipKey(key, kModePersonal);
        ASSERT_GE(row, 0) << caption;
        const ClipRecord& item = tables->clip(row);
        EXPECT_EQ(item.lParentKey, folder);
        // A saved item sits one level below its folder.
        EXPECT_EQ(item.iLevel, folderLevel + 1);
        EXPECT_EQ(item.iTextOrTemplate, kCategoryKnowledge);
        EXPECT_EQ(item.iMenuKind, kCategoryKnowledge);
        EXPECT_EQ(item.DBMode, kModePersonal);
        // The memo data read back under the new key is the entry's text.
        EXPECT_EQ(db->DBGetMemoData(kModePersonal, key, 1, 0).value_or(QString()), caption);
        keys << key;
    }
    EXPECT_EQ(storedItems(kModePersonal), 2);
    const platform::MenuHandle folderMenu = builder->CreateMenuHandle(folder, kModePersonal);
    for (const qint32 key : keys)
        EXPECT_GE(store.indexOf(folderMenu, key), 0) << key << " is in the folder's menu";
    // Saving copies: all twelve temporary rows remain, and 910 still gives "two".
    EXPECT_EQ(tables->TempCount, 12) << "the entries stay";
    EXPECT_EQ(parts->storage->GetTemporaryEntryText(910), "two");
}

TEST_P(TemporarySavingTest, AFailedSaveIsReportedAndLosesNothing) {
    // The row count taken before the saves shows later that a failed insert left no row behind.
    const qint32 rows = tables->ClipCount;
    // 950 is none of 909 to 913; the next two fail on the destination instead, a folder key the
    // table has no row for and the temporary mode as target.
    EXPECT_EQ(parts->storage->saveEntry(950, {kModePersonal, folder, kCategoryKnowledge}), Result::NotFound);
    EXPECT_EQ(parts->storage->saveEntry(909, {kModePersonal, 31000, kCategoryKnowledge}), Result::Failed)
        << "a folder the table does not know";
    EXPECT_EQ(parts->storage->saveEntry(909, {kModeTemporary, 15, kCategoryKnowledge}), Result::Failed);

    // Without the memo table the text write fails after the item row is made, so that row has to
    // be taken back from both the table and the database.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    EXPECT_EQ(parts->storage->saveEntry(909, {kModePersonal, folder, kCategoryKnowledge}), Result::Failed);
    EXPECT_EQ(tables->ClipCount, rows) << "no row of an unsaved item stays in the table";
    EXPECT_EQ(storedItems(kModePersonal), 0) << "the item row went back with its text";
    EXPECT_EQ(parts->storage->GetTemporaryEntryText(909), "one");
    EXPECT_TRUE(env->profile.logText().contains("DBInsertClip")) << env->profile.logText().toStdString();
}

// Each test runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TemporarySavingTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
