#include "StoreFixture.h"
#include "platform/Database.h"
#include "common/clsEncryption.h"
#include "store/Escaping.h"

using namespace mivora;
using test::StoreTest;

namespace {

QString insertRow(qint32 key, qint32 style, qint32 parent, const QString& caption, qint16 level, qint32 category,
                  const QString& changed = "now()") {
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

const ClipRecord* find(const ItemTables& tables, qint32 key, qint32 mode) {
    const qint32 i = tables.GetIndexFromClipKey(key, mode);
    return i < 0 ? nullptr : &tables.ClipTable[i];
}

} // namespace

TEST_P(StoreTest, LoadsByLevelThenCaptionWithPaths) {
    env->execute(kModePersonal, insertRow(1003, 0, 1001, "beta", 2, 15));
    env->execute(kModePersonal, insertRow(1002, 0, 5, "Zeta", 1, 15));
    env->execute(kModePersonal, insertRow(1001, 3, 5, "Accounts ", 1, 15));
    env->execute(kModePersonal, insertRow(1004, 0, 1001, "alpha", 2, 16));
    env->execute(kModePersonal, "update ClipboardItems set icategory = null where lclipkey = 1003");
    db->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);

    ASSERT_EQ(tables->ClipCount, 3);
    QList<qint32> order;
    for (int i = 0; i <= tables->ClipCount; ++i)
        order << tables->ClipTable[i].lClipKey;
    EXPECT_EQ(order, (QList<qint32>{1001, 1002, 1004, 1003}));
    const ClipRecord* alpha = find(*tables, 1004, kModePersonal);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->fullyQualifiedName, "Accounts > alpha");
    EXPECT_EQ(alpha->iTextOrTemplate, 16);
    EXPECT_EQ(alpha->iMenuKind, 16);
    EXPECT_EQ(alpha->iversion, 1);
    EXPECT_EQ(alpha->DBMode, kModePersonal);
    EXPECT_FALSE(alpha->bCached);
    EXPECT_EQ(alpha->bUndo, 0);
    EXPECT_EQ(find(*tables, 1003, kModePersonal)->iTextOrTemplate, 0) << "a null category keeps the old value";
}

TEST_P(StoreTest, EscapingRoundTripsCaptionsAndBodies) {
    const QString caption = QString("It's \"quoted\" \u00fe end");
    const qint32 row = db->AddNewItemToTable(caption, QString("Body's \u00fe \"x\"   "), 5, kModePersonal, 15);
    const qint32 empty = db->AddNewItemToTable("Empty", QString(), 5, kModePersonal, 15);
    const qint32 key = tables->ClipTable[row].lClipKey;

    EXPECT_EQ(env->scalar(kModePersonal, QString("select smenutext from ClipboardItems where lclipkey =%1").arg(key))
                  .toString(),
              QString("It|`|s `~`quoted`~` {`} end"));
    EXPECT_EQ(env->scalar(kModePersonal,
                          QString("select musertext from ClipboardMemo where lmemokey =%1")
                              .arg(tables->ClipTable[empty].lClipKey))
                  .toString(),
              " ")
        << "an empty body is stored as one blank";

    ItemTables fresh;
    fresh.resetClipTable();
    ItemDatabase reader(env->session, fresh);
    reader.DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
    const qint32 i = fresh.GetIndexFromClipKey(key, kModePersonal);
    ASSERT_GE(i, 0);
    EXPECT_EQ(fresh.ClipTable[i].sMenuText, caption);
    reader.DBGetMemoData(fresh.ClipTable[i]);
    EXPECT_TRUE(fresh.ClipTable[i].bCached);
    EXPECT_EQ(fresh.ClipTable[i].mUserText, QString("Body's \u00fe \"x\"")) << "trailing blanks are not stored";
}

TEST_P(StoreTest, KeyAllocationFollowsTheRanges) {
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1001);
    EXPECT_EQ(db->GetNextClipKey(kModeShared), -30999);
    EXPECT_EQ(db->GetNextClipKey(kModeBuiltIn), 0);
    EXPECT_TRUE(env->profile.logText().contains("DBTeam.GetNextClipKey"));

    env->execute(kModePersonal, insertRow(1500, 0, 5, "a", 1, 15));
    env->execute(kModePersonal, insertRow(1600, 0, 5, "b", 1, 15));
    env->execute(kModePersonal, "update  ClipboardItems set itemDeleted=1 where lclipkey =1600");
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1501) << "deleted rows do not count";

    // At the end of a range the next key comes from a gap instead of leaving the range.
    env->execute(kModeShared, insertRow(-30999, 0, 2, "first", 1, 15));
    env->execute(kModeShared, insertRow(-2, 0, 2, "last", 1, 15));
    EXPECT_EQ(db->GetNextClipKey(kModeShared), -30998);
    env->execute(kModePersonal, insertRow(32767, 0, 5, "top", 1, 15));
    env->execute(kModePersonal, insertRow(1001, 0, 5, "low", 1, 15));
    EXPECT_EQ(db->GetNextClipKey(kModePersonal), 1002);
}

