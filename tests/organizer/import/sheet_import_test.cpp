/*
 * Tests SheetImport against both item databases on each engine. import builds entries from
 * clipboard text with the Import purpose and runs SheetImport with a destination, duplicate rule,
 * encryption flag and rows per transaction. The helpers read results both from the in-memory item
 * tables (rowOf, keyOf) and straight from the database by SQL (stored, storedBody, historyBody,
 * storedCount), so most checks cover both sides. poison installs a trigger that rejects one
 * caption, making the transaction holding a chosen row fail. RecordAtCommit copies the progress
 * record in the middle of a run to stand for a program killed right after a commit.
 */
#include "StoreFixture.h"
#include "organizer/import/CopiedRange.h"
#include "organizer/import/SheetEntries.h"
#include "organizer/import/SheetImport.h"
#include "platform/MenuStore.h"
#include "store/Escaping.h"
#include "store/ItemWriteBatch.h"
#include "store/MenuSync.h"

#include <QFile>
#include <QSet>

using namespace mivora;
using namespace mivora::import;

namespace {

// Parent key 5 in the Personal database with the knowledge category; tests find the folders an
// import makes at the top with keyOf(5, caption).
constexpr ImportDestination kPersonalKnowledge{kModePersonal, 5, kCategoryKnowledge};

/// Both item databases on one engine, the built-in rows, and popups kept by a real menu builder; imports
/// go below a root entry unless a test picks another folder.
class SheetImportTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
    }

    // rowsPerTransaction defaults to SheetImport's own constant. Tests of stopping pass a small
    // number, so that a failing row falls in a later transaction than the rows before it.
    ImportOutcome import(const QString& text, DuplicateRule rule,
                         ImportLayout layout = ImportLayout::FolderColumns,
                         const ImportDestination& destination = kPersonalKnowledge, bool encrypt = false,
                         qint32 rowsPerTransaction = SheetImport::kRowsPerTransaction) {
        const SheetEntries sheet =
            SheetEntries::build(CopiedRange::read(text), layout, SheetEntries::Purpose::Import);
        return SheetImport(*tables, *db, builder.get(), rowsPerTransaction)
            .run(sheet, destination, rule, encrypt);
    }

    /// The row of the item with this caption below this parent (the latest), or -1.
    qint32 rowOf(qint32 parentKey, const QString& caption) const {
        // Scans from the last row down to just past SystemItemBoundary, so the newest match wins
        // and no built-in row is ever returned. The caption comparison is exact and case
        // sensitive.
        for (qint32 row = tables->ClipCount; row > tables->SystemItemBoundary; --row)
            if (tables->clip(row).lParentKey == parentKey && tables->clip(row).sMenuText == caption)
                return row;
        return -1;
    }
    // Returns 0 for "not found"; tests guard against it with ASSERT_NE before using the key.
    qint32 keyOf(qint32 parentKey, const QString& caption) const {
        const qint32 row = rowOf(parentKey, caption);
        return row < 0 ? 0 : tables->clip(row).lClipKey;
    }
    // The column name and key are placed into the SQL text; rows marked itemDeleted are not
    // counted as stored.
    QVariant stored(DbMode mode, const QString& column, qint32 key) {
        return env->scalar(mode,
                           QString("select %1 from ClipboardItems where lclipkey = %2 and itemDeleted is "
                                   "null")
                               .arg(column)
                               .arg(key));
    }
    // Joins on the item's current versionnumber, so only the body of the version the item points
    // at is returned.
    QString storedBody(DbMode mode, qint32 key) {
        return env
            ->scalar(mode,
                     QString("select m.musertext from ClipboardMemo m, ClipboardItems i where m.lmemokey = "
                             "i.lclipkey and m.versionnumber = i.versionnumber and i.lclipkey = %1")
                         .arg(key))
            .toString();
    }
    // ClipboardMemoHistory holds the bodies of earlier versions, one row per key and version
    // number.
    QString historyBody(DbMode mode, qint32 key, qint16 version) {
        return env
            ->scalar(mode, QString("select musertext from ClipboardMemoHistory where lmemokey = %1 and "
                                   "versionnumber = %2")
                               .arg(key)
                               .arg(version))
            .toString();
    }
    // Counts every row of ClipboardItems, including any marked deleted.
    qint64 storedCount(DbMode mode) {
        return env->scalar(mode, "select count(*) from ClipboardItems").toLongLong();
    }
    /// Makes the Personal database refuse to insert or update (`event`) an item captioned "poison".
    void poison(const QString& event) {
        // SQLite can abort from the trigger body itself. PostgreSQL needs a trigger function,
        // which is created on every call, so tests drop both the trigger and the function before
        // they poison again.
        if (GetParam() == test::EngineParam::Sqlite) {
            env->execute(kModePersonal, QString("create trigger poison before %1 on ClipboardItems when "
                                                "new.smenutext = 'poison' begin select raise(abort, "
                                                "'poisoned row'); end")
                                            .arg(event));
            return;
        }
        env->execute(kModePersonal,
                     "create function poison() returns trigger language plpgsql as $$ begin if "
                     "new.smenutext = 'poison' then raise exception 'poisoned row'; end if; "
                     "return new; end $$");
        env->execute(kModePersonal, QString("create trigger poison before %1 on ClipboardItems for each row "
                                            "execute function poison()")
                                        .arg(event));
    }
    // Reads the popup the menu builder holds for this parent, so tests can check that new folders
    // and items joined the menus.
    QStringList menuCaptions(qint32 parentKey, DbMode mode) {
        QStringList captions;
        for (const auto& entry : store.entries(builder->CreateMenuHandle(parentKey, mode)))
            captions << entry.text;
        return captions;
    }
};

