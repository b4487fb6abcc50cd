/*
 * Drives the add, update and folder-delete windows through their widgets, found by object name,
 * over Personal items on each engine. SetUp gathers the session, tables, database, menu builder,
 * picker memory, real move and deletion objects, scripted messages and a fake clipboard into one
 * ItemDialogParts that every window receives. Its delete callback opens a frmDelete when a folder
 * still has children, as the program does, and keeps it in folderDelete. Tests type and click with
 * QTest, then check the in-memory row, the stored row, saved settings and the messages shown. A
 * closed window is only gone once deferred deletions have run, which closed() and TearDown take
 * care of.
 */
#include "Controls.h"
#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/dialogs/gui/frmAddItem.h"
#include "organizer/dialogs/gui/frmDelete.h"
#include "organizer/dialogs/gui/frmUpdateClip.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/tree/PickerMemory.h"
#include "platform/Clipboard.h"
#include "platform/SettingsStore.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace mivora;

namespace {

// Key of the Personal root folder. The pickers fall back to it when no folder is remembered.
constexpr qint32 kPersonalKnowledgeRoot = 5;

/// The three dialogs over Personal items on one engine, with real popups, moves and deletions; a folder
/// delete that finds children opens the folder-delete window as the program does.
class ItemDialogTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->setMenus(builder.get());
        move = std::make_unique<ItemMove>(*tables, *db, *builder, messages);
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
        // The parts hold references to the fixture's members, so they must be built after move and
        // deletion, and only when SetUp got this far.
        parts = std::make_unique<ItemDialogParts>(ItemDialogParts{
            env->session,
            *tables,
            *db,
            builder.get(),
            memory,
            *move,
            *deletion,
            messages,
            clipboard,
            {},
            [this](qint32 key, DbMode mode) {
                // Deleting runs at once when possible. Only a folder with children opens the
                // folder-delete window, and folderDelete keeps a guarded pointer so tests can
                // reach it and see it become null.
                if (deletion->DeleteClipboardItem(key, mode) == DeleteOutcome::FolderHasChildren) {
                    folderDelete = new frmDelete(*parts);
                    folderDelete->launch(key, mode);
                }
            }});
    }
    // Every window still open is closed, and its deferred deletion is flushed, before the base
    // fixture tears down the store the windows refer to.
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StoreWithMenusTest::TearDown();
    }

    qint32 addText(const QString& caption, qint32 parent, const QString& body = "body") {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        return tables->clip(row).lClipKey;
    }
    qint32 addFolder(const QString& caption, qint32 parent) {
        const qint32 row = db->AddNewItemToTable(caption, QString(), parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        tables->clip(row).bMenuStyle = kStyleFolder;
        EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        return tables->clip(row).lClipKey;
    }
    // Returns null for a key with no in-memory row. This lets delete tests check that a row is
    // gone.
    ClipRecord* row(qint32 key) {
        const qint32 index = tables->GetIndexFromClipKey(key, kModePersonal);
        return index < 0 ? nullptr : &tables->clip(index);
    }
    /// The folder the pickers open on next.
    void rememberFolder(DbMode mode, qint32 key) {
        memory.lastMode = mode;
        memory.lastCategory = 15;
        if (auto* folder = memory.folder(mode, 15))
            folder->key = key;
    }
    /// Picks a folder in a window's picker as a click would.
    void pickFolder(QWidget& window, qint32 key) {
        // Searches every node of the picker tree for the one whose key is "S2" followed by the
        // folder key. Setting it current fires the same change a click does, so the window's own
        // re-check runs.
        auto* tv = test::control<QTreeWidget>(window, "tvMenuNode_1");
        for (QTreeWidgetItem* node : tv->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (ItemTree::keyOf(node) == QString("S2%1").arg(key)) {
                tv->setCurrentItem(node);
                return;
            }
        ADD_FAILURE() << "no node for " << key;
    }
    // Windows delete themselves after closing, so the guard becomes null only once the posted
    // DeferredDelete events are processed.
    static bool closed(const QPointer<QWidget>& window) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    // Returns the column as text for live rows only. A deleted item therefore reads as an empty
    // string.
    QString stored(const QString& column, qint32 key) {
        return env
            ->scalar(kModePersonal, "select " + column + " from ClipboardItems where lclipkey = " +
                                        QString::number(key) + " and itemDeleted is null")
            .toString();
    }

    test::ScriptedMessages messages;
    test::FakeClipboard clipboard;
    tree::PickerMemory memory;
    std::unique_ptr<ItemMove> move;
    std::unique_ptr<ItemDeletion> deletion;
    std::unique_ptr<ItemDialogParts> parts;
    QPointer<frmDelete> folderDelete;
};

// --- Add New Item

TEST_P(ItemDialogTest, AddRefusesAClipboardWithoutText) {
    // Clipboard content of the Files kind has no text. launch() shows the message and closes the
    // window without adding a row.
    clipboard.content.kind = platform::ClipboardContent::Kind::Files;
    clipboard.content.files = {"/tmp/a.txt"};
    const qint32 rows = tables->ClipCount;
    QPointer<QWidget> window = new frmAddItem(*parts);
    static_cast<frmAddItem*>(window.data())->launch();
    EXPECT_EQ(messages.shown, QStringList{"Only plain text can be saved."});
    EXPECT_TRUE(closed(window));
    EXPECT_EQ(tables->ClipCount, rows);
}

TEST_P(ItemDialogTest, AddEnterFollowsOkAndSavesTheClipboardTextUnderThePickedFolder) {
    const qint32 folder = addFolder("Snippets", kPersonalKnowledgeRoot);
    rememberFolder(kModePersonal, folder);
    clipboard.setText("first line\r\nsecond line");
    auto* window = new frmAddItem(*parts);
    QPointer<QWidget> guard = window;
    window->launch();
    // The preview shows the clipboard's CRLF as single line breaks. The stored text still keeps
    // CRLF, as the check after saving shows.
    EXPECT_EQ(test::control<QPlainTextEdit>(*window, "txtPreview")->toPlainText(), "first line\nsecond line");
    EXPECT_EQ(test::control<QLineEdit>(*window, "txtCategorySelected")->text(), "Snippets");
    auto* ok = test::control<QPushButton>(*window, "cmdAction_0");
    auto* title = test::control<QLineEdit>(*window, "txtUserDescription");
    EXPECT_FALSE(ok->isEnabled()) << "no title yet";

    const qint32 rows = tables->ClipCount;
    QTest::keyClick(title, Qt::Key_Return);
    // Enter in the title acts like OK, and OK is disabled with no title, so nothing happens and
    // the window stays.
    EXPECT_FALSE(closed(guard)) << "Enter without a title neither saves nor closes";
    EXPECT_EQ(tables->ClipCount, rows);

    QTest::keyClicks(title, QString(300, 'x'));
    // Typing 300 characters leaves 255 in the title, the caption column's width.
    EXPECT_EQ(title->text().size(), 255);
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(closed(guard));
    ASSERT_EQ(tables->ClipCount, rows + 1);
    // The newest row sits at index ClipCount, so this reads the item just added.
    const ClipRecord& added = tables->clip(tables->ClipCount);
    EXPECT_EQ(added.sMenuText, QString(255, 'x'));
    EXPECT_EQ(added.lParentKey, folder);
    EXPECT_EQ(added.mUserText, "first line\r\nsecond line") << "stored as the clipboard held it";
    EXPECT_EQ(stored("lparentkey", added.lClipKey).toInt(), folder);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(ItemDialogTest, AddEncryptFollowsTheDatabaseAndScratchPadKeepsTheFolder) {
    // Stored preferences start at Shared on and Personal off. The window opens on Personal and its
    // checkbox follows that database's preference.
    platform::SettingsStore::write("Mivora", "Crypt", "CryptSharedPref", "1");
    platform::SettingsStore::write("Mivora", "Crypt", "CryptPersonalPref", "0");
    clipboard.setText("text");
    auto* window = new frmAddItem(*parts);
    window->launch();
    auto* encrypt = test::control<QCheckBox>(*window, "chkEncrypt");
    auto* database = test::control<QComboBox>(*window, "cmbDatabase");
    EXPECT_FALSE(encrypt->isChecked()) << "the Personal preference";
    EXPECT_EQ(window->destination().mode, kModePersonal);

    // Combo index 0 is Shared, 1 Personal and 2 Scratch Pad. Switching database reloads the
    // checkbox from that database's preference.
    database->setCurrentIndex(0);
    EXPECT_TRUE(encrypt->isChecked()) << "the Shared preference";
    EXPECT_EQ(window->destination().mode, kModeShared);
    const qint32 sharedRoot = window->destination().parentKey;

    encrypt->setChecked(false);
    // Choosing Scratch Pad leaves the destination on Shared and its root. The unchecked box is
    // what gets saved as the Shared preference.
    database->setCurrentIndex(2);
    EXPECT_FALSE(encrypt->isChecked());
    EXPECT_EQ(window->destination().mode, kModeShared) << "Scratch Pad picks nothing";
    EXPECT_EQ(window->destination().parentKey, sharedRoot);

    QTest::keyClicks(test::control<QLineEdit>(*window, "txtUserDescription"), "Kept");
    QTest::mouseClick(test::control<QPushButton>(*window, "cmdAction_0"), Qt::LeftButton);
    EXPECT_EQ(tables->clip(tables->ClipCount).sMenuText, "Kept");
    EXPECT_EQ(tables->clip(tables->ClipCount).DBMode, kModeShared);
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "Crypt", "CryptSharedPref"), "0")
        << "the choice made is the Shared preference from now on";
}

