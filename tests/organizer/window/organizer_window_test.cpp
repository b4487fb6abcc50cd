/*
 * Drives the frmOrganizer window end to end on both database engines: tree selection, the context
 * menu, in-place caption editing, the text editor with its Save and Cancel buttons, deletion, cut
 * and paste, history and export. The fixture stores a small folder tree through ItemDatabase,
 * opens the window over it and answers message boxes through ScriptedMessages. Each test acts as a
 * user would, then checks the tree, the item list, the cached rows and the database rows. Controls
 * are found by object name, so renaming a control in the window breaks these tests.
 */
#include "Controls.h"
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/dragdrop/clsDragDrop.h"
#include "organizer/gui/ItemList.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/tree/NodeKey.h"
#include "organizer/window/gui/frmOrganizer.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <set>

using namespace mivora;

namespace {

/// The Organizer over both item databases on one engine, with Personal knowledge items:
///   Work (Inner, Note "note text", Memo "memo text"), Archive (Letter "letter text").
class OrganizerWindowTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        StoreWithMenusTest::SetUp();
        // The base SetUp may skip an engine or fail; returning here avoids building the window
        // over a store that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The database is linked to the menu builder before any item is added.
        db->setMenus(builder.get());
        work = add("Work", {}, 5, true);
        inner = add("Inner", {}, work, true);
        note = add("Note", "note text", work);
        memo = add("Memo", "memo text", work);
        archive = add("Archive", {}, 5, true);
        letter = add("Letter", "letter text", archive);
        // The window is built only after the items exist, and Form_Load fills the tree from them.
        window = std::make_unique<frmOrganizer>(env->session, *tables, *db, *builder, messages);
        window->Form_Load();
    }
    void TearDown() override {
        // The window is released first, so it never outlives the store it was built over.
        window.reset();
        StoreWithMenusTest::TearDown();
    }

    // Adds a Personal item of category 15. A folder is made by changing the style of the added row
    // and saving that change with its menu.
    qint32 add(const QString& caption, const QString& body, qint32 parent, bool folder = false) {
        const qint32 row = db->AddNewItemToTable(caption, body, parent, kModePersonal, 15);
        EXPECT_GE(row, 0);
        if (folder) {
            tables->clip(row).bMenuStyle = kStyleFolder;
            EXPECT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
        }
        return tables->clip(row).lClipKey;
    }
    template <typename T> T* control(const QString& name) { return test::control<T>(*window, name); }
    QTreeWidget* tv() { return control<QTreeWidget>("tvMenuNode"); }
    QTreeWidget* lv() { return control<QTreeWidget>("lvItems"); }
    // Finds the tree node of a Personal item by its node key; null when the tree does not show it.
    QTreeWidgetItem* node(qint32 key) {
        return window->tree().TVFindNodeByKey(tree::nodeKey(kModePersonal, key));
    }
    // Making a node current is what shows its item list or its text editor in these tests.
    void show(qint32 key) { tv()->setCurrentItem(node(key)); }
    /// Opens the context menu on the tree (or the list) and chooses an entry, which must be enabled.
    void choose(const char* entry, bool onTree = true) {
        // A failed open stops the test rather than let it act on a stale menu.
        ASSERT_TRUE(window->openOptionsMenu(onTree));
        QAction* action = control<QAction>(entry);
        ASSERT_TRUE(action->isEnabled()) << entry;
        action->trigger();
        // The menu is hidden after each entry so that the next choose or openOptionsMenu starts
        // with it closed.
        control<QMenu>("mnuOptions1")->hide();
    }
    /// Types into the caption editor the window opened and ends the edit with a key.
    void typeCaption(const QString& text, Qt::Key key = Qt::Key_Return) {
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (editor = tv()->viewport()->findChild<QLineEdit*>()) != nullptr; }));
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key);
        QTest::qWait(300); // the completion runs from tmrLabelEdit
        // The finished editor is only marked for deletion; flushing deferred deletes removes it,
        // so the next typeCaption cannot find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVariant stored(const QString& column, qint32 key) {
        // Rows marked deleted are filtered out, so a deleted item counts as 0.
        return env->scalar(
            kModePersonal,
            QString("select %1 from ClipboardItems where lclipkey = %2 and itemDeleted is null")
                .arg(column)
                .arg(key));
    }
    const ClipRecord* find(qint32 key) {
        // GetIndexFromClipKey gives a negative row when the key is not cached.
        const qint32 row = tables->GetIndexFromClipKey(key, kModePersonal);
        return row < 0 ? nullptr : &tables->clip(row);
    }

    test::ScriptedMessages messages;
    std::unique_ptr<frmOrganizer> window;
    qint32 work = 0, inner = 0, note = 0, memo = 0, archive = 0, letter = 0;
};