// The three rows make the folders Clients, Acme and Zeta and the items Phone and Fax. Zeta's N/A
// makes no item, so five rows are stored and two items are reported.
TEST_P(SheetImportTest, FolderColumnsCreateEachFolderOnceAndStoreTheItemsEverywhere) {
    const ImportOutcome outcome =
        import("Clients\tAcme\tPhone\t555\r\n\t\tFax\t556\r\n\tZeta\tPhone\tN/A\r\n", DuplicateRule::Append);
    ASSERT_EQ(outcome.status, ImportOutcome::Status::Done) << env->profile.logText().toStdString();
    EXPECT_EQ(outcome.message, "2 items added.");
    EXPECT_EQ(outcome.foldersCreated, 3);

    const qint32 clients = keyOf(5, "Clients");
    const qint32 acme = keyOf(clients, "Acme");
    const qint32 zeta = keyOf(clients, "Zeta");
    ASSERT_NE(clients, 0);
    ASSERT_NE(acme, 0);
    // An "N/A" value stores no item, but its folders are made.
    ASSERT_NE(zeta, 0);
    EXPECT_EQ(rowOf(zeta, "Phone"), -1);
    EXPECT_EQ(storedCount(kModePersonal), 5);

    struct Expect {
        qint32 parent;
        QString caption;
        qint32 style;
        qint16 level;
        QString body;
    };
    // Levels count down from the destination: the folder below key 5 is level 1, Acme is 2, and
    // its items are 3. Every row takes the destination's category.
    for (const Expect& e :
         {Expect{5, "Clients", kStyleFolder, 1, ""}, Expect{clients, "Acme", kStyleFolder, 2, ""},
          Expect{acme, "Phone", kStyleText, 3, "555"}, Expect{acme, "Fax", kStyleText, 3, "556"}}) {
        SCOPED_TRACE(e.caption.toStdString());
        const qint32 row = rowOf(e.parent, e.caption);
        ASSERT_GE(row, 0);
        const ClipRecord& r = tables->clip(row);
        EXPECT_EQ(GetDBModeFromKey(r.lClipKey), kModePersonal);
        EXPECT_EQ(r.bMenuStyle, e.style);
        EXPECT_EQ(r.iLevel, e.level);
        EXPECT_EQ(r.iTextOrTemplate, kCategoryKnowledge);
        EXPECT_EQ(r.mUserText, e.body);
        EXPECT_EQ(stored(kModePersonal, "smenutext", r.lClipKey).toString(), e.caption);
        EXPECT_EQ(stored(kModePersonal, "lparentkey", r.lClipKey).toInt(), e.parent);
        EXPECT_EQ(stored(kModePersonal, "bmenustyle", r.lClipKey).toInt(), e.style);
        EXPECT_EQ(stored(kModePersonal, "ilevel", r.lClipKey).toInt(), e.level);
        EXPECT_EQ(stored(kModePersonal, "icategory", r.lClipKey).toInt(), kCategoryKnowledge);
        if (e.style == kStyleText) {
            EXPECT_EQ(storedBody(kModePersonal, r.lClipKey), e.body);
        }
    }
    EXPECT_TRUE(
        tables->clip(rowOf(acme, "Fax")).fullyQualifiedName.toString().endsWith("Clients > Acme > Fax"));
    // Acme's popup holds Phone and Fax; Clients' popup holds Acme and Zeta.
    EXPECT_EQ(menuCaptions(acme, kModePersonal).size(), 2);
    EXPECT_EQ(menuCaptions(clients, kModePersonal).size(), 2);
}

