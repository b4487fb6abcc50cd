/*
 * Exercises the item store against each database engine. A fixture supplies a session environment
 * (env), an item database (db) and the in-memory item tables (tables). Each test plants rows
 * either through raw SQL on env or through db, then checks the stored columns, the in-memory
 * records and the profile log. Loading fills tables from a query, after which records are
 * addressed by row index and found by clip key. Saves, deletes and body reads go through db and
 * are compared with what the engine actually holds, and tests needing other options call start()
 * again.
 */
#include "StoreFixture.h"
#include "common/clsEncryption.h"
#include "platform/Database.h"
#include "store/DatabaseReencipher.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"
#include "store/ItemWriteBatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <functional>

using namespace mivora;
using test::StoreTest;

namespace {

// Builds a literal insert for one item row so tests can plant rows without going through the
// store. The caption passes through EscapeDBText so it is stored the way the store stores
// captions. changed is spliced in unquoted, so it must be an SQL expression or a literal in the
// engine's own date syntax, as the shared tests pass.
QString insertRow(qint32 key, qint32 style, qint32 parent, const QString& caption, qint16 level,
                  qint32 category, const QString& changed = "now()") {
    // The %7 marker appears twice, so one timestamp fills both the created and the last-updated
    // column. Every planted row starts at version 1, unencrypted, with placeholder user ids.
    return QString("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
                   "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) "
                   "Values (%1,%2,%3,'%4',%5,%6,%7,%7,1,'t','t',0)")
        .arg(key)
        .arg(style)
        .arg(parent)
        .arg(EscapeDBText(caption))
        .arg(level)
        .arg(category)
        .arg(changed);
}

// Maps a clip key to its record in the given mode. GetIndexFromClipKey signals a key that is not
// loaded with a negative index, which becomes null here.
const ClipRecord* find(const ItemTables& tables, qint32 key, DbMode mode) {
    const qint32 i = tables.GetIndexFromClipKey(key, mode);
    return i < 0 ? nullptr : &tables.clip(i);
}

} // namespace

// Plants four rows out of order, one with a null category, and loads them to check the load order,
// the built paths and which columns are copied into each record.
TEST_P(StoreTest, LoadsByLevelThenCaptionWithPaths) {
    env->execute(kModePersonal, insertRow(1003, 0, 1001, "beta", 2, 15));
    env->execute(kModePersonal, insertRow(1002, 0, 5, "Zeta", 1, 15));
    // Key 1001 is the parent of the two level-2 rows, so their paths start with its caption; its
    // trailing blank does not appear in the path.
    env->execute(kModePersonal, insertRow(1001, 3, 5, "Accounts ", 1, 15));
    env->execute(kModePersonal, insertRow(1004, 0, 1001, "alpha", 2, 16));
    // The category is nulled after the insert to check that the load leaves the record's category
    // field at its prior value instead of reading the null.
    env->execute(kModePersonal, "update ClipboardItems set icategory = null where lclipkey = 1003");
    db->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);

    // ClipCount is the index of the last record, not the number of records: four rows give 3,
    // which is why the loop below runs up to and including it.
    ASSERT_EQ(tables->ClipCount, 3);
    QList<qint32> order;
    for (int i = 0; i <= tables->ClipCount; ++i)
        order << tables->clip(i).lClipKey;
    // Order is by level first, then by caption. 1001 and 1002 are level 1 (Accounts before Zeta),
    // then 1004 and 1003 at level 2 (alpha before beta), whatever the key or insert order.
    EXPECT_EQ(order, (QList<qint32>{1001, 1002, 1004, 1003}));
    const ClipRecord* alpha = find(*tables, 1004, kModePersonal);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->fullyQualifiedName.toString(), "Accounts > alpha");
    // Both the template field and the kind field receive the stored category, here 16.
    EXPECT_EQ(alpha->iTextOrTemplate, 16);
    EXPECT_EQ(alpha->iMenuKind, 16);
    EXPECT_EQ(alpha->iversion, 1);
    EXPECT_EQ(alpha->DBMode, kModePersonal);
    EXPECT_FALSE(alpha->bCached);
    EXPECT_EQ(alpha->bUndo, 0);
    EXPECT_EQ(find(*tables, 1003, kModePersonal)->iTextOrTemplate, 0)
        << "a null category keeps the old value";
}

// Stores a caption and a body that hold apostrophes, double quotes and a non-ASCII letter. It then
// checks both the raw stored form and that a separate reader restores the original text.
TEST_P(StoreTest, EscapingRoundTripsCaptionsAndBodies) {
    const QString caption = QString("It's \"quoted\" \u00fe end");
    const qint32 row =
        db->AddNewItemToTable(caption, QString("Body's \u00fe \"x\"   "), 5, kModePersonal, 15);
    const qint32 empty = db->AddNewItemToTable("Empty", QString(), 5, kModePersonal, 15);
    const qint32 key = tables->clip(row).lClipKey;

    // The raw column holds the escaped form, in which each of these special characters becomes its
    // own marker sequence, so the stored caption differs from the one passed in.
    EXPECT_EQ(env->scalar(kModePersonal,
                          QString("select smenutext from ClipboardItems where lclipkey =%1").arg(key))
                  .toString(),
              QString("It|`|s `~`quoted`~` {`} end"));
    EXPECT_EQ(env->scalar(kModePersonal, QString("select musertext from ClipboardMemo where lmemokey =%1")
                                             .arg(tables->clip(empty).lClipKey))
                  .toString(),
              " ")
        << "an empty body is stored as one blank";

    // A second, freshly reset table set with its own ItemDatabase shows that the text comes back
    // from the database rather than from the writer's in-memory record.
    ItemTables fresh;
    fresh.resetClipTable();
    ItemDatabase reader(env->session, fresh);
    reader.DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
    const qint32 i = fresh.GetIndexFromClipKey(key, kModePersonal);
    ASSERT_GE(i, 0);
    EXPECT_EQ(fresh.clip(i).sMenuText, caption);
    // The caption arrives with the load, but the body only arrives through DBGetMemoData, which
    // also marks the record as cached.
    reader.DBGetMemoData(fresh.clip(i));
    EXPECT_TRUE(fresh.clip(i).bCached);
    EXPECT_EQ(fresh.clip(i).mUserText, QString("Body's \u00fe \"x\"")) << "trailing blanks are not stored";
}