TEST_P(OrganizerWindowTest, FolderShowsItsItemsAndATextItemItsEditor) {
    show(work);
    EXPECT_FALSE(lv()->isHidden());
    EXPECT_TRUE(control<QTextEdit>("richText")->isHidden());
    // Work holds Inner, Note and Memo, and the list shows all three, the folder as well as the
    // texts.
    EXPECT_EQ(lv()->topLevelItemCount(), 3);
    // The status bar shows the folder's path, which ends in its caption.
    EXPECT_TRUE(control<QStatusBar>("StatusBar1")->currentMessage().endsWith("\\Work"));

    show(note);
    EXPECT_TRUE(lv()->isHidden());
    EXPECT_EQ(control<QTextEdit>("richText")->toPlainText(), "note text");
    EXPECT_TRUE(control<QPushButton>("cmdEditAction_0")->isEnabled())
        << "loading the text counts as a change";
    // The encryption box is shown for this text and the no-encryption label is hidden.
    EXPECT_FALSE(control<QCheckBox>("chkEncrypt")->isHidden());
    EXPECT_TRUE(control<QLabel>("lblNoEncryption")->isHidden());
}

TEST_P(OrganizerWindowTest, TheFramesTakeTheWindowsHeightAndTheStatusBarStaysAtTheBottom) {
    window->resize(900, 640);
    QCoreApplication::processEvents();
    const auto* status = control<QStatusBar>("StatusBar1");
    const auto* frames = control<QSplitter>("splitPPPVertWht");
    EXPECT_EQ(status->height(), status->sizeHint().height());
    // QRect::bottom is top plus height minus one, so this puts the bar's last pixel row on the
    // window's last.
    EXPECT_EQ(status->geometry().bottom(), window->height() - 1);
    // The splitter must take all the height but about two status-bar heights.
    EXPECT_GT(frames->height(), window->height() - 2 * status->height());
}

TEST_P(OrganizerWindowTest, RenameStoresATrimmedNewCaptionOnlyAndIgnoresBlankOrSameNames) {
    struct Case {
        const char* what;
        QString typed;
        Qt::Key key;
        QString caption;
    };
    const Case cases[] = {
        {"surrounding blanks only", "  Note  ", Qt::Key_Return, "Note"},
        {"blank", "   ", Qt::Key_Return, "Note"},
        {"escape", "Other", Qt::Key_Escape, "Note"},
        {"new name", "  Reminder ", Qt::Key_Return, "Reminder"},
    };
    // The cases run in turn on the same item, so each starts from the caption the case before
    // left; only the last renames it, to "Reminder".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(note);
        choose("mnuEdit");
        typeCaption(c.typed, c.key);
        EXPECT_EQ(node(note)->text(0), c.caption);
        EXPECT_EQ(find(note)->sMenuText, c.caption);
        EXPECT_EQ(stored("smenutext", note).toString(), c.caption);
    }
    // Renaming leaves the item's text unchanged.
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, note, find(note)->iversion, 0).value_or(QString()),
              "note text");
}

TEST_P(OrganizerWindowTest, CancelPutsBackTheTextAsStoredNowAfterARefresh) {
    show(letter);
    auto* editor = control<QTextEdit>("richText");
    editor->setPlainText("my unsaved change");
    // A teammate saved a new text meanwhile; the refresh dropped the cached copy.
    env->execute(
        kModePersonal,
        QString("update ClipboardMemo set musertext = 'their text' where lmemokey = %1").arg(letter));
    // Clearing the cached flag and text does what a refresh does, so Cancel has to read the text
    // back from the database.
    ClipRecord& row = tables->clip(tables->GetIndexFromClipKey(letter, kModePersonal));
    row.bCached = false;
    row.mUserText.clear();
    // cmdEditAction_1 is Cancel; afterwards neither Save nor Cancel is enabled.
    QTest::mouseClick(control<QPushButton>("cmdEditAction_1"), Qt::LeftButton);
    EXPECT_EQ(editor->toPlainText(), "their text");
    EXPECT_FALSE(control<QPushButton>("cmdEditAction_0")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("cmdEditAction_1")->isEnabled());
}

