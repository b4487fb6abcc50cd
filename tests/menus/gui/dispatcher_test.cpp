#include "TestSupport.h"
#include "admin/Provisioning.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/Dispatcher.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Clipboard.h"
#include "platform/HotKeyService.h"
#include "platform/TextEditor.h"
#include "platform/WindowActivation.h"
#include "platform/gui/PopupMenuTracker.h"
#include "text/TextBuffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

using namespace mivora;
using platform::ClipboardContent;

namespace {

class FakeClipboard : public platform::Clipboard {
public:
    ClipboardContent read() const override {
        ++reads;
        return content;
    }
    bool setText(const QString& text) override {
        ++writes;
        content = {ClipboardContent::Kind::Text, text, {}, {}};
        return true;
    }
    void clear() override { content = {}; }
    void holdText(const QString& text) { content = {ClipboardContent::Kind::Text, text, {}, {}}; }

    ClipboardContent content;
    mutable int reads = 0;
    int writes = 0;
};

class SilentHotKeys : public platform::HotKeyService {
public:
    bool registerHotKey(int, quint32, quint32, QString*) override { return true; }
    bool unregisterHotKey(int) override { return true; }
};

class FixedWindows : public platform::WindowActivation {
public:
    quint64 foregroundWindow() const override { return 0; }
    bool activate(quint64) override { return true; }
};

class NoStacking : public platform::WindowStacking {
public:
    bool setTopMost(quint64, bool, QString*) override { return true; }
};

class RecordingTyping : public TextTyping {
public:
    bool type(const QString& text, QString*) override {
        typed << text;
        return true;
    }
    QStringList typed;
};

class RecordingEditor : public platform::TextEditor {
public:
    bool open(const QString& path, QString*) override {
        opened << path;
        return true;
    }
    QStringList opened;
};

// Virtual-key codes of the default key file's combinations.
constexpr quint32 kKeyI = 'I', kKeyA = 'A', kKeyO = 'O', kKeyG = 'G', kKeyN = 'N', kKeyInsert = 0x2D,
                  kKeyEnter = 0x0D;

/// A logged-in installation with its menus built, the dispatcher wired to a fake clipboard, and entry points
/// that record what was called.
class DispatcherTest : public testing::Test {
protected:
    void SetUp() override {
        admin::initInstallation({});
        session.options.init();
        session.user.username = "tester";
        BuildBufferSpace(1000000);
        ASSERT_EQ(keys.init(nullptr), clsKeyRegister::InitResult::Done);
        builder = std::make_unique<MenuBuilder>(session, tables, database, store, &keys, 100);
        database.setMenus(builder.get());
        ASSERT_TRUE(builder->LoadAllMenuDataAndCreate());
        main = std::make_unique<frmMainForm>(session.options);
        makeDispatcher({});
        // A popup that opens is closed again at once; which menu it was is recorded.
        QObject::connect(&tracker, &platform::PopupMenuTracker::popupShown,
                         [this](platform::MenuHandle menu, int) {
                             popped << menu;
                             QTimer::singleShot(0, &tracker, [this] { tracker.close(); });
                         });
    }

    void makeDispatcher(CommandEntryPoints entries) {
        dispatcher = std::make_unique<Dispatcher>(DispatcherParts{*builder,
                                                                  tracker,
                                                                  keys,
                                                                  tables,
                                                                  database,
                                                                  execution,
                                                                  clipboard,
                                                                  typing,
                                                                  windows,
                                                                  front,
                                                                  *main,
                                                                  editor,
                                                                  documents.path() + "/Documents",
                                                                  QStringLiteral("summary"),
                                                                  std::move(entries),
                                                                  {}});
    }