// Checks where new keys start in each mode, and how the next key is picked once rows exist,
// including a range already taken at its top.
TEST_P(StoreTest, KeyAllocationFollowsTheRanges) {
    // With no rows, personal keys start at 1001, shared keys at -30999, and built-in gives 0; the
    // log afterwards holds an entry naming GetNextClipKey.
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1001);
    EXPECT_EQ(db->GetNextClipKey(kModeShared), -30999);
    EXPECT_EQ(db->GetNextClipKey(kModeBuiltIn), 0);
    EXPECT_TRUE(env->profile.logText().contains("DBTeam.GetNextClipKey"));

    env->execute(kModePersonal, insertRow(1500, 0, 5, "a", 1, 15));
    env->execute(kModePersonal, insertRow(1600, 0, 5, "b", 1, 15));
    env->execute(kModePersonal, "update  ClipboardItems set itemDeleted=1 where lclipkey =1600");
    // The next key is one past the highest live key. 1600 is deleted, so 1500 is the highest and
    // 1501 is issued.
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1501) << "deleted rows do not count";

    // At the end of a range the next key comes from a gap instead of leaving the range.
    env->execute(kModeShared, insertRow(-30999, 0, 2, "first", 1, 15));
    env->execute(kModeShared, insertRow(-2, 0, 2, "last", 1, 15));
    // With -2 already taken the range has no room above, so the first free key after -30999 is
    // issued, which is -30998.
    EXPECT_EQ(db->GetNextClipKey(kModeShared), -30998);
    env->execute(kModePersonal, insertRow(32767, 0, 5, "top", 1, 15));
    env->execute(kModePersonal, insertRow(1001, 0, 5, "low", 1, 15));
    // Key 32767 fills the top of the personal range, so the first free key above the lowest live
    // key 1001 is issued, which is 1002.
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1002);
}

// Walks one item through three kinds of update and a delete. After each step it checks which
// columns were written, how the version counts up and what the body and history tables hold.
TEST_P(StoreTest, UpdatesWriteTheFlaggedFieldsAndKeepHistory) {
    const qint32 row = db->AddNewItemToTable("Original", "first body", 5, kModePersonal, 15);
    ClipRecord& item = tables->clip(row);
    const QString key = QString::number(item.lClipKey);
    auto column = [&](const char* name) {
        return env->scalar(kModePersonal,
                           QString("select %1 from ClipboardItems where lclipkey =%2").arg(name, key));
    };

    // All five fields are changed in memory, but the style update must write only the caption and
    // style, leaving level and parent as stored.
    item.sMenuText = "Styled";
    item.bMenuStyle = 4;
    item.iTextOrTemplate = 16;
    item.iLevel = 3;
    item.lParentKey = 6;
    db->RecordUpdate(row, kUpdateStyle, kModePersonal);
    EXPECT_EQ(column("smenutext").toString(), "Styled");
    EXPECT_EQ(column("bmenustyle").toInt(), 4);
    EXPECT_EQ(column("icategory").toInt(), 15) << "flag 1 leaves the category";
    EXPECT_EQ(column("ilevel").toInt(), 1);
    EXPECT_EQ(column("lparentkey").toInt(), 5);
    // Each RecordUpdate raises the version by one: created at 1, so this first update gives 2.
    // LastUserId takes the session's user name.
    EXPECT_EQ(column("versionnumber").toInt(), 2);
    EXPECT_EQ(column("LastUserId").toString(), "tester");

    item.bMenuStyle = 0;
    item.sMenuText = "Renamed";
    // The caption-only update raises the item's version to 3 without rewriting the body, so the
    // lookup by the item's current version below must still find the body written at creation.
    db->RecordUpdate(row, kUpdateCaption, kModePersonal);
    EXPECT_EQ(column("smenutext").toString(), "Renamed");
    EXPECT_EQ(column("bmenustyle").toInt(), 4) << "flag 64 writes the caption only";
    // The body was not rewritten, yet it must still be found for the item's version.
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, item.lClipKey, item.iversion, 0).value_or(QString()),
              "first body");

    item.mUserText = "second body";
    // The full update writes every column and the new body, and the previous body moves to the
    // history table. The body row gets version 4, following 2 and 3 from the two earlier updates.
    db->RecordUpdate(row, kUpdateAll, kModePersonal);
    EXPECT_EQ(column("icategory").toInt(), 16);
    EXPECT_EQ(column("ilevel").toInt(), 3);
    EXPECT_EQ(column("lparentkey").toInt(), 6);
    EXPECT_EQ(column("bmenustyle").toInt(), 0);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory where lmemokey =" + key)
                  .toInt(),
              1);
    EXPECT_EQ(env->scalar(kModePersonal, "select musertext from ClipboardMemoHistory where lmemokey =" + key)
                  .toString(),
              "first body");
    EXPECT_EQ(
        env->scalar(kModePersonal, "select versionnumber from ClipboardMemo where lmemokey =" + key).toInt(),
        4);
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, item.lClipKey, item.iversion, 0).value_or(QString()),
              "second body");

    // The delete marks the item row, removes its body row and adds the last body to the history,
    // so history then holds both bodies.
    db->DBDeleteClip(item.lClipKey, kModePersonal, item.bMenuStyle);
    EXPECT_EQ(column("itemDeleted").toInt(), 1) << "rows are marked, never removed";
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemo where lmemokey =" + key).toInt(),
              0);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory where lmemokey =" + key)
                  .toInt(),
              2);
}

// A row of style 3, planted here as a folder, is deleted without touching its body row and without
// writing history, unlike the text item above.
TEST_P(StoreTest, DeletingAFolderLeavesBodiesAlone) {
    env->execute(kModePersonal, insertRow(1001, 3, 5, "Folder", 1, 15));
    env->execute(kModePersonal,
                 "Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values (1001,'x',1)");
    db->DBDeleteClip(1001, kModePersonal, 3);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemo").toInt(), 1);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory").toInt(), 0);
}