// Each case gets its own folder, so earlier cases' items never match. The first import stores
// Phone = 555, and the second applies the rule. Its trailing N/A row keeps the sheet at two rows,
// since one row alone is too few, without storing anything.
TEST_P(SheetImportTest, DuplicateRulesDecideWhatHappensToAnExistingItem) {
    struct Case {
        const char* name;
        DuplicateRule rule;
        bool encrypt;
        QString second; // imported after "<folder>\tPhone\t555"; a row of "N/A" makes a sheet of two rows
        QString caption;
        QString body;
        qint16 encrypted;
        QString message;
    };
    // Updates and appends count as items added. In the append case, the row of tabs repeats 999
    // from above, so 999 is appended twice to the one item, which is counted once. Lowercase "na"
    // is treated like N/A.
    const Case cases[] = {
        {"ignore", DuplicateRule::Ignore, true, "%1\tPHONE\t999\r\n\t\tN/A\r\n", "Phone", "555", 0,
         "0 items added."},
        {"update takes the sheet's letter case", DuplicateRule::Update, false,
         "%1\tPHONE\t999\r\n\t\tN/A\r\n", "PHONE", "999", 0, "1 items added."},
        {"update with Encrypt", DuplicateRule::Update, true, "%1\tphone\t999\r\n\t\tN/A\r\n", "phone", "999",
         1, "1 items added."},
        {"append; a row of tabs appends the same value again", DuplicateRule::Append, false,
         "%1\tPhone\t999\r\n\t\t\r\n", "Phone", "555, 999, 999", 0, "1 items added."},
        {"N/A or an empty value changes nothing", DuplicateRule::Update, false,
         "%1\tPhone\tna\r\n%1\tPhone\t\r\n", "Phone", "555", 0, "0 items added."},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString("Folder%1").arg(index++);
        ASSERT_EQ(import(folder + "\tPhone\t555\r\n\t\tN/A\r\n", DuplicateRule::Append).message,
                  "1 items added.");
        const ImportOutcome outcome =
            import(c.second.arg(folder), c.rule, ImportLayout::FolderColumns, kPersonalKnowledge, c.encrypt);
        EXPECT_EQ(outcome.message, c.message);
        const qint32 folderKey = keyOf(5, folder);
        const qint32 row = rowOf(folderKey, c.caption);
        ASSERT_GE(row, 0);
        // Item keys match regardless of case, so the second import must change or leave the
        // existing item, never add one beside it.
        EXPECT_EQ(rowOf(folderKey, c.caption == "Phone" ? "PHONE" : "Phone"), -1) << "a second item was made";
        const ClipRecord& r = tables->clip(row);
        EXPECT_EQ(r.mUserText, c.body);
        EXPECT_EQ(r.itemencrypted, c.encrypted);
        EXPECT_EQ(stored(kModePersonal, "smenutext", r.lClipKey).toString(), c.caption);
        EXPECT_EQ(stored(kModePersonal, "itemencrypted", r.lClipKey).toInt(), c.encrypted);
        // Reads the body back through the database layer with the item's version and encryption
        // flag, so the encrypted case shows the text can be read back.
        EXPECT_EQ(
            db->DBGetMemoData(kModePersonal, r.lClipKey, r.iversion, r.itemencrypted).value_or(QString()),
            c.body);
    }
}

TEST_P(SheetImportTest, FolderCaptionsKeepTheirCaseItemCaptionsDoNot) {
    // Two folders that differ in case; a key met twice under one folder is added once and then updated; the
    // second change of an item this import made counts it once.
    const ImportOutcome outcome =
        import("Acme\tPhone\t1\r\nACME\tPhone\t2\r\nAcme\tphone\t3\r\n", DuplicateRule::Update);
    // The two items added are Acme/phone and ACME/Phone. Row 3 matches Acme exactly and updates
    // its Phone, taking the caption "phone", body 3 and version 2.
    EXPECT_EQ(outcome.message, "2 items added.");
    const qint32 acme = keyOf(5, "Acme");
    const qint32 upper = keyOf(5, "ACME");
    ASSERT_NE(acme, 0);
    ASSERT_NE(upper, 0);
    EXPECT_NE(acme, upper);
    const qint32 phone = keyOf(acme, "phone");
    ASSERT_NE(phone, 0);
    EXPECT_EQ(rowOf(acme, "Phone"), -1);
    EXPECT_EQ(storedBody(kModePersonal, phone), "3");
    EXPECT_EQ(stored(kModePersonal, "versionnumber", phone).toInt(), 2);
    EXPECT_EQ(tables->clip(rowOf(acme, "phone")).iversion, 2);
    EXPECT_EQ(storedBody(kModePersonal, keyOf(upper, "Phone")), "2");

    // A folder whose caption equals a key below the same parent is the existing item.
    const qint64 before = storedCount(kModePersonal);
    // With two columns these rows are keys, not folders. "acme" and "Acme" both match the existing
    // folder Acme below key 5 regardless of case, so Ignore stores nothing.
    EXPECT_EQ(import("acme\tx\r\nAcme\ty\r\n", DuplicateRule::Ignore).message, "0 items added.");
    EXPECT_EQ(storedCount(kModePersonal), before);
}