TEST_P(StoreTest, UpdatesWriteTheFlaggedFieldsAndKeepHistory) {
    const qint32 row = db->AddNewItemToTable("Original", "first body", 5, kModePersonal, 15);
    ClipRecord& item = tables->ClipTable[row];
    const QString key = QString::number(item.lClipKey);
    auto column = [&](const char* name) {
        return env->scalar(kModePersonal, QString("select %1 from ClipboardItems where lclipkey =%2").arg(name, key));
    };

    item.sMenuText = "Styled";
    item.bMenuStyle = 4;
    item.iTextOrTemplate = 16;
    item.iLevel = 3;
    item.lParentKey = 6;
    db->RecordUpdate(static_cast<qint16>(row), kUpdateStyle, kModePersonal);
    EXPECT_EQ(column("smenutext").toString(), "Styled");
    EXPECT_EQ(column("bmenustyle").toInt(), 4);
    EXPECT_EQ(column("icategory").toInt(), 15) << "flag 1 leaves the category";
    EXPECT_EQ(column("ilevel").toInt(), 1);
    EXPECT_EQ(column("lparentkey").toInt(), 5);
    EXPECT_EQ(column("versionnumber").toInt(), 2);
    EXPECT_EQ(column("LastUserId").toString(), "tester");

    item.bMenuStyle = 0;
    item.sMenuText = "Renamed";
    db->RecordUpdate(static_cast<qint16>(row), kUpdateCaption, kModePersonal);
    EXPECT_EQ(column("smenutext").toString(), "Renamed");
    EXPECT_EQ(column("bmenustyle").toInt(), 4) << "flag 64 writes the caption only";
    // The body was not rewritten, yet it must still be found for the item's version.
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, item.lClipKey, item.iversion, 0), "first body");

    item.mUserText = "second body";
    db->RecordUpdate(static_cast<qint16>(row), kUpdateAll, kModePersonal);
    EXPECT_EQ(column("icategory").toInt(), 16);
    EXPECT_EQ(column("ilevel").toInt(), 3);
    EXPECT_EQ(column("lparentkey").toInt(), 6);
    EXPECT_EQ(column("bmenustyle").toInt(), 0);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory where lmemokey =" + key).toInt(), 1);
    EXPECT_EQ(env->scalar(kModePersonal, "select musertext from ClipboardMemoHistory where lmemokey =" + key).toString(),
              "first body");
    EXPECT_EQ(env->scalar(kModePersonal, "select versionnumber from ClipboardMemo where lmemokey =" + key).toInt(), 4);
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, item.lClipKey, item.iversion, 0), "second body");

    db->DBDeleteClip(item.lClipKey, kModePersonal, item.bMenuStyle);
    EXPECT_EQ(column("itemDeleted").toInt(), 1) << "rows are marked, never removed";
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemo where lmemokey =" + key).toInt(), 0);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory where lmemokey =" + key).toInt(), 2);
}

TEST_P(StoreTest, DeletingAFolderLeavesBodiesAlone) {
    env->execute(kModePersonal, insertRow(1001, 3, 5, "Folder", 1, 15));
    env->execute(kModePersonal, "Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values (1001,'x',1)");
    db->DBDeleteClip(1001, kModePersonal, 3);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemo").toInt(), 1);
    EXPECT_EQ(env->scalar(kModePersonal, "select count(*) from ClipboardMemoHistory").toInt(), 0);
}

TEST_P(StoreTest, RenamedItemIsStillFoundBySearchPreload) {
    const qint32 row = db->AddNewItemToTable("Invoice", "Quarterly invoice form", 5, kModePersonal, 15);
    tables->ClipTable[row].sMenuText = "Invoice (renamed)";
    db->RecordUpdate(static_cast<qint16>(row), kUpdateCaption, kModePersonal);
    tables->ClipTable[row].bCached = false;
    tables->ClipTable[row].mUserText.clear();
    db->PreloadFromDBOnSearchTerms({"INVOICE", "form"}, 1);
    EXPECT_TRUE(tables->ClipTable[row].bCached);
    EXPECT_EQ(tables->ClipTable[row].mUserText, "Quarterly invoice form");
}

TEST_P(StoreTest, QuotesInSearchTermsAndUserNamesStayInsideTheirLiterals) {
    env->session.user.username = "O'Brien";
    const qint32 plain = db->AddNewItemToTable("Plain", "nothing special", 5, kModePersonal, 15);
    const qint32 quoted = db->AddNewItemToTable("Quoted", "the user's manual", 5, kModePersonal, 15);
    EXPECT_EQ(env->scalar(kModePersonal, QString("select CreatedUserID from ClipboardItems where lclipkey =%1")
                                             .arg(tables->ClipTable[plain].lClipKey))
                  .toString(),
              "O'Brien");
    for (qint32 row : {plain, quoted}) {
        tables->ClipTable[row].bCached = false;
        tables->ClipTable[row].mUserText.clear();
    }
    // A raw apostrophe in the body is stored escaped, so the term must not match it; neither may it widen the
    // statement to other rows.
    db->PreloadFromDBOnSearchTerms({"user's' or '1'='1"}, 0);
    db->PreloadFromDBOnSearchTerms({"' or ''='"}, 0);
    EXPECT_FALSE(tables->ClipTable[plain].bCached);
    EXPECT_FALSE(tables->ClipTable[quoted].bCached);
    EXPECT_EQ(env->profile.logText(), QString()) << "no statement may fail";
}