// The rename raises the item's version while its body stays at version 1, so the preload must
// still match the body row. The upper-case term shows that matching ignores case.
TEST_P(StoreTest, RenamedItemIsStillFoundBySearchPreload) {
    const qint32 row = db->AddNewItemToTable("Invoice", "Quarterly invoice form", 5, kModePersonal, 15);
    tables->clip(row).sMenuText = "Invoice (renamed)";
    db->RecordUpdate(row, kUpdateCaption, kModePersonal);
    tables->clip(row).bCached = false;
    tables->clip(row).mUserText.clear();
    db->PreloadFromDBOnSearchTerms({"INVOICE", "form"}, 1);
    EXPECT_TRUE(tables->clip(row).bCached);
    EXPECT_EQ(tables->clip(row).mUserText, "Quarterly invoice form");
}

// Puts an apostrophe into the user name and uses search terms shaped like injections, to check
// that such values stay plain values in every statement.
TEST_P(StoreTest, QuotesInSearchTermsAndUserNamesStayInsideTheirLiterals) {
    env->session.user.username = "O'Brien";
    const qint32 plain = db->AddNewItemToTable("Plain", "nothing special", 5, kModePersonal, 15);
    const qint32 quoted = db->AddNewItemToTable("Quoted", "the user's manual", 5, kModePersonal, 15);
    // The created-by column holds the user name exactly, apostrophe included.
    EXPECT_EQ(
        env->scalar(kModePersonal, QString("select CreatedUserID from ClipboardItems where lclipkey =%1")
                                       .arg(tables->clip(plain).lClipKey))
            .toString(),
        "O'Brien");
    // The caches are cleared first, so any record a preload below reaches would show bCached
    // again.
    for (qint32 row : {plain, quoted}) {
        tables->clip(row).bCached = false;
        tables->clip(row).mUserText.clear();
    }
    // A raw apostrophe in the body is stored escaped, so the term must not match it; neither may it widen the
    // statement to other rows.
    db->PreloadFromDBOnSearchTerms({"user's' or '1'='1"}, 0);
    db->PreloadFromDBOnSearchTerms({"' or ''='"}, 0);
    EXPECT_FALSE(tables->clip(plain).bCached);
    EXPECT_FALSE(tables->clip(quoted).bCached);
    EXPECT_EQ(env->profile.logText(), QString()) << "no statement may fail";
}