// NA and Zeta's empty Phone store nothing. The first run makes folders Acme and Zeta plus one item
// in each: four rows. The second run finds all four by caption and creates nothing, not even
// folders.
TEST_P(SheetImportTest, IdentityLayoutImportedTwiceUnderIgnoreCreatesNothingTheSecondTime) {
    const QString sheet = "IDENTITY\tPhone\tFax\r\nAcme\t555\tNA\r\nZeta\t\t557\r\n";
    EXPECT_EQ(import(sheet, DuplicateRule::Ignore, ImportLayout::IdentityHeaders).message, "2 items added.");
    const qint64 count = storedCount(kModePersonal);
    const qint32 rows = tables->ClipCount;
    EXPECT_EQ(count, 4);
    EXPECT_NE(keyOf(keyOf(5, "Acme"), "Phone"), 0);
    EXPECT_NE(keyOf(keyOf(5, "Zeta"), "Fax"), 0);
    EXPECT_EQ(import(sheet, DuplicateRule::Ignore, ImportLayout::IdentityHeaders).message, "0 items added.");
    EXPECT_EQ(storedCount(kModePersonal), count);
    EXPECT_EQ(tables->ClipCount, rows);
}

TEST_P(SheetImportTest, AnEmptyFolderCellMakesNoFolderAndNamesItsRows) {
    // Row 2 leaves the inner folder empty, row 3 the outer one, row 4 both; row 5 has none empty.
    const QString sheet = "IDENTITY\tIDENTITY\tPhone\r\nAcme\t\t555\r\n\tSub\t556\r\n \t\t557\r\n"
                          "Beta\tInner\t558\r\n";
    const ImportOutcome outcome = import(sheet, DuplicateRule::Append, ImportLayout::IdentityHeaders);
    EXPECT_EQ(outcome.message, "4 items added.");
    // The reported numbers count the header as row 1, one more than the entries' source rows. A
    // cell of blanks counts as empty. Each item goes to the folders that are present: row 3's into
    // Sub below key 5, row 4's straight into key 5.
    EXPECT_EQ(outcome.rowsWithEmptyFolder, (std::vector<qint32>{2, 3, 4}));
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardItems where trim(smenutext) = '' "
                                         "or smenutext is null")
                  .toInt(),
              0);
    for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row)
        EXPECT_FALSE(tables->clip(row).sMenuText.trimmed().isEmpty()) << "row " << row;
    const qint32 acme = keyOf(5, "Acme");
    EXPECT_EQ(storedBody(kModePersonal, keyOf(acme, "Phone")), "555") << "straight into the folder named";
    EXPECT_EQ(storedBody(kModePersonal, keyOf(keyOf(5, "Sub"), "Phone")), "556");
    EXPECT_EQ(storedBody(kModePersonal, keyOf(5, "Phone")), "557");
    EXPECT_EQ(storedBody(kModePersonal, keyOf(keyOf(keyOf(5, "Beta"), "Inner"), "Phone")), "558");

    // The note uses "rows" with a list and "row" with a single number, and is empty for no rows.
    const QString note = emptyFolderNote(outcome.rowsWithEmptyFolder);
    EXPECT_TRUE(note.contains("rows 2, 3, 4 ")) << note.toStdString();
    EXPECT_TRUE(emptyFolderNote({}).isEmpty());
    EXPECT_TRUE(emptyFolderNote({7}).contains("row 7 ")) << emptyFolderNote({7}).toStdString();
}

// Key 3 of the Shared database. Its keys fall below -1, as the ASSERT requires. The folder and
// both items carry category 16 in the tables and in icategory, and the Personal database stays
// empty.
TEST_P(SheetImportTest, TemplatesFolderOfTheSharedDatabaseGivesCategory16) {
    const ImportOutcome outcome = import("Snippets\tHello\tWorld\r\n\tBye\tNow\r\n", DuplicateRule::Append,
                                         ImportLayout::FolderColumns, {kModeShared, 3, kCategoryTemplate});
    EXPECT_EQ(outcome.message, "2 items added.");
    const qint32 snippets = keyOf(3, "Snippets");
    ASSERT_LT(snippets, -1);
    for (const qint32 key : {snippets, keyOf(snippets, "Hello"), keyOf(snippets, "Bye")}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(GetDBModeFromKey(key), kModeShared);
        EXPECT_EQ(tables->clip(tables->GetIndexFromClipKey(key, kModeShared)).iTextOrTemplate, 16);
        EXPECT_EQ(stored(kModeShared, "icategory", key).toInt(), 16);
    }
    EXPECT_EQ(storedCount(kModePersonal), 0);
}