    CommandEntryPoints recordingEntries() {
        CommandEntryPoints e;
        auto window = [this](const QString& name, bool open = false) {
            return WindowEntry{[open] { return open; }, [this, name] { calls << name + ".show"; },
                               [this, name] { calls << name + ".launch"; }};
        };
        e.organizer = window("organizer");
        e.import = window("import");
        e.addItem = window("addItem");
        e.replace = window("replace");
        e.userManagement = window("userManagement");
        e.templateGenerator = window("templateGenerator");
        e.columnCompare = window("columnCompare");
        e.copyItems = window("copyItems");
        e.addErrorHandling = window("addErrorHandling", true);
        e.search = [this] { calls << "search"; };
        e.dataExport = [this] { calls << "dataExport"; };
        e.exportSearchResults = [this](qint32 key) { calls << QString("exportSearchResults %1").arg(key); };
        e.spreadsheetTool = [this](qint32 key) { calls << QString("spreadsheetTool %1").arg(key); };
        e.addTemporary = [this](qint32 category) { calls << QString("addTemporary %1").arg(category); };
        e.mergeTemporary = [this] { calls << "mergeTemporary"; };
        e.clearTemporary = [this] { calls << "clearTemporary"; };
        e.temporaryPreview = [this](qint32 key) {
            calls << QString("temporaryPreview %1").arg(key);
            return QStringLiteral("preview");
        };
        e.textCommand = [this](qint32 key, QString& text) {
            calls << QString("textCommand %1").arg(key);
            text = "<" + text + ">";
            return textOutcome;
        };
        return e;
    }

    /// A temporary entry stored as temporary storage stores them: in the temporary table and menu 15.
    void storeTemporaryEntry(qint32 key, const QString& text) {
        ClipRecord stored;
        stored.lClipKey = key;
        stored.lParentKey = 15;
        stored.sMenuText = "Stored";
        stored.mUserText = text;
        stored.iTextOrTemplate = kCategoryKnowledge;
        stored.DBMode = 3;
        tables.TempTable[++tables.TempCount] = stored;
        builder->AddUpdateToMenu(tables.TempCount, false, 0, tables.TempTable);
    }

    QString notice() const { return main->findChild<QTextEdit*>("RichTextBox1")->toPlainText(); }
    platform::MenuHandle menuOf(qint32 key) { return builder->CreateMenuHandle(key, 0); }

    test::TempProfile profile;
    QTemporaryDir documents;
    Session session;
    ItemTables tables{200, 190};
    ItemDatabase database{session, tables};
    platform::MenuStore store;
    SilentHotKeys service;
    clsKeyRegister keys{service};
    std::unique_ptr<MenuBuilder> builder;
    std::unique_ptr<frmMainForm> main;
    platform::PopupMenuTracker tracker{store};
    FakeClipboard clipboard;
    RecordingEditor editor;
    RecordingTyping typing;
    FixedWindows windows;
    NoStacking stacking;
    WindowFront front{windows, stacking};
    QStringList shown;
    ItemExecution execution{database, clipboard, [this](const QString& text) { shown << text; }};
    std::unique_ptr<Dispatcher> dispatcher;
    QStringList calls;
    QList<platform::MenuHandle> popped;
    TextCommandOutcome textOutcome = TextCommandOutcome::Done;
};

} // namespace

// Each command reaches its own entry point; the clipboard is read first and written back afterwards exactly
// for the keys outside the no-clipboard set.
TEST_F(DispatcherTest, CommandsReachTheirEntryPointsAndTouchTheClipboardOnlyOutsideTheNoClipboardSet) {
    struct Case {
        qint32 key;
        const char* call;
        bool usesClipboard;
        bool writesBack = true; ///< a window that writes the clipboard itself, later, keeps it on opening
    };
    const Case cases[] = {
        {903, "addTemporary 15", false},
        {904, "addTemporary 16", false},
        {905, "mergeTemporary", false},
        {906, "copyItems.show", false},
        {907, "clearTemporary", false},
        {21, "userManagement.show", false},
        {33, "dataExport", false},
        {102, "exportSearchResults 102", false},
        {103, "exportSearchResults 103", true},
        {104, "exportSearchResults 104", false},
        {10, "search", false},
        {13, "organizer.show", false},
        {714, "organizer.show", false},
        {8, "addItem.launch", false},
        {32, "import.launch", false},
        {806, "templateGenerator.show", true, false},
        {807, "replace.launch", true, false},
        {643, "columnCompare.show", true, false},
        {801, "spreadsheetTool 801", true},
        {805, "spreadsheetTool 805", true},
        {599, "textCommand 599", true},
        {0, "", false},
    };
    makeDispatcher(recordingEntries());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        calls.clear();
        clipboard.holdText("text");
        clipboard.reads = clipboard.writes = 0;
        dispatcher->ExecuteCommand(c.key);
        EXPECT_EQ(calls, QString(c.call).isEmpty() ? QStringList() : QStringList{c.call});
        EXPECT_EQ(clipboard.reads > 0, c.usesClipboard);
        EXPECT_EQ(clipboard.writes, c.usesClipboard && c.writesBack ? 1 : 0);
        if (c.key == 599) {
            EXPECT_EQ(clipboard.content.text, "<text>") << "the text command's result was written back";
        }
    }
}