// Loads two shared rows at start-up, then reloads only the window of later changes. It checks that
// the changed row is overwritten at its index and that the new row is appended.
TEST_P(StoreTest, SharedReloadOverwritesInPlaceAndMarksRows) {
    // Both rows carry the same timestamp in the engine's date-literal syntax, which insertRow
    // splices in unquoted.
    env->execute(kModeShared, insertRow(-30999, 3, 2, "Team", 1, 15, "#2026-01-01 10:00:00#"));
    env->execute(kModeShared, insertRow(-30998, 0, -30999, "Note", 2, 15, "#2026-01-01 10:00:00#"));
    const QDateTime upTo = db->loadSharedAtStartUp();
    EXPECT_EQ(upTo, QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    // The two loaded records sit at index 0 for the folder and 1 for the note. The note is given a
    // cached body so the reload can be seen to drop it.
    ASSERT_EQ(tables->ClipCount, 1);
    tables->clip(1).bCached = true;
    tables->clip(1).mUserText = "cached";

    env->execute(kModeShared, "update ClipboardItems set smenutext='Note 2', LastUpdateDateTime="
                              "#2026-01-01 10:05:00# where lclipkey = -30998");
    env->execute(kModeShared, insertRow(-30997, 0, -30999, "New", 2, 15, "#2026-01-01 10:05:00#"));
    // The window starts one second after the start-up mark, so rows already loaded at that time
    // are skipped and only the two changed at the later time are read.
    db->DBLoadKXToMemory(true,
                         ItemDatabase::sharedLoadQuery(env->session.dateDelimiter(kModeShared),
                                                       upTo.addSecs(1),
                                                       QDateTime(QDate(2026, 1, 1), QTime(10, 5))),
                         kModeShared);
    ASSERT_EQ(tables->ClipCount, 2);
    EXPECT_EQ(tables->clip(1).sMenuText, "Note 2");
    // The overwritten row and the appended one receive different bUndo marks, 5 and 4, which is
    // how the test tells them apart.
    EXPECT_EQ(tables->clip(1).bUndo, 5);
    EXPECT_FALSE(tables->clip(1).bCached);
    EXPECT_TRUE(tables->clip(1).mUserText.isEmpty());
    EXPECT_EQ(tables->clip(2).lClipKey, -30997);
    EXPECT_EQ(tables->clip(2).bUndo, 4);
    EXPECT_EQ(tables->clip(2).fullyQualifiedName.toString(), "Team > New");
}

// Checks the result for an empty shared database. It also checks that the start-up load includes a
// row stamped with the zero date and skips a deleted row with a later stamp.
TEST_P(StoreTest, SharedStartUpLoadStopsAtTheLastChange) {
    EXPECT_LE(qAbs(db->GetLastUpdateDateTime(kModeShared).secsTo(QDateTime::currentDateTime())), 5)
        << "an empty database gives the current time";
    env->execute(kModeShared, insertRow(-30999, 0, 2, "Old", 1, 15, "#1899-12-30 00:00:00#"));
    env->execute(kModeShared, insertRow(-30998, 0, 2, "Deleted", 1, 15, "#2030-01-01 00:00:00#"));
    env->execute(kModeShared, "update  ClipboardItems set itemDeleted=1 where lclipkey =-30998");
    db->loadSharedAtStartUp();
    // The single loaded row gives ClipCount 0, and the deleted row's later stamp is also not taken
    // as the loaded-up-to mark.
    ASSERT_EQ(tables->ClipCount, 0) << "the zero date itself is included, deleted rows are not";
    EXPECT_EQ(tables->clip(0).sMenuText, "Old");
    EXPECT_EQ(db->sharedLoadedUpTo(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

// Saves an enciphered body in each database. It checks that the stored text is the cipher of the
// raw text under that database's passphrase, and that the store reads it back.
TEST_P(StoreTest, EncryptedItemsAreStoredEncipheredAndReadBackDeciphered) {
    for (DbMode mode : {kModeShared, kModePersonal}) {
        // Shared items are planted under parent 2 and personal ones under 5, as throughout these
        // tests.
        const qint32 row = db->AddNewItemToTable("Secret", QString(), mode == kModeShared ? 2 : 5, mode, 15);
        ClipRecord& item = tables->clip(row);
        item.itemencrypted = 1;
        item.mUserText = "pin 1234 it's \"here\"";
        db->RecordUpdate(row, kUpdateAll, mode);
        const QString stored =
            env->scalar(mode,
                        QString("select musertext from ClipboardMemo where lmemokey =%1").arg(item.lClipKey))
                .toString();
        // The fixture's passphrase for each mode, used here to decipher the stored body
        // independently of the store.
        const QString passphrase = mode == kModeShared ? "Team phrase" : "mine";
        EXPECT_EQ(clsEncryption::decipher(passphrase, stored), item.mUserText)
            << "neither escaped nor trimmed";
        EXPECT_EQ(db->DBGetMemoData(mode, item.lClipKey, item.iversion, 1).value_or(QString()),
                  item.mUserText);
    }
}

// Without a passphrase a text cannot be enciphered; marking it anyway made it garbage once a passphrase was
// set.
TEST_P(StoreTest, WithoutAPassphraseAnItemAskedToBeEncryptedIsStoredUnmarkedAndReadsBackOnceOneIsSet) {
    // Each case stores a text through a different path, asks for it to be encrypted, and returns
    // the key it was stored under.
    struct Case {
        const char* path;
        std::function<qint32(const QString& text)> store; // the stored key
    };
    const Case cases[] = {
        {"update",
         [&](const QString& text) {
             const qint32 row = db->AddNewItemToTable("Note", QString(), 5, kModePersonal, 15);
             tables->clip(row).itemencrypted = 1;
             tables->clip(row).mUserText = text;
             EXPECT_TRUE(db->RecordUpdate(row, kUpdateAll, kModePersonal));
             EXPECT_EQ(tables->clip(row).itemencrypted, 0) << "the table row tells the truth too";
             return tables->clip(row).lClipKey;
         }},
        {"new item",
         [&](const QString& text) {
             // IncrementClipIndex reserves a new row in tables. The row is reset to a default
             // record and filled in before storeNewItem writes it.
             const qint32 row = tables->IncrementClipIndex();
             ClipRecord& item = tables->clip(row);
             item = ClipRecord{};
             item.lParentKey = 5;
             item.iLevel = 1;
             item.bMenuStyle = kStyleText;
             item.sMenuText = "Note";
             item.mUserText = text;
             item.itemencrypted = 1;
             item.DBMode = kModePersonal;
             item.iTextOrTemplate = 15;
             EXPECT_TRUE(db->storeNewItem(row, kModePersonal));
             return item.lClipKey;
         }},
        {"batch",
         [&](const QString& text) {
             // The batch path builds its record outside tables; insert returns the key given to it
             // and commit writes the batch.
             ItemWriteBatch batch(*db, kModePersonal);
             batch.begin();
             ClipRecord item;
             item.lParentKey = 5;
             item.iLevel = 1;
             item.bMenuStyle = kStyleText;
             item.sMenuText = "Note";
             item.mUserText = text;
             item.itemencrypted = 1;
             item.iTextOrTemplate = 15;
             const qint32 key = batch.insert(item);
             batch.commit();
             return key;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts with no personal passphrase and encryption off, so the store has
        // nothing to encipher with.
        env->session.options.sPersonalPassphrase.clear();
        env->session.options.bEncryptionPersonalEnabled = false;
        const qint32 key = c.store("pin 1234");
        EXPECT_EQ(env->scalar(kModePersonal,
                              QString("select itemencrypted from ClipboardItems where lclipkey =%1").arg(key))
                      .toInt(),
                  0);
        EXPECT_EQ(env->scalar(kModePersonal,
                              QString("select musertext from ClipboardMemo where lmemokey =%1").arg(key))
                      .toString(),
                  "pin 1234");

        env->session.options.sPersonalPassphrase = "set later";
        env->session.options.bEncryptionPersonalEnabled = true;
        // Once a passphrase is set, the body is read as a clear text (last argument 0) and comes
        // back unchanged.
        EXPECT_EQ(db->DBGetMemoData(kModePersonal, key, 1, 0).value_or(QString()), "pin 1234");
    }
}

// Restarts with both databases on the modern scheme. It checks that stored bodies hold no plain
// text, differ on each save and keep every character, and that a changed stored text is reported
// as a failure. An item stored under the old scheme must still read.
TEST_P(StoreTest, ModernSchemeStoresNoPlaintextNeverTheSameTwiceAndReportsAChangedText) {
    start("SHAREDENCRYPTION=XCHACHA20\nPERSONALENCRYPTION=xchacha20\n");
    // start() can mark the test skipped or fatally failed, and the checks below mean nothing then.
    if (IsSkipped() || HasFatalFailure())
        return;
    std::map<DbMode, QString> salts;
    for (DbMode mode : {kModeShared, kModePersonal}) {
        SCOPED_TRACE(toNumber(mode));
        const QString passphrase = env->session.passphrase(mode);
        // An item of the old scheme, stored before the database's options chose the new one.
        const qint32 oldKey = mode == kModeShared ? 2001 : 1001;
        env->execute(mode, insertRow(oldKey, 0, mode == kModeShared ? 2 : 5, "Old", 1, 15));
        env->execute(mode,
                     QString("update ClipboardItems set itemencrypted=1 where lclipkey =%1").arg(oldKey));
        {
            // A parameterized insert puts the enciphered text in unchanged, bypassing the store's
            // escaping.
            platform::Connection c(env->session.connectionString(mode));
            c.execute("insert into ClipboardMemo (lmemokey, musertext, versionnumber) values (?,?,1)",
                      {oldKey, clsEncryption::encipher(passphrase, "old secret")});
        }

        const qint32 row = db->AddNewItemToTable("Secret", QString(), mode == kModeShared ? 2 : 5, mode, 15);
        ClipRecord& item = tables->clip(row);
        item.itemencrypted = 1;
        item.mUserText = "pin 1234 \u00e9t\u00e9 \u03b1";
        const auto storedBody = [&] {
            return env
                ->scalar(mode,
                         QString("select musertext from ClipboardMemo where lmemokey =%1").arg(item.lClipKey))
                .toString();
        };
        ASSERT_TRUE(db->RecordUpdate(row, kUpdateAll, mode));
        const QString first = storedBody();
        ASSERT_TRUE(db->RecordUpdate(row, kUpdateAll, mode));
        const QString second = storedBody();
        EXPECT_TRUE(clsEncryption::isModern(first)) << first.toStdString();
        EXPECT_FALSE(first.contains("1234"));
        // Two saves of the same text must not leave the same stored text.
        EXPECT_NE(first, second) << "the same text saved twice";
        EXPECT_EQ(db->DBGetMemoData(mode, item.lClipKey, item.iversion, 1).value_or("failed"), item.mUserText)
            << "every character survives the modern scheme";
        EXPECT_EQ(db->DBGetMemoData(mode, oldKey, 1, 1).value_or("failed"), "old secret");
        // The settings table's value is collected per mode so the two databases' salts can be
        // compared after the loop.
        salts[mode] = env->scalar(mode, "select settingvalue from MivoraSettings").toString();

        QString changed = second;
        // Flipping the character at position 20 (A to B, anything else to A) changes the stored
        // text without changing its length. The read must then detect the change instead of
        // returning altered text.
        changed[20] = changed[20] == 'A' ? QChar('B') : QChar('A');
        env->execute(mode, QString("update ClipboardMemo set musertext='%1' where lmemokey =%2")
                               .arg(changed)
                               .arg(item.lClipKey));
        const Expected<QString> read = db->DBGetMemoData(mode, item.lClipKey, item.iversion, 1);
        ASSERT_FALSE(read.has_value()) << read.value_or("").toStdString();
        EXPECT_TRUE(read.error().description.contains("passphrase"));
        ClipRecord probe = item;
        probe.bCached = false;
        probe.mUserText.clear();
        // The record overload of DBGetMemoData returns false and leaves the text empty instead of
        // showing undeciphered content.
        EXPECT_FALSE(db->DBGetMemoData(probe)) << "a caller that shows the text is told it could not be read";
        EXPECT_TRUE(probe.mUserText.isEmpty());
    }
    EXPECT_FALSE(salts[kModeShared].isEmpty());
    EXPECT_NE(salts[kModeShared], salts[kModePersonal]) << "one salt per database";
}

// Saves under the modern scheme, then swaps in a different passphrase and checks that every read
// path reports the failure instead of returning text.
TEST_P(StoreTest, ModernSchemeWithAWrongPassphraseReportsRatherThanShowsGarbage) {
    start("PERSONALENCRYPTION=XCHACHA20\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    const qint32 row = db->AddNewItemToTable("Secret", QString(), 5, kModePersonal, 15);
    tables->clip(row).itemencrypted = 1;
    tables->clip(row).mUserText = "pin 1234";
    ASSERT_TRUE(db->RecordUpdate(row, kUpdateAll, kModePersonal));
    const qint32 key = tables->clip(row).lClipKey;
    env->session.options.sPersonalPassphrase = "not mine";
    // Version 2 is read here: the item was created at 1 and the save above raised it to 2. The
    // last argument 1 reads the body as enciphered.
    const Expected<QString> read = db->DBGetMemoData(kModePersonal, key, 2, 1);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().description.contains("passphrase"));
    // Passing the stored text straight to CryptMemoText must also give an empty string rather than
    // garbage.
    EXPECT_EQ(db->CryptMemoText(
                  true, kModePersonal,
                  env->scalar(kModePersonal,
                              QString("select musertext from ClipboardMemo where lmemokey =%1").arg(key))
                      .toString(),
                  1),
              QString());
    EXPECT_TRUE(env->profile.logText().contains("passphrase")) << "and logged";
}

// Converts one personal database to the modern scheme and back with DatabaseReencipher. It checks
// the counts, that only enciphered texts change, that the round trip restores the exact stored
// texts and that a failing conversion changes nothing.
TEST_P(StoreTest, ReencipherConvertsADatabaseAndBackWithoutAChangedText) {
    // Collects every stored body of a key, history and current together, ordered by version so
    // that runs can be compared entry by entry.
    const auto storedTexts = [&](qint32 key) {
        QStringList texts;
        platform::Connection c(env->session.connectionString(kModePersonal));
        auto rows =
            c.open("select musertext, versionnumber from ClipboardMemoHistory where lmemokey =? union all "
                   "select musertext, versionnumber from ClipboardMemo where lmemokey =? order by 2",
                   {key, key});
        for (; !rows.eof(); rows.moveNext())
            texts << rows.value(0).toString();
        return texts;
    };
    // Writes a new body with a full update. A fatal assertion inside a lambda only returns from
    // the lambda, not from the test.
    const auto save = [&](qint32 row, const QString& text) {
        tables->clip(row).mUserText = text;
        ASSERT_TRUE(db->RecordUpdate(row, kUpdateAll, kModePersonal));
    };
    const qint32 secret = db->AddNewItemToTable("Secret", "v1", 5, kModePersonal, 15);
    tables->clip(secret).itemencrypted = 1;
    save(secret, QString::fromUtf8("first \u20ac 1"));
    save(secret, "second 2");
    const qint32 open = db->AddNewItemToTable("Open", "in clear", 5, kModePersonal, 15);
    const qint32 secretKey = tables->clip(secret).lClipKey;
    const qint32 openKey = tables->clip(open).lClipKey;
    const QStringList before = storedTexts(secretKey);
    ASSERT_EQ(before.size(), 3) << "the first body, enciphered when the mark was set, and two more versions";
    const QStringList openBefore = storedTexts(openKey);

    platform::Connection connection(env->session.connectionString(kModePersonal));
    auto outcome = store::DatabaseReencipher::run(connection, "mine", store::TextScheme::Modern);
    // Three texts are converted, all belonging to the secret item; the open item's text is not
    // counted.
    EXPECT_EQ(outcome.converted, 3);
    const QStringList modern = storedTexts(secretKey);
    ASSERT_EQ(modern.size(), 3);
    for (const QString& text : modern) {
        EXPECT_TRUE(clsEncryption::isModern(text)) << text.toStdString();
        EXPECT_FALSE(text.contains("second") || text.contains("first"));
    }
    EXPECT_EQ(storedTexts(openKey), openBefore) << "a text in clear is not touched";
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, secretKey, 3, 1).value_or("failed"), "second 2");
    EXPECT_EQ(store::DatabaseReencipher::run(connection, "mine", store::TextScheme::Modern).converted, 0)
        << "a second run finds nothing to do";

    // Converting back to the old scheme again touches all three texts.
    outcome = store::DatabaseReencipher::run(connection, "mine", store::TextScheme::Old);
    EXPECT_EQ(outcome.converted, 3);
    EXPECT_EQ(storedTexts(secretKey), before) << "the old scheme gives back the very same stored texts";

    // What cannot be converted stops the whole run with nothing changed.
    store::DatabaseReencipher::run(connection, "mine", store::TextScheme::Modern);
    const QStringList convertedAgain = storedTexts(secretKey);
    EXPECT_THROW(store::DatabaseReencipher::run(connection, "not mine", store::TextScheme::Old),
                 std::runtime_error);
    EXPECT_EQ(storedTexts(secretKey), convertedAgain) << "a wrong passphrase changes nothing";
    // With the personal scheme option set, the next save uses the modern scheme and can hold Greek
    // letters; converting that text to the old scheme must then fail.
    env->session.options.sPersonalEncryption = "XCHACHA20";
    save(secret, QString::fromUtf8("\u03b1\u03b2"));
    const QStringList withGreek = storedTexts(secretKey);
    try {
        store::DatabaseReencipher::run(connection, "mine", store::TextScheme::Old);
        ADD_FAILURE() << "the old scheme cannot keep Greek letters";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString(error.what()).contains("cannot keep")) << error.what();
    }
    EXPECT_EQ(storedTexts(secretKey), withGreek);
}

// Plants 1000 personal rows in one transaction. It then checks the cap on how many keys a stored
// query returns, and what the query returns when nothing matches.
TEST_P(StoreTest, StoredQueriesAndTheirKeyLimit) {
    {
        platform::Connection c(env->session.connectionString(kModePersonal));
        c.beginTransaction();
        for (int i = 0; i < 1000; ++i)
            c.execute(insertRow(1001 + i, 0, 5, "r", 1, 15));
        c.commit();
    }
    const auto keys =
        db->ExecuteSQLGetClipKey(kModePersonal, "select lclipkey as lClipKey from ClipboardItems");
    // Of the 1000 keys, only 901 come back.
    EXPECT_EQ(keys.size(), 901u);
    // A query that matches nothing yields a single key 0 rather than an empty list.
    EXPECT_EQ(
        db->ExecuteSQLGetClipKey(kModePersonal, "select lclipkey from ClipboardItems where lclipkey < 0"),
        std::vector<qint32>{0});
}

// Stores six bodies with characters that are special in LIKE patterns or paths, then preloads by
// each term and compares which rows became cached.
TEST_P(StoreTest, SearchTermsMatchLiterallyAndWithoutCase) {
    const QString bodies[] = {"copy to C:\\Temp now",
                              QStringLiteral("Meeting in K\u00f6ln"),
                              "100% sure",
                              "file_name here",
                              "file name there",
                              "bang! here"};
    std::vector<qint32> rows;
    for (const QString& body : bodies)
        rows.push_back(db->AddNewItemToTable("Item", body, 5, kModePersonal, 15));
    ASSERT_EQ(std::count(rows.begin(), rows.end(), -1), 0);
    const struct {
        QString term;
        std::vector<int> found; // positions in `bodies`
    } cases[] = {
        {"C:\\Temp", {0}},  {"c:\\TEMP", {0}}, {QStringLiteral("K\u00d6LN"), {1}}, {"%", {2}},
        {"file_name", {3}}, {"bang!", {5}},    {"e", {0, 1, 2, 3, 4, 5}},
    };
    // The caches are cleared before each term, so found lists only what that term loaded.
    for (const auto& c : cases) {
        for (qint32 row : rows) {
            tables->clip(row).bCached = false;
            tables->clip(row).mUserText.clear();
        }
        db->PreloadFromDBOnSearchTerms({c.term}, 0);
        std::vector<int> found;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (tables->clip(rows[i]).bCached)
                found.push_back(i);
        EXPECT_EQ(found, c.found) << c.term.toStdString();
    }
    EXPECT_EQ(env->profile.logText(), QString());
}

// Values that end a quoted literal early when the server reads backslashes as escapes; on PostgreSQL the
// Shared database starts its sessions that way.
TEST_P(StoreTest, HostileValuesStayValues) {
    // On PostgreSQL the shared database is switched to reading backslashes as escapes. The catalog
    // check confirms the setting is stored before the hostile values are used.
    if (GetParam() == test::EngineParam::Postgres) {
        const auto target = platform::parseConnectionString(env->serverDatabases.front()->connectionString());
        env->execute(kModeShared,
                     QStringLiteral("alter database \"%1\" set standard_conforming_strings = off")
                         .arg(target.database));
        EXPECT_EQ(env->scalar(kModeShared,
                              "select count(*) from pg_db_role_setting where "
                              "array_to_string(setconfig, ',') = 'standard_conforming_strings=off'")
                      .toInt(),
                  1);
    }
    const QString user = "\\' or 1=1 --";
    const QString caption = "C:\\Temp\\";
    const QString term = "x\\'; drop table ClipboardItems; --";
    // The hostile user name goes into the created-by and last-user columns on every write below.
    env->session.user.username = user;
    for (DbMode mode : {kModeShared, kModePersonal}) {
        SCOPED_TRACE(toNumber(mode));
        // A second item in each database gives a row that no term should reach.
        const qint32 bystander = db->AddNewItemToTable("Bystander", "other text", 5, mode, 15);
        const qint32 row = db->AddNewItemToTable(caption, "a body with " + term, 5, mode, 15);
        ASSERT_GE(row, 0) << env->profile.logText().toStdString();
        const QString key = QString::number(tables->clip(row).lClipKey);
        EXPECT_EQ(
            env->scalar(mode, "select CreatedUserID from ClipboardItems where lclipkey =" + key).toString(),
            user);
        EXPECT_EQ(env->scalar(mode, "select smenutext from ClipboardItems where lclipkey =" + key).toString(),
                  caption);

        tables->clip(row).sMenuText = caption + term;
        EXPECT_TRUE(db->RecordUpdate(row, kUpdateAll, mode));
        EXPECT_EQ(
            env->scalar(mode, "select LastUserId from ClipboardItems where lclipkey =" + key).toString(),
            user);

        for (qint32 r : {row, bystander}) {
            tables->clip(r).bCached = false;
            tables->clip(r).mUserText.clear();
        }
        // These two terms would match every row if they broke out of their literal, so the
        // bystander staying uncached shows they did not.
        db->PreloadFromDBOnSearchTerms({"' or ''='"}, 0);
        db->PreloadFromDBOnSearchTerms({user}, 0);
        EXPECT_FALSE(tables->clip(bystander).bCached) << "a term never widens the statement";
        db->PreloadFromDBOnSearchTerms({term}, 0);
        EXPECT_FALSE(tables->clip(row).bCached)
            << "the apostrophe is stored escaped, so the term cannot match";
        // A term ending in a backslash matches the body literally and finds only its own row.
        db->PreloadFromDBOnSearchTerms({"body with x\\"}, 0);
        EXPECT_TRUE(tables->clip(row).bCached);
        EXPECT_FALSE(tables->clip(bystander).bCached);
        // Two rows per database show that the drop statement carried in the term never ran.
        EXPECT_EQ(env->scalar(mode, "select count(*) from ClipboardItems").toInt(), 2);
    }
    EXPECT_EQ(env->profile.logText(), QString()) << "no statement may fail";
}

// Makes a save fail and checks that the failure is rolled back and logged with the item's caption,
// while an enciphered body's text stays out of the log.
TEST_P(StoreTest, EncipheredBodiesNeverReachTheLog) {
    for (qint16 encrypted : {qint16(0), qint16(1)}) {
        SCOPED_TRACE(encrypted);
        // Each pass starts fresh, because the history table is dropped below.
        start();
        const qint32 row = db->AddNewItemToTable("Vault", QString(), 5, kModePersonal, 15);
        ASSERT_GE(row, 0);
        ClipRecord& item = tables->clip(row);
        item.itemencrypted = encrypted;
        item.mUserText = "pin 4711";
        // Without the history table the full save fails, which lets the checks below see the
        // rollback and the log entry.
        env->execute(kModePersonal, "drop table ClipboardMemoHistory");
        EXPECT_FALSE(db->RecordUpdate(row, kUpdateAll, kModePersonal));
        EXPECT_EQ(item.iversion, 1) << "a failed save keeps the version";
        EXPECT_EQ(env->scalar(kModePersonal, "select versionnumber from ClipboardItems").toInt(), 1)
            << "nothing of the save stays";
        const QString log = env->profile.logText();
        EXPECT_TRUE(log.contains("DBTeam.RecordUpdate")) << log.toStdString();
        EXPECT_TRUE(log.contains("Vault"));
        // A clear body may appear in the log; an enciphered one must not.
        EXPECT_EQ(log.contains("4711"), encrypted == 0) << log.toStdString();
    }
}

// Deletes a column break, whose key is then issued again. It checks that the new item starts with
// its own empty body and that the deleted body survives only in history.
TEST_P(StoreTest, ANewItemNeverShowsADeletedItemsText) {
    const qint32 keeper = db->AddNewItemToTable("Keeper", "kept v1", 5, kModePersonal, 15);
    tables->clip(keeper).mUserText = "kept v2";
    // Saving keeper a second time gives it one history entry, checked at the end to show that its
    // history is left alone.
    ASSERT_TRUE(db->RecordUpdate(keeper, kUpdateAll, kModePersonal));
    // A column break keeps its body row when deleted; its key is the newest, so it is issued again.
    const qint32 old = db->AddNewItemToTable("Old", "the old secret", 5, kModePersonal, 15);
    ClipRecord& oldItem = tables->clip(old);
    const qint32 key = oldItem.lClipKey;
    oldItem.bMenuStyle = kStyleColumnBreak;
    ASSERT_TRUE(db->RecordUpdate(old, kUpdateStyle, kModePersonal));
    ASSERT_TRUE(db->DBDeleteClip(key, kModePersonal, kStyleColumnBreak));
    tables->removeRow(old);

    const qint32 fresh = db->AddNewItemToTable("New", QString(), 5, kModePersonal, 15);
    // The deleted key was the highest live key, so the next key issued equals it.
    ASSERT_EQ(tables->clip(fresh).lClipKey, key);
    ClipRecord loaded = tables->clip(fresh);
    loaded.bCached = false;
    loaded.mUserText.clear();
    ASSERT_TRUE(db->DBGetMemoData(loaded));
    EXPECT_EQ(loaded.mUserText, " ") << "the new item's own empty body";
    const QString k = QString::number(key);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemo where lmemokey =" + k).toInt(),
              1);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory where musertext = "
                                         "'the old secret'")
                  .toInt(),
              1)
        << "the old body is kept in the history";
    EXPECT_EQ(
        env->scalar(kModePersonal, QString("select musertext from ClipboardMemoHistory where lmemokey =%1")
                                       .arg(tables->clip(keeper).lClipKey))
            .toString(),
        "kept v1");
}