// Clears the cached body and renames the memo table, so the existing text cannot be read. The
// Append then leaves the item's body, version and uncached state as they were, logs under
// frmImport.SaveAndExit, and still ends Done with nothing added.
TEST_P(SheetImportTest, AppendToATextThatCannotBeReadLeavesTheItemAlone) {
    ASSERT_EQ(import("Acme\tPhone\t555\r\n\t\tN/A\r\n", DuplicateRule::Append).message, "1 items added.");
    const qint32 row = rowOf(keyOf(5, "Acme"), "Phone");
    ClipRecord& item = tables->clip(row);
    item.bCached = false;
    item.mUserText.clear();
    env->execute(kModePersonal, "alter table ClipboardMemo rename to MemoAside");
    const ImportOutcome outcome = import("Acme\tPhone\t999\r\n\t\tN/A\r\n", DuplicateRule::Append);
    // Renamed back before the checks, because storedBody joins ClipboardMemo.
    env->execute(kModePersonal, "alter table MemoAside rename to ClipboardMemo");

    EXPECT_EQ(outcome.status, ImportOutcome::Status::Done);
    EXPECT_EQ(outcome.message, "0 items added.");
    EXPECT_TRUE(env->profile.logText().contains("frmImport.SaveAndExit"))
        << env->profile.logText().toStdString();
    EXPECT_EQ(storedBody(kModePersonal, item.lClipKey), "555");
    EXPECT_EQ(item.iversion, 1);
    EXPECT_FALSE(item.bCached);
}

TEST_P(SheetImportTest, ImportThatWouldNotFitIsRefusedBeforeAnythingIsWritten) {
    // Keys 1001..32760 taken: seven of the Personal range are left.
    env->execute(
        kModePersonal,
        "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
        "versionnumber) with recursive k(n) as (select 1001 union all select n + 1 from k where n < 32760) "
        "select n, 0, 99999, 'filler', 1, 15, 1 from k");
    // Seven keys below one new folder need eight new rows, one more than there is room for, so the
    // import must refuse before it writes any folder, item or popup entry.
    QString sheet;
    for (int i = 1; i <= 7; ++i)
        sheet += QString("Folder\tKey%1\tvalue\r\n").arg(i);
    const qint32 rows = tables->ClipCount;
    const ImportOutcome outcome = import(sheet, DuplicateRule::Append);
    EXPECT_EQ(outcome.status, ImportOutcome::Status::Refused);
    EXPECT_EQ(outcome.message,
              "Nothing was imported: the sheet needs 8 new folders and items, but the Personal "
              "database has room for only 7 more.");
    EXPECT_EQ(tables->ClipCount, rows);
    EXPECT_EQ(
        env->scalar(kModePersonal, "select count(*) from ClipboardItems where smenutext <> 'filler'").toInt(),
        0);
    EXPECT_TRUE(menuCaptions(5, kModePersonal).isEmpty());
}

/// The menus of the fixture, and a copy of the import's progress record taken as the item `caption` joins
/// them: the record as it stands when a transaction has committed and before it is recorded, which is what a
/// program killed at that moment leaves.
class RecordAtCommit : public MenuSync {
public:
    // Holds references only: the wrapped menus and tables must outlive it.
    RecordAtCommit(MenuSync& menus, const ItemTables& tables, QString caption)
        : m_menus(menus), m_tables(tables), m_caption(std::move(caption)) {}
    // Forwards first, so the real menus stay in step, then copies the progress file when the named
    // caption is added. If the file cannot be opened, copy stays empty, which the test catches
    // with ASSERT_FALSE.
    void itemAdded(qint32 row) override {
        m_menus.itemAdded(row);
        if (m_tables.clip(row).sMenuText == m_caption) {
            QFile record(SheetImport::defaultProgressPath());
            if (record.open(QIODevice::ReadOnly))
                copy = record.readAll();
        }
    }
    // The other overrides forward unchanged, so popups behave as with the plain builder.
    void itemUpdated(qint32 row) override { m_menus.itemUpdated(row); }
    void DeleteFromMenu(DbMode mode, qint32 key, qint32 parentKey) override {
        m_menus.DeleteFromMenu(mode, key, parentKey);
    }
    void DestroyMenuHandle(qint32 parentKey, DbMode& mode) override {
        m_menus.DestroyMenuHandle(parentKey, mode);
    }
    QByteArray copy;

private:
    MenuSync& m_menus;
    const ItemTables& m_tables;
    QString m_caption;
};

