/*
 * Exercises ctlItemSelect as a shown widget over a live store on each engine, driving it through
 * child controls found by object name and watching its signals with QSignalSpy. SetUp adds three
 * Personal folders and opens one picker. newPicker can open more pickers that share the same
 * PickerMemory, which is how the last pick carries over from one picker to the next. Tests check
 * the tree selection, the reported keys, the rows in tables and the stored columns together.
 */
#include "Controls.h"
#include "StoreFixture.h"
#include "menus/construction/MenuBuilder.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/gui/ctlItemSelect.h"
#include "organizer/tree/PickerMemory.h"
#include "platform/MenuStore.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace mivora;

namespace {

/// A picker over both item databases on one engine, with the built-in rows, popups kept by a real menu
/// builder, and three Personal knowledge folders: Alpha (with "alpha two" inside) and Beta.
class PickerTest : public test::StoreWithMenusTest {
protected:
    // If the base set-up skipped or failed fatally, no store is ready, so no folders or picker are
    // made.
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        alpha = addFolder("Alpha", 5);
        alphaTwo = addFolder("alpha two", alpha);
        beta = addFolder("Beta", 5);
        picker = newPicker();
    }

    // The row is created as a plain item; its style is then set to folder and saved alone with
    // kUpdateStyle. The key is returned because rows can shift.
    qint32 addFolder(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        return tables->clip(row).lClipKey;
    }

    // The memory is passed by reference, so every picker made here reads and writes the same
    // remembered picks.
    std::unique_ptr<ctlItemSelect> newPicker() {
        auto p = std::make_unique<ctlItemSelect>();
        p->attach(env->session, *tables, *db, builder.get(), memory);
        p->show();
        return p;
    }

    template <typename T> T* control(const QString& name, ctlItemSelect* in = nullptr) {
        return test::control<T>(*(in ? in : picker.get()), name);
    }
    QTreeWidget* tv(int index, ctlItemSelect* in = nullptr) {
        return control<QTreeWidget>(QString("tvMenuNode_%1").arg(index), in);
    }
    // A node key is "S", then index plus one, then the item key. For example, index 1 and key 1001
    // give "S21001".
    QTreeWidgetItem* node(qint32 key, int index = 1) {
        return picker->tree(index).TVFindNodeByKey(QString("S%1%2").arg(index + 1).arg(key));
    }
    // Drops the two leading characters ("S" and the tree digit) and parses the rest as the key.
    qint32 currentKey(int index = 1, ctlItemSelect* in = nullptr) {
        return ItemTree::keyOf(tv(index, in)->currentItem()).mid(2).toInt();
    }
    /// The folder keys reported by `itemselected`, in order.
    static QList<qint32> pickedKeys(const QSignalSpy& spy) {
        // Argument 1 of each emission is the folder key.
        QList<qint32> keys;
        for (const auto& args : spy)
            keys << args.at(1).toInt();
        return keys;
    }
    // The box is cleared first so the typed text replaces any earlier search, and Next must then
    // be enabled. The spy is cleared so it holds only the picks made by these clicks.
    void find(const QString& text, int times, QSignalSpy& picked) {
        picker->findChild<QLineEdit*>("txtSearch")->clear();
        QTest::keyClicks(control<QLineEdit>("txtSearch"), text);
        ASSERT_TRUE(control<QPushButton>("cmdNext")->isEnabled());
        picked.clear();
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(control<QPushButton>("cmdNext"), Qt::LeftButton);
    }

    tree::PickerMemory memory;
    std::unique_ptr<ctlItemSelect> picker;
    qint32 alpha = 0, alphaTwo = 0, beta = 0;
};