TEST_P(OrganizerWindowTest, SaveStoresTheTextEncipheredWhenAsked) {
    show(letter);
    auto* editor = control<QTextEdit>("richText");
    editor->setPlainText("secret plan");
    control<QCheckBox>("chkEncrypt")->setChecked(true);
    // cmdEditAction_0 is Save.
    QTest::mouseClick(control<QPushButton>("cmdEditAction_0"), Qt::LeftButton);
    EXPECT_FALSE(control<QPushButton>("cmdEditAction_0")->isEnabled());
    EXPECT_EQ(stored("itemencrypted", letter).toInt(), 1);
    // The newest version of the text, read raw, must not hold the plain words.
    const QString raw =
        env->scalar(kModePersonal, QString("select musertext from ClipboardMemo where lmemokey = %1 "
                                           "order by versionnumber desc")
                                       .arg(letter))
            .toString();
    EXPECT_FALSE(raw.isEmpty());
    EXPECT_FALSE(raw.contains("secret")) << raw.toStdString();
    // Reading through DBGetMemoData gives back the typed text.
    EXPECT_EQ(db->DBGetMemoData(kModePersonal, letter, find(letter)->iversion, 1).value_or(QString()),
              "secret plan");
    // The choice to encrypt is remembered for the mode.
    EXPECT_TRUE(OrganizerCommands::encryptionPreference(kModePersonal));
}

TEST_P(OrganizerWindowTest, SaveThatTheDatabaseRefusesKeepsTheEditedTextAndSaysSo) {
    show(letter);
    control<QTextEdit>("richText")->setPlainText("edited");
    // Without the memo table the save fails on either engine.
    env->execute(kModePersonal, "drop table ClipboardMemo");
    QTest::mouseClick(control<QPushButton>("cmdEditAction_0"), Qt::LeftButton);
    EXPECT_EQ(control<QTextEdit>("richText")->toPlainText(), "edited");
    EXPECT_TRUE(control<QPushButton>("cmdEditAction_0")->isEnabled());
    EXPECT_EQ(control<QStatusBar>("StatusBar1")->currentMessage(), "The text could not be saved.");
    // The cached text stays the one last stored.
    EXPECT_EQ(find(letter)->mUserText, "letter text");
}

TEST_P(OrganizerWindowTest, AnUnsavedTextIsLostOnlyWithTheUsersWord) {
    using Answer = platform::UserMessages::SaveAnswer;
    struct Case {
        const char* name;
        bool byClosing; // else by clicking another node
        Answer answer;
        bool saved;
        bool staysOnTheEdit;
    };
    const Case cases[] = {
        {"another node, save", false, Answer::Save, true, false},
        {"another node, discard", false, Answer::Discard, false, false},
        {"another node, cancel", false, Answer::Cancel, false, true},
        {"closing, save", true, Answer::Save, true, false},
        {"closing, discard", true, Answer::Discard, false, false},
        {"closing, cancel", true, Answer::Cancel, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A closing case shuts the window, so the next case loads and shows it again.
        if (!window->isVisible()) {
            window->Form_Load();
            window->show();
        }
        // Visiting a text without typing is no reason to ask.
        show(note);
        // Going from Note to Letter without typing must not ask, so the box checked below belongs
        // to the typed change.
        show(letter);
        // Reads the newest stored version of Letter's text.
        auto storedText = [&] {
            return env
                ->scalar(kModePersonal, QString("select musertext from ClipboardMemo where lmemokey = %1 "
                                                "order by versionnumber desc")
                                            .arg(letter))
                .toString();
        };
        const QString before = storedText();
        auto* editor = control<QTextEdit>("richText");
        ASSERT_EQ(editor->toPlainText(), before);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, " typed");
        // The answer is set up before the action that asks for it.
        messages.answerSave(c.answer);
        if (c.byClosing)
            window->close();
        else
            show(note);
        // Both ways of leaving ask, and the question names the item.
        ASSERT_FALSE(messages.boxes.empty());
        EXPECT_EQ(messages.boxes.back().kind, test::ScriptedMessages::Kind::SaveQuestion);
        EXPECT_TRUE(messages.boxes.back().text.contains("Letter"))
            << messages.boxes.back().text.toStdString();
        EXPECT_EQ(storedText(), c.saved ? before + " typed" : before);
        // The window is closed only when closing was asked for and not cancelled.
        EXPECT_EQ(window->isVisible(), !c.byClosing || c.staysOnTheEdit);
        if (c.staysOnTheEdit) {
            EXPECT_EQ(tv()->currentItem(), node(letter));
            EXPECT_EQ(editor->toPlainText(), before + " typed");
            EXPECT_TRUE(control<QPushButton>("cmdEditAction_0")->isEnabled());
            // Cancelling the edit here drops the typed text, so the next case begins with no
            // unsaved change.
            QTest::mouseClick(control<QPushButton>("cmdEditAction_1"), Qt::LeftButton);
        }
    }
}