// An import stopped half-way and run again with Append goes on after the rows it stored and says how far
// the earlier run came; no text is doubled, also not those of a transaction that committed just before the
// program ended, whose record never said so.
TEST_P(SheetImportTest, AnInterruptedImportRunAgainGoesOnAfterWhatItStoredAndDoublesNothing) {
    struct Case {
        const char* folder;
        bool killedAfterCommit;
        const char* note;
    };
    // Refused: rows 0 to 3 commit, row 4 fails, and the record says 4 of 5, so the rerun adds only
    // poison. Killed: the record copied when k4 was added still says 2 of 5. Restoring it makes
    // the rerun start at row 2, yet it reports one item added.
    const Case cases[] = {
        {"Refused", false,
         "An earlier import stopped after 4 of 5 rows; those rows are not imported again. 1 items added."},
        {"Killed", true,
         "An earlier import stopped after 2 of 5 rows; those rows are not imported again. 1 items added."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Two rows per transaction: rows 0-1 and 2-3 commit, the one of row 4 is refused.
        const QString text =
            QString("%1\tk1\tv1\r\n\tk2\tv2\r\n\tk3\tv3\r\n\tk4\tv4\r\n\tpoison\tv5\r\n").arg(c.folder);
        const SheetEntries sheet = SheetEntries::build(CopiedRange::read(text), ImportLayout::FolderColumns,
                                                       SheetEntries::Purpose::Import);
        // The trigger rejects the insert of "poison", so the transaction holding row 4 fails and
        // the run stops.
        poison("insert");
        RecordAtCommit menus(*builder, *tables, "k4");
        const ImportOutcome first =
            SheetImport(*tables, *db, &menus, 2).run(sheet, kPersonalKnowledge, DuplicateRule::Append, false);
        ASSERT_EQ(first.status, ImportOutcome::Status::Stopped);
        // PostgreSQL needs the table name to drop a trigger, and its function is dropped too, so
        // the next poison call can create it again.
        env->execute(kModePersonal, GetParam() == test::EngineParam::Sqlite
                                        ? "drop trigger poison"
                                        : "drop trigger poison on ClipboardItems");
        if (GetParam() == test::EngineParam::Postgres)
            env->execute(kModePersonal, "drop function poison()");
        // Writing the copy back replaces the record the stopped run left with the one taken right
        // after the second commit.
        if (c.killedAfterCommit) {
            ASSERT_FALSE(menus.copy.isEmpty());
            QFile record(SheetImport::defaultProgressPath());
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write(menus.copy);
        }

        const ImportOutcome again = SheetImport(*tables, *db, builder.get(), 2)
                                        .run(sheet, kPersonalKnowledge, DuplicateRule::Append, false);
        EXPECT_EQ(again.status, ImportOutcome::Status::Done);
        EXPECT_EQ(again.message, c.note);
        const qint32 folder = keyOf(5, c.folder);
        const QStringList keys{"k1", "k2", "k3", "k4", "poison"};
        // With Append, a row imported twice would give "v3, v3", so exact bodies show that no row
        // was applied again.
        for (int i = 0; i < keys.size(); ++i) {
            const qint32 row = rowOf(folder, keys[i]);
            ASSERT_GE(row, 0) << keys[i].toStdString();
            EXPECT_EQ(storedBody(kModePersonal, tables->clip(row).lClipKey), QString("v%1").arg(i + 1))
                << keys[i].toStdString();
        }
        // This also makes each case, and the sheet after the loop, start without a record.
        EXPECT_FALSE(QFile::exists(SheetImport::defaultProgressPath()))
            << "a finished import leaves no record";
    }

    // A record of another sheet is told of, and decides nothing about this one.
    poison("insert");
    const QString other = "Other\tk\tv\r\n\tpoison\tv\r\n";
    // One row per transaction: row 0 commits and the poison row stops the run, leaving a record of
    // 1 of 2 rows.
    ASSERT_EQ(import(other, DuplicateRule::Append, ImportLayout::FolderColumns, kPersonalKnowledge, false, 1)
                  .status,
              ImportOutcome::Status::Stopped);
    // "Fresh" does not begin with the rows of "Other", so both of its rows are imported and the
    // message tells of the other record.
    const ImportOutcome unrelated = import("Fresh\tk\tv\r\n\tk2\tv\r\n", DuplicateRule::Append);
    EXPECT_EQ(unrelated.message,
              "An earlier import stopped after 1 of 2 rows; this sheet does not begin with the "
              "rows it stored, so all of its rows are imported. 2 items added.");
}

TEST_P(SheetImportTest, FailedTransactionStopsTheImportAndKeepsWhatWasStoredBefore) {
    poison("insert");
    // Two sheet rows per transaction: rows 0 and 1 are committed, the transaction of rows 2 and 3 fails.
    const ImportOutcome outcome =
        import("F\tk1\tv\r\n\tk2\tv\r\n\tk3\tv\r\n\tpoison\tv\r\n\tk5\tv\r\n", DuplicateRule::Append,
               ImportLayout::FolderColumns, kPersonalKnowledge, false, 2);
    EXPECT_EQ(outcome.status, ImportOutcome::Status::Stopped);
    EXPECT_EQ(outcome.message,
              "The import stopped after 2 of 5 rows; 2 items added. The error log says why.");
    EXPECT_TRUE(env->profile.logText().contains("frmImport.SaveAndExit"))
        << env->profile.logText().toStdString();
    const qint32 folder = keyOf(5, "F");
    ASSERT_NE(folder, 0);
    EXPECT_NE(keyOf(folder, "k2"), 0);
    EXPECT_EQ(rowOf(folder, "k3"), -1);
    EXPECT_EQ(storedCount(kModePersonal), 3);
    EXPECT_EQ(menuCaptions(folder, kModePersonal).size(), 2);
}

TEST_P(SheetImportTest, WritesBeyondOneStatementLandOnTheirOwnItems) {
    // One row more than a statement carries on a server (and ten statements and more in a file), and the
    // folder: the last items' rows and bodies end in a statement of their own, and so do the updates of the
    // second import.
    const int count = ItemWriteBatch::kRowsPerStatement + 1;
    QString first;
    QString second;
    for (int i = 0; i < count; ++i) {
        first += QString("Batch\tKey %1\tfirst %1\r\n").arg(i);
        second += QString("Batch\tKey %1\tsecond %1\r\n").arg(i);
    }
    const QString added = QString("%1 items added.").arg(count);
    ASSERT_EQ(import(first, DuplicateRule::Append).message, added) << env->profile.logText().toStdString();
    ASSERT_EQ(import(second, DuplicateRule::Append).message, added) << env->profile.logText().toStdString();

    const qint32 folder = keyOf(5, "Batch");
    ASSERT_NE(folder, 0);
    QSet<qint32> keys;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const qint32 row = rowOf(folder, QString("Key %1").arg(i));
        ASSERT_GE(row, 0);
        keys.insert(tables->clip(row).lClipKey);
        // Each item reaches version 2 after the two appends, one per import.
        EXPECT_EQ(tables->clip(row).iversion, 2);
    }
    // Every stored item carries the texts of its own sheet row, as its caption's number tells.
    EXPECT_EQ(env->scalar(kModePersonal,
                          "select count(*) from ClipboardItems i, ClipboardMemo m where m.lmemokey = "
                          "i.lclipkey and m.versionnumber = i.versionnumber and i.versionnumber = 2 and "
                          "m.musertext = 'first ' || substr(i.smenutext, 5) || ', second ' || "
                          "substr(i.smenutext, 5)")
                  .toInt(),
              count);
    // Version 1 of each body stays in history as the first text alone.
    EXPECT_EQ(env->scalar(kModePersonal,
                          "select count(*) from ClipboardItems i, ClipboardMemoHistory h where h.lmemokey = "
                          "i.lclipkey and h.versionnumber = 1 and h.musertext = 'first ' || "
                          "substr(i.smenutext, 5)")
                  .toInt(),
              count);
    // Distinct, non-zero keys show that no two items shared a key. The stored rows are the items
    // plus the Batch folder.
    EXPECT_EQ(keys.size(), count);
    EXPECT_FALSE(keys.contains(0));
    EXPECT_EQ(storedCount(kModePersonal), count + 1);
}