TEST_P(ItemDialogTest, AddShowsTheRootAsItsLocationWhenThePickerFallsBackToIt) {
    // Nothing picked before, or a remembered folder that is gone: the picker shows the database's root.
    for (const qint32 remembered : {0, 987654}) {
        SCOPED_TRACE(remembered);
        if (remembered)
            rememberFolder(kModePersonal, remembered);
        clipboard.setText("text");
        auto* window = new frmAddItem(*parts);
        window->launch();
        auto* tv = test::control<QTreeWidget>(*window, "tvMenuNode_1");
        ASSERT_NE(tv->currentItem(), nullptr);
        ASSERT_EQ(ItemTree::keyOf(tv->currentItem()), QString("S2%1").arg(kPersonalKnowledgeRoot));
        const QString location = test::control<QLineEdit>(*window, "txtCategorySelected")->text();
        EXPECT_FALSE(location.isEmpty());
        // The location field must show the same caption as the tree's current node, so it is
        // checked against the tree rather than against a fixed string.
        EXPECT_EQ(location, tv->currentItem()->text(0)) << "the root's caption, as its tree shows it";
        // Each pass closes its window so the next launch starts fresh.
        window->close();
    }
}

TEST_P(ItemDialogTest, AddIsCompletedWithTheKeyboardAlone) {
    clipboard.setText("text");
    auto* window = new frmAddItem(*parts);
    QPointer<QWidget> guard = window;
    window->launch();
    // Focus checks need a shown and active window. Without this, hasFocus() would be false for
    // every widget.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* title = test::control<QLineEdit>(*window, "txtUserDescription");
    auto* text = test::control<QPlainTextEdit>(*window, "txtPreview");
    EXPECT_TRUE(title->hasFocus()) << "the title takes typing at once";
    QTest::keyClicks(title, "Typed");
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_TRUE(text->hasFocus()) << "Tab leaves the title for the text";
    // Ctrl+End puts the cursor after "text", so the Tab typed next goes into the text as a tab
    // character. The stored text is then "text\tmore".
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Tab);
    QTest::keyClicks(text, "more");
    // In the text box Tab is typed as a character, so Ctrl+Tab is the key that moves focus on.
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(text->hasFocus()) << "Ctrl+Tab leaves the text";
    const qint32 rows = tables->ClipCount;
    text->setFocus();
    // Enter alone would start a new line in the text box. Ctrl+Enter confirms the dialog, saving
    // the title "Typed".
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(closed(guard)) << "Ctrl+Enter in the text is OK";
    ASSERT_EQ(tables->ClipCount, rows + 1);
    EXPECT_EQ(tables->clip(tables->ClipCount).sMenuText, "Typed");
    EXPECT_EQ(tables->clip(tables->ClipCount).mUserText, "text\tmore");
}

