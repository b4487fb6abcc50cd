/*
 * Drives the import window through its named controls, once on each database engine. open puts
 * text on a fake clipboard and builds frmImport from the fixture's session, tables, database, menu
 * builder, picker memory and scripted message boxes, plus three callbacks, then launches it. The
 * callbacks record input messages and read and set a refresh flag, so tests can see the window
 * stop the refresh while loaded and restore it on close. Because the window deletes itself on
 * close, tests hold it in a QPointer and call settle before checking that it has gone.
 */
#include "Controls.h"
#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/import/gui/frmImport.h"
#include "organizer/tree/PickerMemory.h"
#include "platform/Clipboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace mivora;

namespace {

/// The window over both item databases on one engine with real popups; the refresh timer is a flag.
class ImportWindowTest : public test::StoreWithMenusTest {
protected:
    // Returns early when the base setup was skipped or failed, so menus are only attached to a
    // database that was set up; every window opened later relies on them.
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
    }

    QPointer<frmImport> open(const QString& clipboardText) {
        clipboard.setText(clipboardText);
        auto* window = new frmImport(ImportWindowParts{env->session,
                                                       *tables,
                                                       *db,
                                                       builder.get(),
                                                       memory,
                                                       messages,
                                                       clipboard,
                                                       [this](const QString& text) { inputMessages << text; },
                                                       [this] { return refreshRunning; },
                                                       [this](bool on) { refreshRunning = on; },
                                                       {}});
        // With WA_DeleteOnClose, closing only schedules deletion. That is why open returns a
        // QPointer, which becomes null once settle delivers the deferred delete.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<frmImport> pointer(window);
        // refreshRunning starts true, so this passes only if building the window already switched
        // the refresh off through the setter callback.
        EXPECT_FALSE(refreshRunning) << "the refresh runs while the window is loaded";
        window->launch();
        return pointer;
    }
    /// Lets the closed window go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Each preview row becomes "col0|col1|col2|n", where n is the integer stored at UserRole + 2
    // of column 0; in the expectations n matches the sheet row. The three-string arg fills %1 to
    // %3, and the chained arg fills %4.
    QStringList previewRows(frmImport& window) {
        QStringList rows;
        auto* list = test::control<QTreeWidget>(window, "lvPreview");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            rows << QString("%1|%2|%3|%4")
                        .arg(row->text(0), row->text(1), row->text(2))
                        .arg(row->data(0, Qt::UserRole + 2).toInt());
        }
        return rows;
    }

    test::FakeClipboard clipboard;
    test::ScriptedMessages messages;
    tree::PickerMemory memory;
    QStringList inputMessages;
    bool refreshRunning = true;
};

// Index 1 of cmbImportType is the layout the window opens with; with it, row 0 is read as headers,
// so the preview starts at row 1.
TEST_P(ImportWindowTest, PreviewFollowsTheLayoutAndOkImportsIntoThePickedFolder) {
    QPointer<frmImport> window = open("IDENTITY\tPhone\r\nClients\t555\r\n\tN/A\r\n");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isLoaded());
    auto* type = test::control<QComboBox>(*window, "cmbImportType");
    EXPECT_EQ(type->currentIndex(), 1);
    EXPECT_EQ(type->itemText(0), "All columns are folders. Last two columns represent the Key/Value pair.");
    EXPECT_TRUE(test::control<QRadioButton>(*window, "optSaveMode_2")->isChecked());
    EXPECT_FALSE(test::control<QCheckBox>(*window, "chkEncrypt")->isChecked());
    // The picker opens on the folder used last, which picks the destination at once.
    EXPECT_TRUE(test::control<QPushButton>(*window, "Command1_0")->isEnabled());

    EXPECT_EQ(previewRows(*window), (QStringList{"Clients|Phone|555|1", "|Phone|N/A|2"}));
    // Index 0 re-reads the same rows as FolderColumns. With two columns each row is a key and a
    // value, so the header row becomes an entry and row 2's empty key is filled with Clients.
    type->setCurrentIndex(0);
    EXPECT_EQ(previewRows(*window), (QStringList{"|IDENTITY|Phone|0", "|Clients|555|1", "|Clients|N/A|2"}));

    // Row 2's N/A stores nothing, so OK adds two items, captioned IDENTITY and Clients, which the
    // loop below counts past the built-in rows.
    test::control<QPushButton>(*window, "Command1_0")->click();
    EXPECT_EQ(messages.shown, QStringList{"2 items added."});
    settle();
    EXPECT_FALSE(window);
    EXPECT_TRUE(refreshRunning) << "the refresh goes back to what it was";
    qint32 found = 0;
    for (qint32 row = tables->SystemItemBoundary + 1; row <= tables->ClipCount; ++row)
        found += tables->clip(row).sMenuText == "IDENTITY" || tables->clip(row).sMenuText == "Clients";
    EXPECT_EQ(found, 2);
}