// Three rows append to one item inside a single transaction, each making a new version. The
// current body is version 3, versions 1 and 2 stay in history, and ClipboardMemo keeps one row for
// the key.
TEST_P(SheetImportTest, ItemWrittenThreeTimesInOneTransactionKeepsEveryVersion) {
    ASSERT_EQ(import("Acme\tPhone\t1\r\n\tPhone\t2\r\n\tPhone\t3\r\n", DuplicateRule::Append).message,
              "1 items added.");
    const qint32 phone = keyOf(keyOf(5, "Acme"), "Phone");
    ASSERT_NE(phone, 0);
    EXPECT_EQ(stored(kModePersonal, "versionnumber", phone).toInt(), 3);
    EXPECT_EQ(storedBody(kModePersonal, phone), "1, 2, 3");
    EXPECT_EQ(historyBody(kModePersonal, phone, 1), "1");
    EXPECT_EQ(historyBody(kModePersonal, phone, 2), "1, 2");
    EXPECT_EQ(env->scalar(kModePersonal,
                          QString("select count(*) from ClipboardMemo where lmemokey = %1").arg(phone))
                  .toInt(),
              1);
}

TEST_P(SheetImportTest, TextsWithQuotesBackslashesAndOtherScriptsAreStoredAsWritten) {
    const QStringList allTexts = {
        "O'Brien's '' quote", R"(C:\path\n \\ \' end\)", "?, $1 and :name look like placeholders",
        QString::fromUtf8("Grüße ß Ωμέγα 日本語 😀"), QString("nul") + QChar(0) + "inside"};
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        const QString top = encrypt ? "Enciphered" : "Plain";
        // An enciphered text passes through the single-byte code page, which has no other scripts.
        QStringList texts = allTexts;
        if (encrypt)
            texts[3] = QString::fromUtf8("Grüße ß € œ");
        QString first;
        QString second;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            first += top + "\t" + texts[i] + "\t" + texts[i] + "\r\n";
            // Shifting bodies by one gives every item a different body in the second sheet, so
            // Update rewrites each of them.
            second += top + "\t" + texts[i] + "\t" + texts[(i + 1) % texts.size()] + "\r\n";
        }
        // The first import inserts, the second rewrites every item.
        ASSERT_EQ(
            import(first, DuplicateRule::Append, ImportLayout::FolderColumns, kPersonalKnowledge, encrypt)
                .status,
            ImportOutcome::Status::Done)
            << env->profile.logText().toStdString();
        ASSERT_EQ(
            import(second, DuplicateRule::Update, ImportLayout::FolderColumns, kPersonalKnowledge, encrypt)
                .status,
            ImportOutcome::Status::Done)
            << env->profile.logText().toStdString();
        const qint32 folder = keyOf(5, top);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            const qint32 row = rowOf(folder, texts[i]);
            ASSERT_GE(row, 0);
            const ClipRecord& r = tables->clip(row);
            EXPECT_EQ(
                db->DBGetMemoData(kModePersonal, r.lClipKey, r.iversion, r.itemencrypted).value_or(QString()),
                texts[(i + 1) % texts.size()]);
            // The stored caption column holds the text in the form UnescapeDBText undoes, which
            // must give back the sheet's text.
            EXPECT_EQ(UnescapeDBText(stored(kModePersonal, "smenutext", r.lClipKey).toString()), texts[i]);
        }
    }
}