TEST_P(ItemDialogTest, EscapeCancelsEachDialogAndStoresNothing) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    addText("Child", folder);
    clipboard.setText("text");
    auto* add = new frmAddItem(*parts);
    add->launch();
    test::control<QLineEdit>(*add, "txtUserDescription")->setText("Not stored");
    auto* update = new frmUpdateClip(*parts);
    update->ShowItem(folder, false, kModePersonal);
    test::control<QLineEdit>(*update, "txtItemName")->setText("Not stored");
    auto* remove = new frmDelete(*parts);
    remove->launch(folder, kModePersonal);
    // The rows are counted after all three windows are open, because opening frmDelete for a
    // folder deletes nothing.
    const qint32 rows = tables->ClipCount;
    const struct {
        QWidget* window;
        const char* focus;
    } windows[] = {{add, "txtUserDescription"}, {update, "txtItemName"}, {remove, "Option1_1"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.focus);
        QPointer<QWidget> guard = w.window;
        QWidget* focus = test::control<QWidget>(*w.window, w.focus);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(closed(guard));
    }
    EXPECT_EQ(tables->ClipCount, rows);
    EXPECT_EQ(stored("smenutext", folder), "Folder");
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(ItemDialogTest, EnterInUpdatePressesOk) {
    const qint32 key = addText("Item", kPersonalKnowledgeRoot);
    auto* window = new frmUpdateClip(*parts);
    QPointer<QWidget> guard = window;
    window->ShowItem(key, false, kModePersonal);
    auto* name = test::control<QLineEdit>(*window, "txtItemName");
    name->setText("Renamed");
    // Enter in the name field confirms the update window, which saves the new caption and closes.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(closed(guard));
    EXPECT_EQ(stored("smenutext", key), "Renamed");
}