// A command whose window or procedure is not built yet says so and leaves the clipboard as it was: nothing
// pretends to have run, and nothing fails silently.
TEST_F(DispatcherTest, CommandsWithoutTheirEntryPointsSayTheyAreNotAvailable) {
    for (qint32 key : {103, 806, 807, 643, 801, 599, 689, 903, 21, 10, 13, 8, 32}) {
        SCOPED_TRACE(key);
        main->ShowText("before");
        clipboard.holdText("text");
        clipboard.writes = 0;
        dispatcher->ExecuteCommand(key);
        EXPECT_EQ(clipboard.writes, 0);
        EXPECT_EQ(clipboard.content.text, "text");
        EXPECT_EQ(notice(), Dispatcher::kNotAvailable);
    }
    for (quint32 keyCode : {kKeyI, kKeyA, kKeyO, kKeyG, kKeyInsert}) {
        SCOPED_TRACE(keyCode);
        main->ShowText("before");
        dispatcher->ExecuteKey(keyCode);
        EXPECT_EQ(notice(), Dispatcher::kNotAvailable);
    }
    main->ShowText("before");
    dispatcher->ExecuteCommand(0);
    EXPECT_EQ(notice(), "before") << "a key never assigned is no command at all";
}

// Add Error Handling reads the clipboard into the working text and fills its window anew each time, open or
// not; only the window's Start writes the clipboard.
TEST_F(DispatcherTest, AddErrorHandlingLaunchesItsWindowAndLeavesTheClipboardToIt) {
    makeDispatcher(recordingEntries());
    clipboard.holdText("Sub One()");
    clipboard.reads = clipboard.writes = 0;
    dispatcher->ExecuteCommand(689);
    EXPECT_EQ(calls, QStringList{"addErrorHandling.launch"});
    EXPECT_EQ(execution.workingText, "Sub One()");
    EXPECT_GT(clipboard.reads, 0);
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_EQ(clipboard.content.text, "Sub One()");
}