TEST_P(SheetImportTest, FailureInsideALaterStatementStopsAtItsTransaction) {
    // Three transactions of 150 rows, each more than one statement; row 260 (in the second transaction's
    // second statement) cannot be stored, first as a new item, then as an update.
    constexpr int kRows = 450;
    constexpr int kPoisoned = 260;
    // Row i has key k<i>, except row 260, whose key is "poison"; its value is "<value> <i>".
    auto sheet = [&](const QString& folder, const QString& value) {
        QString text;
        for (int i = 0; i < kRows; ++i)
            text += QString(folder + "\t%1\t%2 %3\r\n")
                        .arg(i == kPoisoned ? QString("poison") : QString("k%1").arg(i))
                        .arg(value)
                        .arg(i);
        return text;
    };
    const QString stopped =
        "The import stopped after 150 of 450 rows; 150 items added. The error log says why.";
    struct Case {
        const char* event;
        DuplicateRule rule;
    };
    for (const Case& c : {Case{"insert", DuplicateRule::Append}, Case{"update", DuplicateRule::Update}}) {
        SCOPED_TRACE(c.event);
        const QString folderCaption = c.event;
        // For updates, a first import without the trigger stores all 450 items with "old" values,
        // so that the poisoned run updates them.
        if (QString(c.event) == "update")
            ASSERT_EQ(import(sheet(folderCaption, "old"), DuplicateRule::Append).status,
                      ImportOutcome::Status::Done)
                << env->profile.logText().toStdString();
        poison(c.event);
        const qint64 before = storedCount(kModePersonal);
        // At 150 rows per transaction the first commits rows 0 to 149, and the second fails at row
        // 260, taking its rows 150 to 259 with it.
        const ImportOutcome outcome = import(sheet(folderCaption, "new"), c.rule, ImportLayout::FolderColumns,
                                             kPersonalKnowledge, false, 150);
        EXPECT_EQ(outcome.status, ImportOutcome::Status::Stopped);
        EXPECT_EQ(outcome.rowsStored, 150);
        EXPECT_EQ(outcome.message, stopped);
        const qint32 folder = keyOf(5, folderCaption);
        ASSERT_NE(folder, 0);
        // Samples each side of the first boundary, the row just before the failing one, and the
        // last row. Under Append only rows below 150 exist. Under Update those rows hold "new" and
        // the others keep "old", in the tables and in the database alike.
        for (const int i : {0, 149, 150, 259, 449}) {
            SCOPED_TRACE(i);
            const qint32 row = rowOf(folder, QString("k%1").arg(i));
            if (c.rule == DuplicateRule::Append) {
                EXPECT_EQ(row >= 0, i < 150);
                continue;
            }
            ASSERT_GE(row, 0);
            const QString expected = QString("%1 %2").arg(i < 150 ? "new" : "old").arg(i);
            EXPECT_EQ(tables->clip(row).mUserText, expected);
            EXPECT_EQ(storedBody(kModePersonal, tables->clip(row).lClipKey), expected);
        }
        // Append stores 150 items plus the folder; Update stores no new rows.
        EXPECT_EQ(storedCount(kModePersonal) - before, c.rule == DuplicateRule::Append ? 151 : 0);
        env->execute(kModePersonal,
                     QString("drop trigger poison") +
                         (GetParam() == test::EngineParam::Sqlite ? "" : " on ClipboardItems"));
        if (GetParam() == test::EngineParam::Postgres)
            env->execute(kModePersonal, "drop function poison()");
    }
}

// Each test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, SheetImportTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