// Launch picks key 5 at once, with 0 as its third argument; Beta, one level below, reports 1
// there. The second picker opens on Beta only because the shared memory holds that last pick.
TEST_P(PickerTest, OpensOnTheFolderPickedLastInAnyPicker) {
    QSignalSpy picked(picker.get(), &ctlItemSelect::itemselected);
    picker->launch();
    ASSERT_EQ(picked.count(), 1) << "the root is picked until the user picks a folder";
    EXPECT_EQ(picked[0], (QList<QVariant>{QVariant::fromValue(kModePersonal), 5, qint16(0), qint16(15), 5}));
    EXPECT_TRUE(tv(1)->isVisible());
    EXPECT_FALSE(tv(0)->isVisible());

    picked.clear();
    tv(1)->setCurrentItem(node(beta));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0], (QList<QVariant>{QVariant::fromValue(kModePersonal), beta, qint16(1), qint16(15),
                                          tables->GetIndexFromClipKey(beta, kModePersonal)}));

    auto next = newPicker();
    QSignalSpy nextPicked(next.get(), &ctlItemSelect::itemselected);
    next->launch();
    EXPECT_EQ(currentKey(1, next.get()), beta);
    EXPECT_EQ(pickedKeys(nextPicked), QList<qint32>{beta});
}

TEST_P(PickerTest, DatabaseAndCategoryChoicesShowTheirTreeAndScratchPadPicksNothing) {
    picker->launch();
    QSignalSpy picked(picker.get(), &ctlItemSelect::itemselected);
    QSignalSpy database(picker.get(), &ctlItemSelect::NewDatabaseSelected);
    QSignalSpy category(picker.get(), &ctlItemSelect::NewItemTypeSelected);

    // Category index 1 emits 16 and picks key 6, and the empty tree shows no folders under it.
    // Database index 0 switches to Shared, shows tree 0 and picks key 3.
    control<QComboBox>("cmbDataType")->setCurrentIndex(1);
    EXPECT_EQ(category.count(), 1);
    EXPECT_EQ(category[0][0].value<qint16>(), 16);
    EXPECT_EQ(pickedKeys(picked), QList<qint32>{6}) << "the templates root";
    EXPECT_EQ(tv(1)->topLevelItem(0)->childCount(), 0) << "no template folders";

    picked.clear();
    control<QComboBox>("cmbDatabase")->setCurrentIndex(0);
    EXPECT_EQ(database[0][0].value<DbMode>(), kModeShared);
    EXPECT_TRUE(tv(0)->isVisible());
    EXPECT_FALSE(tv(1)->isVisible());
    EXPECT_EQ(pickedKeys(picked), QList<qint32>{3});

    picked.clear();
    const qint32 rows = tables->ClipCount;
    // The Scratch Pad choice hides both trees and the search controls and picks nothing, so adding
    // a folder must create no row.
    control<QComboBox>("cmbDatabase")->setCurrentIndex(2);
    EXPECT_EQ(database.last()[0].value<DbMode>(), kModeTemporary);
    EXPECT_EQ(picked.count(), 0);
    for (const char* hidden : {"tvMenuNode_0", "tvMenuNode_1", "txtSearch", "cmdNext", "lblSelectFolder"})
        EXPECT_FALSE(picker->findChild<QWidget*>(hidden)->isVisible()) << hidden;
    control<QAction>("mnuaddfolder")->trigger();
    EXPECT_EQ(tables->ClipCount, rows) << "Scratch Pad has no folders to add to";
}

TEST_P(PickerTest, FindStepsThroughMatchingFoldersAndComesRound) {
    picker->launch();
    QSignalSpy picked(picker.get(), &ctlItemSelect::itemselected);
    // The search ignores case, so "ALPHA" matches both folders. The third click comes round to
    // Alpha again, and the memory follows the current pick.
    find("ALPHA", 3, picked);
    EXPECT_EQ(pickedKeys(picked), (QList<qint32>{alpha, alphaTwo, alpha}));
    EXPECT_EQ(currentKey(), alpha);
    EXPECT_EQ(memory.folders[1][0].key, alpha);

    // Appending " two" changes the text, so the next search restarts from the top and finds only
    // "alpha two".
    QTest::keyClicks(control<QLineEdit>("txtSearch"), " two");
    picked.clear();
    QTest::mouseClick(control<QPushButton>("cmdNext"), Qt::LeftButton);
    EXPECT_EQ(pickedKeys(picked), QList<qint32>{alphaTwo}) << "new text, new search from the top";
}

TEST_P(PickerTest, FindWithoutAMatchKeepsThePickedFolder) {
    picker->launch();
    tv(1)->setCurrentItem(node(beta));
    QSignalSpy picked(picker.get(), &ctlItemSelect::itemselected);
    // Without a match, no pick is reported, and both the current node and the memory stay on Beta.
    find("zzz", 2, picked);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(currentKey(), beta);
    EXPECT_EQ(memory.folders[1][0].key, beta);
}