TEST_F(DispatcherTest, TextCommandsWriteBackUnlessTheyAskNotToOrTheProgramIsEnding) {
    makeDispatcher(recordingEntries());
    struct Case {
        TextCommandOutcome outcome;
        bool exiting;
        QString clipboardAfter;
    };
    const Case cases[] = {
        {TextCommandOutcome::Done, false, "<abc>"},
        {TextCommandOutcome::DoneKeepClipboard, false, "abc"},
        {TextCommandOutcome::NotAvailable, false, "abc"},
        {TextCommandOutcome::Done, true, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        textOutcome = c.outcome;
        if (c.exiting)
            main->setExiting();
        clipboard.holdText("abc");
        dispatcher->ExecuteCommand(599);
        EXPECT_EQ(clipboard.content.text, c.clipboardAfter);
    }
}

TEST_F(DispatcherTest, SimpleTextCommandsRunOnTheClipboardAndAnEmptyClipboardStopsThem) {
    clipboard.holdText("Mixed case\r\nsecond");
    dispatcher->ExecuteCommand(696);
    EXPECT_EQ(clipboard.content.text, "MIXED CASE\r\nSECOND");

    makeDispatcher(recordingEntries());
    clipboard.content = {};
    shown.clear();
    for (qint32 key : {696, 103, 599})
        dispatcher->ExecuteCommand(key);
    EXPECT_TRUE(calls.isEmpty()) << "no command runs without text";
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_EQ(shown, QStringList(3, "No text found in the clipboard!"));
}

// Hot keys of windows that are loaded once show the open window instead of loading a second one.
TEST_F(DispatcherTest, HotKeysOpenTheirWindowsOnceAndReachTheirEntryPoints) {
    struct Case {
        quint32 keyCode;
        bool windowOpen;
        const char* call;
    };
    const Case cases[] = {
        {kKeyI, false, "import.launch"},        {kKeyI, true, "import.show"},
        {kKeyA, false, "addItem.launch"},       {kKeyA, true, "addItem.show"},
        {kKeyO, false, "organizer.show"},       {kKeyG, false, "search"},
        {kKeyInsert, false, "addTemporary 15"}, {kKeyEnter, false, "addTemporary 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        CommandEntryPoints entries = recordingEntries();
        entries.import.isOpen = entries.addItem.isOpen = [open = c.windowOpen] { return open; };
        makeDispatcher(entries);
        calls.clear();
        dispatcher->ExecuteKey(c.keyCode);
        EXPECT_EQ(calls, QStringList{c.call});
    }
}

TEST_F(DispatcherTest, TemporaryItemsMenuOpensOnlyWithStoredEntriesAndHintsOtherwise) {
    dispatcher->ExecuteCommand(15);
    EXPECT_TRUE(popped.isEmpty());
    // The key file names no combination "AddTemporary", so the hint has an empty one.
    EXPECT_EQ(notice(), "There are no items to display. Press ] to add something to the list.");

    storeTemporaryEntry(909, "stored text");

    dispatcher->ExecuteCommand(15);
    ASSERT_EQ(popped.size(), 1);
    EXPECT_EQ(popped[0], menuOf(15));
}

// A stored temporary entry shows its preview when highlighted and runs like an item when chosen from its
// menu.
TEST_F(DispatcherTest, StoredTemporaryEntriesPreviewAndRunFromTheTemporaryTable) {
    makeDispatcher(recordingEntries());
    storeTemporaryEntry(909, "stored text");
    const platform::MenuHandle menu = menuOf(15);

    dispatcher->menuCommand(909);
    EXPECT_EQ(clipboard.writes, 0) << "not yet browsed: ignored";

    dispatcher->menuSelect(menu, 909);
    EXPECT_EQ(calls, QStringList{"temporaryPreview 909"});
    EXPECT_EQ(notice(), "preview");
    dispatcher->menuCommand(909);
    EXPECT_EQ(clipboard.content.text, "stored text");

    calls.clear();
    dispatcher->menuSelect(menu, 907);
    dispatcher->menuCommand(907);
    EXPECT_EQ(calls, (QStringList{"temporaryPreview 907", "clearTemporary"}))
        << "the built-in entries are commands";
}

TEST_F(DispatcherTest, VirtualTypeTypesTheClipboardTextAndNothingWithoutText) {
    clipboard.holdText("typed\r\ntext");
    dispatcher->ExecuteKey('V');
    clipboard.content = {};
    dispatcher->ExecuteKey('V');
    EXPECT_EQ(typing.typed, QStringList{"typed\r\ntext"});
}

TEST_F(DispatcherTest, NotepadWritesTheClipboardTextToTheTemporaryFileAndOpensIt) {
    for (quint32 keyCode : {0u, kKeyN}) {
        SCOPED_TRACE(keyCode);
        editor.opened.clear();
        clipboard.holdText(keyCode ? "hot key\r\ntext" : "first\r\nsecond");
        if (keyCode)
            dispatcher->ExecuteKey(keyCode);
        else
            dispatcher->ExecuteCommand(17);
        ASSERT_EQ(editor.opened, QStringList{documents.path() + "/Documents/mivora temp.txt"});
        QFile file(editor.opened[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), keyCode ? "hot key\ntext\n" : "first\nsecond\n");
    }
    EXPECT_EQ(clipboard.writes, 0);
}