namespace {

// Another program in the middle of a write: SQLite's exclusive lock keeps readers out as well, PostgreSQL's
// access-exclusive table locks do the same.
std::unique_ptr<platform::Connection> holdLock(test::StoreEnvironment& env, DbMode mode) {
    // Opens a separate connection and takes locks that keep other connections from reading or
    // writing the item and body tables. The open transaction holds them until the caller rolls
    // back or the connection is destroyed.
    auto locker = std::make_unique<platform::Connection>(env.session.connectionString(mode));
    if (locker->engine() == platform::Engine::Sqlite) {
        locker->execute("begin exclusive");
    } else {
        locker->execute("begin");
        locker->execute("lock table ClipboardMemo, ClipboardItems in access exclusive mode");
    }
    return locker;
}

} // namespace

// Holds a lock from another connection and checks that reads and adds fail quickly with a reason
// and leave tables unchanged. Once the lock is released, the same calls must succeed.
TEST_P(StoreTest, ABusyDatabaseFailsWithinAMomentAndSaysSo) {
    const qint32 row = db->AddNewItemToTable("Busy", "text under a lock", 5, kModePersonal, 15);
    ASSERT_GE(row, 0);
    // A copy of the record, made uncached, lets the read result be checked without touching the
    // table's own entry.
    ClipRecord item = tables->clip(row);
    item.bCached = false;
    item.mUserText.clear();
    const qint32 count = tables->ClipCount;
    {
        auto locker = holdLock(*env, kModePersonal);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(db->DBGetMemoData(item)) << "a highlight or a choice learns that the text is not there";
        EXPECT_FALSE(item.bCached);
        const Expected<QString> body = db->DBGetMemoData(kModePersonal, item.lClipKey, item.iversion, 0);
        ASSERT_FALSE(body.has_value());
        EXPECT_FALSE(body.error().description.isEmpty()) << "the reason goes to whoever reports it";
        // AddNewItemToTable signals failure with -1.
        EXPECT_EQ(db->AddNewItemToTable("Later", "x", 5, kModePersonal, 15), -1);
        EXPECT_EQ(tables->ClipCount, count) << "no row of key 0 stays behind";
        EXPECT_LT(clock.elapsed(), 6000) << "each wait is bounded to about a second";
        // Rolling back releases the lock before the checks that the same calls now succeed.
        locker->rollback();
    }
    EXPECT_TRUE(db->DBGetMemoData(item));
    EXPECT_EQ(item.mUserText, "text under a lock");
    EXPECT_GE(db->AddNewItemToTable("Later", "x", 5, kModePersonal, 15), 0);
    // No stray row with key 0 was left in the database by the failed add.
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardItems where lclipkey = 0").toInt(),
              0);
}