TEST_P(OrganizerWindowTest, MultiDeleteAsksWithTheCountAndDeletesTheRowsByKey) {
    show(work);
    // Selecting all in Work's list selects Inner, Note and Memo.
    lv()->selectAll();
    messages.answerQuestion(false);
    choose("mnuDelete", false);
    EXPECT_EQ(find(note)->sMenuText, "Note") << "No keeps everything";

    lv()->selectAll();
    messages.answerQuestion(true);
    choose("mnuDelete", false);
    ASSERT_EQ(messages.boxes.size(), 2u);
    // The question carries the count of selected rows.
    EXPECT_EQ(messages.boxes[1].text, "Do you wish to delete [3 items.] ?");
    EXPECT_EQ(messages.boxes[1].title, "Mivora - Delete Item");
    // Each deleted key is gone from the cached rows, the tree and the database rows not marked
    // deleted.
    for (qint32 key : {inner, note, memo}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(find(key), nullptr);
        EXPECT_EQ(node(key), nullptr);
        EXPECT_EQ(stored("count(*)", key).toInt(), 0);
    }
    EXPECT_EQ(lv()->topLevelItemCount(), 0);
    // Items outside the shown folder are kept.
    EXPECT_NE(find(letter), nullptr);
}

TEST_P(OrganizerWindowTest, CutThenPasteMovesTheItemIntoTheShownFolder) {
    show(note);
    choose("mnuCut");
    show(archive);
    choose("mnuPaste");
    EXPECT_EQ(find(note)->lParentKey, archive);
    EXPECT_EQ(stored("lparentkey", note).toInt(), archive);
    ASSERT_NE(node(note), nullptr);
    EXPECT_EQ(node(note)->parent(), node(archive));
    // Archive now lists both Letter and Note.
    EXPECT_EQ(lv()->topLevelItemCount(), 2) << "the list of Archive shows it";
    EXPECT_FALSE(window->openOptionsMenu(true) && control<QAction>("mnuPaste")->isEnabled())
        << "the buffer is empty after a paste";
}

