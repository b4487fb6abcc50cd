#pragma once

#include "StoreFixture.h"
#include "search/TermSearch.h"

namespace mivora::test {

/// Items stored in both databases of one engine, with the built-in rows and popups as the running program
/// has them, and helpers to look at what a search put in the results table.
class SearchTest : public StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        builder->LoadSearchMenuFromArray();
    }

    /// A folder below `parent` (a root key or another folder); its key.
    qint32 folder(const QString& caption, qint32 parent, DbMode mode = kModePersonal,
                  qint32 category = kCategoryKnowledge) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, mode, category);
        EXPECT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, mode));
        return tables->clip(row).lClipKey;
    }
    /// A text item; its key.
    qint32 item(const QString& caption, const QString& body, qint32 parent, DbMode mode = kModePersonal,
                qint32 category = kCategoryKnowledge) {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, mode, category);
        EXPECT_GE(row, 0);
        return row < 0 ? 0 : tables->clip(row).lClipKey;
    }
    qint32 rowOf(qint32 key, DbMode mode = kModePersonal) { return tables->GetIndexFromClipKey(key, mode); }
    /// As after a start-up: the rows are there, their bodies still in the databases.
    void forgetBodies() {
        for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row) {
            tables->clip(row).bCached = false;
            tables->clip(row).mUserText.clear();
        }
    }
    /// The captions of the result rows in table order, breaks left out.
    QStringList resultCaptions() const {
        QStringList captions;
        for (qint32 row = search::kFirstResultRow; row <= tables->SearchCount; ++row)
            if (tables->search(row).bMenuStyle != kStyleColumnBreak)
                captions << tables->search(row).sMenuText;
        return captions;
    }
};

} // namespace mivora::test