TEST_P(PickerTest, NewFolderIsNamedInItsEditor) {
    struct Case {
        const char* name;
        QString typed;   ///< replaces the preset caption; null keeps it
        Qt::Key key;     ///< what ends the edit
        QString caption; ///< what the folder is called afterwards
        bool reportsKey; ///< NewFolderAdded names the folder
    };
    // An empty typed value is entered as a Backspace over the selected preset. Only a changed,
    // non-empty name that is committed with Return is reported. Too long a name is cut to 255
    // characters.
    const Case cases[] = {
        {"named", "Projects", Qt::Key_Return, "Projects", true},
        {"escape", "Ignored", Qt::Key_Escape, "New Folder", false},
        {"emptied", "", Qt::Key_Return, "New Folder", false},
        {"same name", "New Folder", Qt::Key_Return, "New Folder", false},
        {"too long", QString(300, 'x'), Qt::Key_Return, QString(255, 'x'), true},
    };
    picker->launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor of the case before goes for good, so that the one found below is the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv(1)->setCurrentItem(node(alpha));
        QSignalSpy added(picker.get(), &ctlItemSelect::NewFolderAdded);
        QSignalSpy picked(picker.get(), &ctlItemSelect::itemselected);
        // The new node appears under Alpha as current, with the preset caption, and is remembered
        // as the pick before any editing.
        control<QAction>("mnuaddfolder")->trigger();

        QTreeWidgetItem* created = tv(1)->currentItem();
        ASSERT_TRUE(created);
        EXPECT_EQ(created->parent(), node(alpha));
        EXPECT_EQ(created->text(0), "New Folder");
        const qint32 key = ItemTree::keyOf(created).mid(2).toInt();
        ASSERT_GE(key, 1001);
        EXPECT_EQ(memory.folders[1][0].key, key);
        auto* editor = tv(1)->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor) << "editing starts on the new node";
        editor->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, c.key);
        // The wait allows up to two seconds for NewFolderAdded, which is emitted only when the
        // edit ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.count() > 0; }, 2000));

        const qint32 row = tables->GetIndexFromClipKey(key, kModePersonal);
        ASSERT_GE(row, 0);
        // When the caption stayed the same, both the key and the row are reported as 0.
        EXPECT_EQ(added[0], (QList<QVariant>{QVariant::fromValue(kModePersonal), c.reportsKey ? key : 0,
                                             c.reportsKey ? row : 0}));
        EXPECT_EQ(created->text(0), c.caption);
        EXPECT_EQ(tables->clip(row).sMenuText, c.caption);
        EXPECT_EQ(tables->clip(row).iTextOrTemplate, 15);
        // The new folder sits at level 2, one below Alpha.
        EXPECT_EQ(tables->clip(row).iLevel, 2);
        EXPECT_EQ(env->scalar(kModePersonal,
                              QString("select smenutext from ClipboardItems where lclipkey = %1").arg(key))
                      .toString(),
                  c.caption);
        EXPECT_EQ(pickedKeys(picked).value(picked.count() - 1), key) << "the new folder is the one picked";
    }
    // No case may write anything to the profile log.
    EXPECT_EQ(env->profile.logText(), QString());
}

TEST_P(PickerTest, FolderThatCannotBeStoredIsNotShown) {
    picker->launch();
    tv(1)->setCurrentItem(node(alpha));
    QSignalSpy added(picker.get(), &ctlItemSelect::NewFolderAdded);
    const int children = node(alpha)->childCount();
    const qint32 rows = tables->ClipCount;
    // Dropping the items table makes storing the new folder fail.
    env->execute(kModePersonal, "drop table ClipboardItems");

    // The failed add must leave the tree, the current node, the row count and the editor as they
    // were, emit nothing and log the failure.
    control<QAction>("mnuaddfolder")->trigger();
    EXPECT_EQ(node(alpha)->childCount(), children);
    EXPECT_EQ(currentKey(), alpha);
    EXPECT_EQ(tables->ClipCount, rows);
    EXPECT_FALSE(tv(1)->viewport()->findChild<QLineEdit*>());
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(env->profile.logText().contains("DBTeam.")) << env->profile.logText().toStdString();
}

// Every test runs once per engine, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, PickerTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