TEST_P(StoreTest, SharedReloadOverwritesInPlaceAndMarksRows) {
    env->execute(kModeShared, insertRow(-30999, 3, 2, "Team", 1, 15, "#2026-01-01 10:00:00#"));
    env->execute(kModeShared, insertRow(-30998, 0, -30999, "Note", 2, 15, "#2026-01-01 10:00:00#"));
    const QDateTime upTo = db->loadSharedAtStartUp();
    EXPECT_EQ(upTo, QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    ASSERT_EQ(tables->ClipCount, 1);
    tables->ClipTable[1].bCached = true;
    tables->ClipTable[1].mUserText = "cached";

    env->execute(kModeShared, "update ClipboardItems set smenutext='Note 2', LastUpdateDateTime="
                              "#2026-01-01 10:05:00# where lclipkey = -30998");
    env->execute(kModeShared, insertRow(-30997, 0, -30999, "New", 2, 15, "#2026-01-01 10:05:00#"));
    db->DBLoadKXToMemory(true,
                         ItemDatabase::sharedLoadQuery(env->session.dateDelimiter(kModeShared),
                                                       upTo.addSecs(1), QDateTime(QDate(2026, 1, 1), QTime(10, 5))),
                         kModeShared);
    ASSERT_EQ(tables->ClipCount, 2);
    EXPECT_EQ(tables->ClipTable[1].sMenuText, "Note 2");
    EXPECT_EQ(tables->ClipTable[1].bUndo, 5);
    EXPECT_FALSE(tables->ClipTable[1].bCached);
    EXPECT_TRUE(tables->ClipTable[1].mUserText.isEmpty());
    EXPECT_EQ(tables->ClipTable[2].lClipKey, -30997);
    EXPECT_EQ(tables->ClipTable[2].bUndo, 4);
    EXPECT_EQ(tables->ClipTable[2].fullyQualifiedName, "Team > New");
}

TEST_P(StoreTest, SharedStartUpLoadStopsAtTheLastChange) {
    EXPECT_LE(qAbs(db->GetLastUpdateDateTime(kModeShared).secsTo(QDateTime::currentDateTime())), 5)
        << "an empty database gives the current time";
    env->execute(kModeShared, insertRow(-30999, 0, 2, "Old", 1, 15, "#1899-12-30 00:00:00#"));
    env->execute(kModeShared, insertRow(-30998, 0, 2, "Deleted", 1, 15, "#2030-01-01 00:00:00#"));
    env->execute(kModeShared, "update  ClipboardItems set itemDeleted=1 where lclipkey =-30998");
    db->loadSharedAtStartUp();
    ASSERT_EQ(tables->ClipCount, 0) << "the zero date itself is included, deleted rows are not";
    EXPECT_EQ(tables->ClipTable[0].sMenuText, "Old");
    EXPECT_EQ(db->sharedLoadedUpTo(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST_P(StoreTest, EncryptedItemsAreStoredEncipheredAndReadBackDeciphered) {
    for (qint32 mode : {kModeShared, kModePersonal}) {
        const qint32 row = db->AddNewItemToTable("Secret", QString(), mode == kModeShared ? 2 : 5, mode, 15);
        ClipRecord& item = tables->ClipTable[row];
        item.itemencrypted = 1;
        item.mUserText = "pin 1234 it's \"here\"";
        db->RecordUpdate(static_cast<qint16>(row), kUpdateAll, mode);
        const QString stored = env->scalar(mode, QString("select musertext from ClipboardMemo where lmemokey =%1")
                                                     .arg(item.lClipKey))
                                   .toString();
        const QString passphrase = mode == kModeShared ? "Team phrase" : "mine";
        EXPECT_EQ(clsEncryption::decipher(passphrase, stored), item.mUserText) << "neither escaped nor trimmed";
        EXPECT_EQ(db->DBGetMemoData(mode, item.lClipKey, item.iversion, 1), item.mUserText);
    }
}

TEST_P(StoreTest, StoredQueriesAndTheirKeyLimit) {
    {
        platform::Connection c(env->session.connectionString(kModePersonal));
        c.beginTransaction();
        for (int i = 0; i < 1000; ++i)
            c.execute(insertRow(1001 + i, 0, 5, "r", 1, 15));
        c.commit();
    }
    const auto keys = db->ExecuteSQLGetClipKey(kModePersonal, "select lclipkey as lClipKey from ClipboardItems");
    EXPECT_EQ(keys.size(), 901u);
    EXPECT_EQ(db->ExecuteSQLGetClipKey(kModePersonal, "select lclipkey from ClipboardItems where lclipkey < 0"),
              std::vector<qint32>{0});
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);