// Damages the personal database so that loading fails, then checks that the store refuses every
// write to it while the shared database keeps working.
TEST_P(StoreTest, ADatabaseThatFailsWhileLoadingIsNeverWritten) {
    {
        platform::Connection c(env->session.connectionString(kModePersonal));
        c.beginTransaction();
        // 400 rows with long captions and bodies make the SQLite file larger than 40 pages of 4096
        // bytes, which the size check below requires.
        for (int i = 0; i < 400; ++i) {
            c.execute(
                insertRow(1001 + i, 0, 5, QString("Item %1 ").arg(i) + QString(200, QChar('x')), 1, 15));
            c.execute(
                QString("Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values (%1,'%2',1)")
                    .arg(1001 + i)
                    .arg(QString(300, QChar('y'))));
        }
        c.commit();
    }
    const QString file = env->profile.dataFolder() + "/database/Personal.mdb";
    // A snapshot of what is stored: on SQLite the bytes of the whole file, on PostgreSQL the row
    // counts of the renamed item table and of the bodies.
    auto stored = [&]() -> QByteArray {
        if (GetParam() == test::EngineParam::Sqlite) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        return QByteArray::number(
                   env->scalar(kModePersonal, "select count(*) from ClipboardItemsData").toInt()) +
               "/" +
               QByteArray::number(env->scalar(kModePersonal, "select count(*) from ClipboardMemo").toInt());
    };
    if (GetParam() == test::EngineParam::Sqlite) {
        // Damage pages in the middle of the file, as a failing disk would.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        ASSERT_GT(size, 40 * 4096);
        // Half the size rounded down to a page boundary. A 200000-byte file gives 100000 / 4096 =
        // 24 pages, so the write starts at 98304 and covers eight pages.
        f.seek(size / 2 / 4096 * 4096);
        f.write(QByteArray(8 * 4096, char(0xA5)));
    } else {
        // A row that fails when it is read.
        env->execute(kModePersonal, "alter table ClipboardItems rename to ClipboardItemsData");
        // The view divides by zero on key 1200, so reading the item table fails once that row is
        // reached.
        env->execute(kModePersonal, "create view ClipboardItems as select * from ClipboardItemsData "
                                    "where 1 / (case when lclipkey = 1200 then 0 else 1 end) = 1");
    }
    const QByteArray before = stored();

    // A failed load marks only the personal database unreadable.
    EXPECT_FALSE(db->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal));
    EXPECT_FALSE(db->isReadable(kModePersonal));
    EXPECT_TRUE(db->isReadable(kModeShared));
    EXPECT_TRUE(env->profile.logText().contains("DBTeam.DBLoadKXToMemory"));

    const qint32 count = tables->ClipCount;
    EXPECT_EQ(db->AddNewItemToTable("New", "x", 5, kModePersonal, 15), -1);
    EXPECT_EQ(tables->ClipCount, count);
    // ClipCount is -1 when nothing was loaded, so the record checks run only if part of the load
    // reached tables.
    if (count >= 0) {
        tables->clip(0).sMenuText = "Renamed";
        EXPECT_FALSE(db->RecordUpdate(0, kUpdateAll, kModePersonal));
        EXPECT_FALSE(db->DBDeleteClip(tables->clip(0).lClipKey, kModePersonal, kStyleText));
    }
    // Deleting by a key that exists on disk is refused too.
    EXPECT_FALSE(db->DBDeleteClip(1001, kModePersonal, kStyleText));
    EXPECT_EQ(stored(), before) << "nothing was written into the damaged database";
    EXPECT_GE(db->AddNewItemToTable("Shared one", "y", 2, kModeShared, 15), 0)
        << "the other database works on";
}

// Each test runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);