TEST_P(OrganizerWindowTest, MenuRulesFollowTheSelection) {
    struct Case {
        const char* what;
        qint32 key;
        bool editable;
        bool history; // only a text has versions
    };
    // A database root such as 5 cannot be renamed, deleted, cut or copied, while adding below any
    // of these nodes is allowed.
    for (const Case& c : {Case{"database root", 5, false, false}, Case{"folder", work, true, false},
                          Case{"text", note, true, true}}) {
        SCOPED_TRACE(c.what);
        tv()->setCurrentItem(window->tree().TVFindNodeByKey(tree::nodeKey(kModePersonal, c.key)));
        ASSERT_TRUE(window->openOptionsMenu(true));
        for (const char* entry : {"mnuEdit", "mnuDelete", "mnuCut", "mnuCopy"})
            EXPECT_EQ(control<QAction>(entry)->isEnabled(), c.editable) << entry;
        for (const char* entry : {"mnuAddFolder", "mnuAddItem"})
            EXPECT_TRUE(control<QAction>(entry)->isEnabled()) << entry;
        // The export entries are expected off here, where no export callback has been set with
        // setExport.
        for (const char* entry : {"mnuExportTable", "mnuExportTableStruct", "mnuExportMatrix"})
            EXPECT_FALSE(control<QAction>(entry)->isEnabled()) << entry;
        EXPECT_FALSE(control<QAction>("mnuPaste")->isEnabled());
        EXPECT_EQ(control<QAction>("mnuHistory")->isEnabled(), c.history);
        control<QMenu>("mnuOptions1")->hide();
    }
    // Note is still the current node from the last case.
    choose("mnuHistory");
    auto* history = window->findChild<QWidget*>("frmHistory");
    ASSERT_TRUE(history) << "History... opens the text's versions";
    EXPECT_TRUE(history->isVisible());
    // Note was saved once, when it was created, so it has one version.
    EXPECT_EQ(test::control<QTreeWidget>(*history, "lvVersions")->topLevelItemCount(), 1)
        << "a text saved once";
    show(work);
    lv()->selectAll();
    ASSERT_TRUE(window->openOptionsMenu(false));
    // With three rows selected, the menu title states the count and the entries that act on one
    // item are off, while Delete stays on.
    EXPECT_EQ(control<QAction>("mnuText")->text(), "3 items selected.");
    EXPECT_FALSE(control<QAction>("mnuEdit")->isEnabled());
    EXPECT_FALSE(control<QAction>("mnuAddItem")->isEnabled());
    EXPECT_TRUE(control<QAction>("mnuDelete")->isEnabled());
}

// A folder's export reads every item below it, those of its sub-folders too, but not the folders.
TEST_P(OrganizerWindowTest, AFoldersExportsGetEveryItemBelowIt) {
    // Deep sits below the sub-folder Inner, two levels below Work.
    const qint32 deep = add("Deep", "deep text", inner);
    std::vector<std::pair<qint32, std::set<qint32>>> exported;
    // The callback records each export's key and the set of item keys it got, so the order of the
    // rows does not matter.
    window->setExport([&](qint32 exportKey, const std::vector<ClipRecord>& rows) {
        std::set<qint32> keys;
        for (const ClipRecord& row : rows)
            keys.insert(row.lClipKey);
        exported.emplace_back(exportKey, keys);
    });
    show(work);
    choose("mnuExportTable");
    choose("mnuExportTableStruct");
    choose("mnuExportMatrix");
    // Inner is a folder and is left out, while Deep is read through it.
    const std::set<qint32> below{note, memo, deep};
    EXPECT_EQ(exported,
              (std::vector<std::pair<qint32, std::set<qint32>>>{{102, below}, {103, below}, {104, below}}));
}

TEST_P(OrganizerWindowTest, AddItemBesideAShownTextAndNothingForAnUnnamedOne) {
    const qint32 rows = tables->ClipCount;
    show(note);
    choose("mnuAddItem");
    // Typing "<text here>" stores no item, and neither does a blank caption.
    typeCaption("<text here>");
    EXPECT_EQ(tables->ClipCount, rows);
    show(note);
    choose("mnuAddItem");
    typeCaption("  ");
    EXPECT_EQ(tables->ClipCount, rows);
    // The temporary node shown while the caption is typed is removed.
    EXPECT_EQ(window->tree().TVFindNodeByKey("FAKE2"), nullptr) << "the placeholder goes";

    show(note);
    choose("mnuAddItem");
    typeCaption("Beside");
    ASSERT_EQ(tables->ClipCount, rows + 1);
    // The new row is the last one, at index ClipCount.
    const ClipRecord& added = tables->clip(tables->ClipCount);
    EXPECT_NE(added.lClipKey, 0);
    // Adding beside a text puts the new item in that text's folder, at the same level.
    EXPECT_EQ(added.lParentKey, work);
    EXPECT_EQ(added.iLevel, find(note)->iLevel);
    EXPECT_EQ(added.bMenuStyle, kStyleText);
    EXPECT_EQ(stored("smenutext", added.lClipKey).toString(), "Beside");
    EXPECT_NE(node(added.lClipKey), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, OrganizerWindowTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