TEST_P(ItemDialogTest, AddWithoutAPassphraseOffersNoEncryptionAndSaysHowToGetIt) {
    // Without a Personal passphrase, encryption is off for Personal. The stored preference "1"
    // must survive the save untouched.
    env->session.options.sPersonalPassphrase.clear();
    env->session.options.bEncryptionPersonalEnabled = false;
    platform::SettingsStore::write("Mivora", "Crypt", "CryptPersonalPref", "1");
    clipboard.setText("pin 1234");
    auto* window = new frmAddItem(*parts);
    window->launch();
    auto* encrypt = test::control<QCheckBox>(*window, "chkEncrypt");
    auto* hint = test::control<QLabel>(*window, "lblNoEncryption");
    ASSERT_EQ(window->destination().mode, kModePersonal);
    EXPECT_FALSE(encrypt->isChecked());
    EXPECT_FALSE(encrypt->isEnabled());
    EXPECT_TRUE(hint->isVisible());
    // The hint names the setting to fill in to get encryption for this database.
    EXPECT_TRUE(hint->text().contains("PERSONALPASSPHRASE")) << hint->text().toStdString();

    test::control<QComboBox>(*window, "cmbDatabase")->setCurrentIndex(0);
    // Shared still has a passphrase, so switching there enables the box and hides the hint.
    // Switching back to Personal disables it again.
    EXPECT_TRUE(encrypt->isEnabled()) << "the Shared database has a passphrase";
    EXPECT_FALSE(hint->isVisible());
    test::control<QComboBox>(*window, "cmbDatabase")->setCurrentIndex(1);
    EXPECT_FALSE(encrypt->isEnabled());

    QTest::keyClicks(test::control<QLineEdit>(*window, "txtUserDescription"), "Pin");
    QTest::mouseClick(test::control<QPushButton>(*window, "cmdAction_0"), Qt::LeftButton);
    const ClipRecord& added = tables->clip(tables->ClipCount);
    ASSERT_EQ(added.sMenuText, "Pin");
    EXPECT_EQ(added.itemencrypted, 0);
    EXPECT_EQ(stored("itemencrypted", added.lClipKey).toInt(), 0);
    // The preference is written only from a box the user could change, so the earlier "1" remains.
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "Crypt", "CryptPersonalPref"), "1")
        << "a box the user could not use does not overwrite the choice";
}

// --- Update