// An empty clipboard is reported through the input-message callback, and a single-column sheet
// through a message box. In both cases the window closes itself while opening, and the refresh
// flag comes back on.
TEST_P(ImportWindowTest, ClipboardItCannotUseClosesTheWindowWithItsMessage) {
    struct Case {
        const char* name;
        QString text;
        QStringList inputMessages;
        QStringList boxes;
    };
    const Case cases[] = {
        {"no text", "", {"Only plain text can be saved."}, {}},
        {"a single column", "Key\r\nValue\r\n", {}, {frmImport::kSingleColumnMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputMessages.clear();
        messages.shown.clear();
        // Reset so that each case starts with the refresh running, as the check inside open
        // expects, and so that its restoring can be seen.
        refreshRunning = true;
        QPointer<frmImport> window = open(c.text);
        settle();
        EXPECT_FALSE(window);
        EXPECT_EQ(inputMessages, c.inputMessages);
        EXPECT_EQ(messages.shown, c.boxes);
        EXPECT_TRUE(refreshRunning);
    }
}

// Command1_1 closes the window; the item count must not change, and no message box may appear.
TEST_P(ImportWindowTest, CancelStoresNothing) {
    QPointer<frmImport> window = open("Phone\t555\r\nFax\t556\r\n");
    ASSERT_TRUE(window);
    const qint32 rows = tables->ClipCount;
    test::control<QPushButton>(*window, "Command1_1")->click();
    settle();
    EXPECT_FALSE(window);
    EXPECT_EQ(tables->ClipCount, rows);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// With nothing remembered, the picker selects its top item. The location box must show that item's
// caption, and OK must be enabled, so an import can go straight to the root.
TEST_P(ImportWindowTest, TheRootIsShownAsTheLocationWhenThePickerFallsBackToIt) {
    QPointer<frmImport> window = open("Phone\t555\r\nFax\t556\r\n");
    ASSERT_TRUE(window);
    auto* tv = test::control<QTreeWidget>(*window, "tvMenuNode_1");
    ASSERT_NE(tv->currentItem(), nullptr);
    ASSERT_EQ(tv->currentItem()->parent(), nullptr) << "nothing picked before: the picker shows the root";
    const QString location = test::control<QLineEdit>(*window, "txtCategorySelected")->text();
    EXPECT_FALSE(location.isEmpty());
    EXPECT_EQ(location, tv->currentItem()->text(0));
    EXPECT_TRUE(test::control<QPushButton>(*window, "Command1_0")->isEnabled());
}

// Keys go to a radio button inside the window, so this covers Escape and Return reaching the
// cancel and import actions from a child control. Escape leaves the count unchanged; Return adds
// the sheet's two items.
TEST_P(ImportWindowTest, EscapeCancelsAndEnterImports) {
    QPointer<frmImport> window = open("Phone\t555\r\nFax\t556\r\n");
    ASSERT_TRUE(window);
    const qint32 rows = tables->ClipCount;
    QTest::keyClick(test::control<QRadioButton>(*window, "optSaveMode_2"), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window);
    EXPECT_EQ(tables->ClipCount, rows);

    window = open("Phone\t555\r\nFax\t556\r\n");
    ASSERT_TRUE(window);
    QTest::keyClick(test::control<QRadioButton>(*window, "optSaveMode_2"), Qt::Key_Return);
    EXPECT_EQ(messages.shown, QStringList{"2 items added."});
    settle();
    EXPECT_FALSE(window);
    EXPECT_EQ(tables->ClipCount, rows + 2);
}

// Each test runs once on SQLite and once on PostgreSQL; engineName names the two instances.
INSTANTIATE_TEST_SUITE_P(Engines, ImportWindowTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
