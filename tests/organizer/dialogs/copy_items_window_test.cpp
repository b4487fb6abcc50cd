/*
 * Tests the save window that copies entries from temporary storage into a folder of the item
 * databases, once per engine. The fixture repeats the saving setup, then opens frmCopyItems over
 * the storage, tables, database and builder, recording message boxes in ScriptedMessages and input
 * messages in a list. Tests drive the window through controls found by object name: the entry
 * list, the folder picker with its database box, and the OK and Cancel buttons. The tests expect
 * OK to need both a selected line and a reported folder, and read the stored rows back from the
 * Personal database.
 */
#include "Controls.h"
#include "StoreFixture.h"
#include "TemporaryFixture.h"
#include "organizer/dialogs/gui/frmCopyItems.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/gui/ctlItemSelect.h"
#include "organizer/tree/PickerMemory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace mivora;
using Kind = test::ScriptedMessages::Kind;

namespace {

/// The save window over both item databases on one engine, with a Personal folder "Letters" and five
/// knowledge entries in temporary storage ("one" to "five").
class CopyItemsWindowTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        parts = std::make_unique<test::TemporaryParts>(*tables, *builder, *db);
        const qint32 row = db->AddNewItemToTable("Letters", QString(), 5, kModePersonal, 15);
        ASSERT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        ASSERT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        folder = tables->clip(row).lClipKey;
        for (const char* text : {"one", "two", "three", "four", "five"})
            parts->addFromClipboard(text);
        window = std::make_unique<frmCopyItems>(*parts->storage, env->session, *tables, *db, builder.get(),
                                                memory, parts->messages,
                                                [this](const QString& text) { inputMessages << text; });
        // load fills the list and shows the window; the first test checks that it is visible.
        window->load();
    }

    template <typename T> T* control(const QString& name) { return test::control<T>(*window, name); }
    QListWidget* list() { return control<QListWidget>("lstJunkItems"); }
    QPushButton* ok() { return control<QPushButton>("cmdAction_0"); }
    void pickLetters() {
        auto* picker = control<ctlItemSelect>("ctlItemSelect1");
        // The folder is looked up in the picker's tree 1 by "S2" followed by its key.
        QTreeWidgetItem* node = picker->tree(1).TVFindNodeByKey(QString("S2%1").arg(folder));
        ASSERT_NE(node, nullptr);
        // Making the node current reports the folder to the window, and the caption field then
        // ends with "Letters".
        test::control<QTreeWidget>(*picker, "tvMenuNode_1")->setCurrentItem(node);
    }
    void selectLines(std::initializer_list<int> lines) {
        for (const int line : lines)
            list()->item(line)->setSelected(true);
    }
    /// The captions of the items stored in the folder.
    QStringList savedCaptions() {
        QStringList captions;
        // A separate connection reads what the window stored, ordered by key so the captions come
        // in the order saved.
        platform::Connection connection(env->session.connectionString(kModePersonal));
        auto rows = connection.open(
            "select smenutext from ClipboardItems where lparentkey = ? order by lclipkey", {folder});
        for (; !rows.eof(); rows.moveNext())
            captions << rows.value(0).toString();
        return captions;
    }

    tree::PickerMemory memory;
    std::unique_ptr<test::TemporaryParts> parts;
    std::unique_ptr<frmCopyItems> window;
    QStringList inputMessages;
    qint32 folder = 0;
};

TEST_P(CopyItemsWindowTest, SavesExactlyTheSelectedLinesIntoThePickedFolder) {
    ASSERT_TRUE(window->isVisible());
    QStringList lines;
    for (int i = 0; i < list()->count(); ++i)
        lines << list()->item(i)->text();
    // Line i is the entry at row 8 plus i, with the same "KX> " prefix as listLines.
    EXPECT_EQ(lines, (QStringList{"KX> one", "KX> two", "KX> three", "KX> four", "KX> five"}));
    EXPECT_FALSE(ok()->isEnabled()) << "no line selected";

    pickLetters();
    EXPECT_TRUE(control<QLineEdit>("txtCategorySelected")->text().endsWith("Letters"))
        << control<QLineEdit>("txtCategorySelected")->text().toStdString();
    EXPECT_FALSE(ok()->isEnabled());
    selectLines({1, 2});
    ASSERT_TRUE(ok()->isEnabled());
    ok()->click();

    EXPECT_EQ(savedCaptions(), (QStringList{"two", "three"}));
    ASSERT_EQ(parts->messages.boxes.size(), 1u);
    EXPECT_EQ(parts->messages.boxes[0].kind, Kind::Information);
    EXPECT_EQ(parts->messages.boxes[0].text, "2 item(s) were saved");
    EXPECT_FALSE(window->isVisible());
    // Saving leaves the entries in temporary storage.
    EXPECT_EQ(parts->storage->listLines().size(), 5u) << "the saved entries stay";
}

TEST_P(CopyItemsWindowTest, OkNeedsAFolderOfADatabaseAndCancelSavesNothing) {
    selectLines({0});
    // Without pickLetters OK is already enabled, so the picker opens on a folder.
    ASSERT_TRUE(ok()->isEnabled()) << "the picker opens on a folder it reports";

    auto* database = test::control<QComboBox>(*control<ctlItemSelect>("ctlItemSelect1"), "cmbDatabase");
    database->setCurrentIndex(2); // Scratch Pad: no folders
    // A database without folders clears the reported folder and with it OK.
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_TRUE(control<QLineEdit>("txtCategorySelected")->text().isEmpty());
    // Index 1 brings the folder back.
    database->setCurrentIndex(1);
    EXPECT_TRUE(ok()->isEnabled());

    list()->clearSelection();
    EXPECT_FALSE(ok()->isEnabled());

    selectLines({0});
    // cmdAction_1 is Cancel: the window closes with no save and no message.
    control<QPushButton>("cmdAction_1")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(savedCaptions().isEmpty());
    EXPECT_TRUE(parts->messages.shown.isEmpty());
}

TEST_P(CopyItemsWindowTest, EscapeCancelsAndSavesNothing) {
    selectLines({0});
    // Escape on the list closes the window the way Cancel does.
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(savedCaptions().isEmpty());
}

TEST_P(CopyItemsWindowTest, CountsOnlyWhatWasStoredAndSaysWhatWasNot) {
    pickLetters();
    selectLines({0, 1});
    // Without the memo table every save fails, and one error box states both counts.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    ok()->click();

    ASSERT_EQ(parts->messages.boxes.size(), 1u);
    EXPECT_EQ(parts->messages.boxes[0].kind, Kind::Error);
    EXPECT_TRUE(parts->messages.boxes[0].text.startsWith("0 item(s) were saved"));
    EXPECT_TRUE(parts->messages.boxes[0].text.contains("2 item(s) could not be saved"));
    EXPECT_EQ(parts->storage->listLines().size(), 5u);
}

TEST_P(CopyItemsWindowTest, EntriesClearedWhileTheWindowWasOpenAreNothingToSave) {
    pickLetters();
    selectLines({0, 3});
    parts->storage->ClearTemporaryEntries();
    ok()->click();

    // Two missing entries still give a single input message.
    EXPECT_EQ(inputMessages, QStringList{TemporaryStorage::kNothingToSave}) << "said once";
    EXPECT_EQ(parts->messages.shown, QStringList{"0 item(s) were saved"});
    EXPECT_TRUE(savedCaptions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CopyItemsWindowTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