TEST_P(ItemDialogTest, UpdateShowsTheItemAndKeepsAnUnlistedCategory) {
    const qint32 key = addText("Item", kPersonalKnowledgeRoot, "the text");
    // Category 25 is not among the listed categories, so the category combo shows no selection
    // (index -1). Saving must keep 25.
    row(key)->iTextOrTemplate = 25;
    auto* window = new frmUpdateClip(*parts);
    window->ShowItem(key, false, kModePersonal);

    // The picker on the Move tab has a list of databases of its own under the same name.
    auto* properties = test::control<QWidget>(*window, "fraSystemProperties");
    auto entries = [&](const char* name) {
        QStringList list;
        auto* combo = test::control<QComboBox>(*properties, name);
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    EXPECT_EQ(entries("cmbDatabase"), (QStringList{"Shared DB", "Personal DB"}));
    EXPECT_EQ(entries("cmbMenuStyle"),
              (QStringList{"Text", "Bar Break", "Column Break", "Folder", "Disabled"}));
    EXPECT_EQ(entries("cmbCategory"), (QStringList{"Clipboard Item", "Template Item", "SendKey Item",
                                                   "System Item", "Search Item", "Main Menu Item"}));
    auto* tabs = test::control<QTabBar>(*window, "TabStrip1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), "System Properties");
    EXPECT_EQ(tabs->tabData(2).toString(), "c");
    // Index 1 of the properties database combo is Personal DB, the item's own database.
    EXPECT_EQ(test::control<QComboBox>(*properties, "cmbDatabase")->currentIndex(), 1);
    EXPECT_EQ(test::control<QComboBox>(*window, "cmbCategory")->currentIndex(), -1);
    EXPECT_EQ(test::control<QLineEdit>(*window, "txtItemKey")->text(), QString::number(key));
    EXPECT_EQ(test::control<QPlainTextEdit>(*window, "txtDescription")->toPlainText(), "the text");
    // The first tab's frame is shown and the second's hidden when the window opens.
    EXPECT_TRUE(test::control<QWidget>(*window, "frmEdit_0")->isVisible());
    EXPECT_FALSE(test::control<QWidget>(*window, "frmEdit_1")->isVisible());

    test::control<QLineEdit>(*window, "txtItemName")->setText("Renamed");
    QTest::mouseClick(test::control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(row(key)->iTextOrTemplate, 25);
    EXPECT_EQ(stored("icategory", key).toInt(), 25);
    EXPECT_EQ(stored("smenutext", key), "Renamed");
}

TEST_P(ItemDialogTest, HistoryFromTheUpdateWindowListsTheVersionsAndRestoreMakesTheChosenOneCurrent) {
    const qint32 key = addText("Item", kPersonalKnowledgeRoot, "one\r\nsame");
    // Two more body saves give the item three versions: "one", "two" and "three", each followed by
    // the line "same".
    for (const char* text : {"two\r\nsame", "three\r\nsame"}) {
        row(key)->mUserText = text;
        ASSERT_TRUE(
            db->SaveItemAndMenu(tables->GetIndexFromClipKey(key, kModePersonal), kUpdateBody, kModePersonal));
    }
    auto* update = new frmUpdateClip(*parts);
    update->ShowItem(key, false, kModePersonal);
    QTest::mouseClick(test::control<QPushButton>(*update, "cmdHistory"), Qt::LeftButton);
    auto* history = update->findChild<QWidget*>("frmHistory");
    ASSERT_TRUE(history) << "History... opens the item's history";
    EXPECT_EQ(history->windowTitle(), "History - Item");
    auto* list = test::control<QTreeWidget>(*history, "lvVersions");
    auto* restore = test::control<QPushButton>(*history, "cmdRestore");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Versions are listed newest first, so version 3 (current) is at the top and version 1 at the
    // bottom.
    EXPECT_EQ(list->topLevelItem(0)->text(0), "3 (current)");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "1");
    EXPECT_FALSE(restore->isEnabled()) << "the current version is current already";

    list->setCurrentItem(list->topLevelItem(2));
    const QString preview = test::control<QTextEdit>(*history, "txtPreview")->toPlainText();
    // The preview compares the chosen version with the current one line by line. "+" marks the
    // chosen version's lines, "-" the current one's, and unchanged lines are indented.
    EXPECT_TRUE(preview.contains("+ one") && preview.contains("- three") && preview.contains("  same"))
        << preview.toStdString();
    ASSERT_TRUE(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    // Restoring adds a new version 4 with version 1's text rather than rewinding, so the list
    // grows to four entries.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "4 (current)");
    EXPECT_EQ(row(key)->mUserText, "one\r\nsame");
    // The update window is refreshed with the restored text, shown with single line breaks.
    // Otherwise OK would save the replaced text back over it.
    EXPECT_EQ(test::control<QPlainTextEdit>(*update, "txtDescription")->toPlainText(), "one\nsame")
        << "the Update window shows the text made current, so OK cannot put the replaced one back";

    auto* description = test::control<QPlainTextEdit>(*update, "txtDescription");
    description->setPlainText("typed, not saved");
    // Entry 1 is now version 3. Restoring it creates version 5 while the unsaved edit stays in the
    // update window.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(description->toPlainText(), "typed, not saved") << "an edit in the Update window is never lost";
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(ItemDialogTest, UpdateWithABadLevelSaysSoAndSavesNothing) {
    const qint32 key = addText("Item", kPersonalKnowledgeRoot);
    auto* window = new frmUpdateClip(*parts);
    QPointer<QWidget> guard = window;
    window->ShowItem(key, false, kModePersonal);
    test::control<QTabBar>(*window, "TabStrip1")->setCurrentIndex(1);
    EXPECT_TRUE(test::control<QWidget>(*window, "frmEdit_1")->isVisible());
    test::control<QLineEdit>(*window, "txtItemName")->setText("Not saved");
    // 40000 is above 32767, the largest level, so OK shows a message and leaves the window open
    // and unsaved.
    test::control<QLineEdit>(*window, "txtLevel")->setText("40000");
    QTest::mouseClick(test::control<QPushButton>(*window, "cmdOK"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains("whole number"));
    EXPECT_FALSE(closed(guard));
    EXPECT_TRUE(test::control<QPushButton>(*window, "cmdOK")->isEnabled()) << "ready for a corrected level";
    EXPECT_EQ(row(key)->sMenuText, "Item");
    EXPECT_EQ(stored("smenutext", key), "Item");
}

TEST_P(ItemDialogTest, UpdateOfAnUnknownItemClosesSilently) {
    QPointer<QWidget> window = new frmUpdateClip(*parts);
    // 98765 is a key with no item. ShowItem closes the window without showing any message.
    static_cast<frmUpdateClip*>(window.data())->ShowItem(98765, false, kModePersonal);
    EXPECT_TRUE(closed(window));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(ItemDialogTest, MoveTabOffersOnlyFoldersOutsideTheItem) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    const qint32 inner = addFolder("Inner", folder);
    const qint32 target = addFolder("Target", kPersonalKnowledgeRoot);
    // The remembered folder lies inside the item being moved, so the Move tab opens with OK
    // already disabled.
    rememberFolder(kModePersonal, inner);
    auto* window = new frmUpdateClip(*parts);
    QPointer<QWidget> guard = window;
    window->ShowItem(folder, false, kModePersonal);
    test::control<QTabBar>(*window, "TabStrip1")->setCurrentIndex(2);
    auto* ok = test::control<QPushButton>(*window, "cmdOK");
    // On the Move tab OK is relabelled Move, and Delete is disabled.
    EXPECT_EQ(ok->text(), "Move");
    EXPECT_FALSE(test::control<QPushButton>(*window, "cmdDelete")->isEnabled());
    EXPECT_FALSE(ok->isEnabled()) << "the restored folder lies inside the item";

    pickFolder(*window, target);
    // Each pick re-runs the check, so OK follows the latest pick: enabled for Target, disabled for
    // the item itself.
    EXPECT_TRUE(ok->isEnabled()) << "re-checked after the pick";
    pickFolder(*window, folder);
    EXPECT_FALSE(ok->isEnabled());
    pickFolder(*window, target);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(closed(guard));
    EXPECT_EQ(row(folder)->lParentKey, target);
    EXPECT_EQ(stored("lparentkey", folder).toInt(), target);
}

// --- Delete a folder with children

TEST_P(ItemDialogTest, DeleteOfAFolderWithChildrenAsksAndDeletesItAll) {
    // The caption has spaces at both ends to show that the delete window's title trims them.
    const qint32 folder = addFolder("  Old stuff ", kPersonalKnowledgeRoot);
    const qint32 child = addText("Child", folder);
    auto* window = new frmUpdateClip(*parts);
    window->ShowItem(folder, false, kModePersonal);
    // The folder has a child, so Delete goes through the SetUp callback, which opens frmDelete
    // instead of deleting.
    QTest::mouseClick(test::control<QPushButton>(*window, "cmdDelete"), Qt::LeftButton);
    ASSERT_TRUE(folderDelete);
    EXPECT_EQ(folderDelete->windowTitle(), "Delete - Old stuff");
    EXPECT_TRUE(row(folder)) << "nothing deleted before the user chose";
    // "Delete all" (Option1_1) is the default. The picker and location field stay disabled until
    // reassigning is chosen.
    EXPECT_TRUE(test::control<QRadioButton>(*folderDelete, "Option1_1")->isChecked());
    EXPECT_FALSE(test::control<QWidget>(*folderDelete, "tvMenuNode_1")->isEnabled());
    EXPECT_FALSE(test::control<QLineEdit>(*folderDelete, "txtCategorySelected")->isEnabled());

    QTest::mouseClick(test::control<QPushButton>(*folderDelete, "Command1_0"), Qt::LeftButton);
    EXPECT_TRUE(closed(QPointer<QWidget>(folderDelete.data())));
    EXPECT_FALSE(row(folder));
    EXPECT_FALSE(row(child));
    // The child's row is marked deleted, so stored() finds no live row and returns an empty
    // string.
    EXPECT_EQ(stored("smenutext", child), "");
}

TEST_P(ItemDialogTest, ReassignMovesTheFolderWithItsChildrenUnderThePickedOne) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    const qint32 child = addText("Child", folder);
    const qint32 target = addFolder("Target", kPersonalKnowledgeRoot);
    auto* window = new frmDelete(*parts);
    QPointer<QWidget> guard = window;
    window->launch(folder, kModePersonal);
    // Clicking the label selects its radio button (Option1_0) and enables the picker.
    QTest::mouseClick(test::control<QLabel>(*window, "lblReassignItems"), Qt::LeftButton);
    EXPECT_TRUE(test::control<QRadioButton>(*window, "Option1_0")->isChecked()) << "the label chooses";
    EXPECT_TRUE(test::control<QWidget>(*window, "tvMenuNode_1")->isEnabled());

    // Picking the folder being deleted disables OK, since its children cannot be reassigned into
    // itself.
    pickFolder(*window, folder);
    EXPECT_FALSE(test::control<QPushButton>(*window, "Command1_0")->isEnabled()) << "not into itself";
    pickFolder(*window, target);
    EXPECT_EQ(test::control<QLineEdit>(*window, "txtCategorySelected")->text(), "Target");
    QTest::mouseClick(test::control<QPushButton>(*window, "Command1_0"), Qt::LeftButton);
    EXPECT_TRUE(closed(guard));
    EXPECT_EQ(row(folder)->lParentKey, target);
    EXPECT_EQ(row(child)->lParentKey, folder);
    EXPECT_EQ(stored("lparentkey", folder).toInt(), target);
}

TEST_P(ItemDialogTest, ReassignWithNothingPickedDoesNothing) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    addText("Child", folder);
    // With the Scratch Pad as the last mode, the picker reports no folder, so reassigning has no
    // target.
    memory.lastMode = kModeTemporary; // Scratch Pad: the picker reports no folder
    auto* window = new frmDelete(*parts);
    QPointer<QWidget> guard = window;
    window->launch(folder, kModePersonal);
    QTest::mouseClick(test::control<QRadioButton>(*window, "Option1_0"), Qt::LeftButton);
    auto* ok = test::control<QPushButton>(*window, "Command1_0");
    EXPECT_FALSE(ok->isEnabled());
    // click() on a disabled button does nothing, so the window stays open and the folder keeps its
    // parent.
    ok->click();
    EXPECT_FALSE(closed(guard));
    EXPECT_EQ(row(folder)->lParentKey, kPersonalKnowledgeRoot);
}

// --- All three

TEST_P(ItemDialogTest, EachWindowKeepsItsPlacementUnderItsOwnName) {
    const qint32 folder = addFolder("Folder", kPersonalKnowledgeRoot);
    addText("Child", folder);
    clipboard.setText("text");
    auto* add = new frmAddItem(*parts);
    add->launch();
    auto* update = new frmUpdateClip(*parts);
    update->ShowItem(folder, false, kModePersonal);
    auto* remove = new frmDelete(*parts);
    remove->launch(folder, kModePersonal);
    const struct {
        QWidget* window;
        const char* section;
    } windows[] = {{add, "frmAddItem"}, {update, "frmUpdateClip"}, {remove, "frmDelete"}};
    for (const auto& w : windows) {
        // Closing after a move writes the window's placement under a settings section named after
        // the window class.
        w.window->move(40, 60);
        w.window->close();
        EXPECT_FALSE(platform::SettingsStore::read("Mivora", w.section, "Width").isEmpty()) << w.section;
    }
}

// Each window test runs once on SQLite and once on Postgres, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ItemDialogTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
