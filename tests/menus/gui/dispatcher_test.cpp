/*
 * Tests the dispatcher against recording fakes of the notice window, the popup sources, the item
 * choices and the key bindings, together with the fake desktop from the test support. Each test
 * registers a command or fills popups, then drives the dispatcher through ExecuteCommand,
 * ExecuteKey, ExecuteFunction, the menu callbacks or hotKeyPressed. It then checks what ran, what
 * was shown, which popups opened, what the fake clipboard holds and what was logged. The fixture
 * builds the dispatcher from references to the members declared before it, so those members must
 * stay declared above it. The connection made in SetUp closes every popup on the next event-loop
 * turn, which lets a test go on after a menu opens.
 */
#include "FakeDesktop.h"
#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/MenuItems.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/Dispatcher.h"
#include "platform/gui/PopupMenuTracker.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "text/TextBuffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <set>

using namespace mivora;

namespace {

/// The notice window's part, recorded.
class FakeNotices : public NoticeWindow {
public:
    // Every notice is kept in order. This includes the notices from item execution, which the
    // fixture routes here.
    void ShowText(const QString& text) override { shown << text; }
    // Nothing in these tests has a timer to stop, so this does nothing.
    void stopDeferredTimer() override {}
    // Records each request, so the right-click test can check which item and which database mode
    // reached the properties window.
    void requestItemProperties(qint32 key, DbMode mode) override { properties << qMakePair(key, mode); }
    void requestExit() override { exitRequested = true; }
    // The test sets this flag to check that a finished command writes nothing back while the
    // program is exiting.
    bool isExiting() const override { return exiting; }
    quint64 shownWindowId() const override { return 0; }

    // Returns an empty string when nothing was shown, so a check against it fails instead of
    // crashing.
    QString last() const { return shown.isEmpty() ? QString() : shown.last(); }

    QStringList shown;
    QList<QPair<qint32, DbMode>> properties;
    bool exitRequested = false;
    bool exiting = false;
};

/// One popup per folder key, each with the entries the test gives it.
class FakeMenus : public MenuSource {
public:
    // Popups are created lazily, one per folder key, in the shared MenuStore that the tracker also
    // uses.
    explicit FakeMenus(platform::MenuStore& store) : m_store(store) {}
    platform::MenuHandle menuOf(qint32 key) override {
        // operator[] inserts a value-initialized handle for a new key. The check below treats that
        // handle as not yet created, so each key gets exactly one popup.
        auto& menu = m_menus[key];
        if (menu == 0)
            menu = m_store.create();
        return menu;
    }
    // A negative index means the key has no entry in that popup. The dispatcher can use this to
    // drop a choice that does not belong to the menu browsed last.
    bool holds(platform::MenuHandle menu, qint32 key) const override {
        return m_store.indexOf(menu, key) >= 0;
    }
    /// The popup of `folder` with an entry for each key.
    platform::MenuHandle fill(qint32 folder, std::initializer_list<qint32> keys) {
        // Calling fill twice for one folder adds entries to the same popup. Each entry is labelled
        // with its key's decimal text.
        const platform::MenuHandle menu = menuOf(folder);
        for (const qint32 key : keys)
            m_store.insertBefore(menu, -1, platform::MenuEntry{key, 0, QString::number(key)});
        return menu;
    }

private:
    platform::MenuStore& m_store;
    std::map<qint32, platform::MenuHandle> m_menus;
};

// Previews exist only for keys in the map, and every other key gives nullopt. run records the key
// and always reports success. Properties and the temporary menu's emptiness are set per test.
class FakeItems : public ItemChoices {
public:
    std::optional<QString> preview(qint32 key) override {
        if (previews.count(key) == 0)
            return std::nullopt;
        return previews.at(key);
    }
    bool run(qint32 key) override {
        ran << key;
        return true;
    }
    bool hasProperties(qint32 key) const override { return withProperties.count(key) > 0; }
    bool hasTemporaryEntries() const override { return temporaryEntries; }

    std::map<qint32, QString> previews;
    std::set<qint32> withProperties;
    QList<qint32> ran;
    bool temporaryEntries = false;
};

// Unknown key codes give an empty function name, which the dispatcher treats as no row. Only
// AddTemporaryKX has a key combination.
class FakeKeys : public KeyBindings {
public:
    QString getProgramFunction(qint32 keyCode) const override {
        const auto found = functions.find(keyCode);
        return found == functions.end() ? QString() : found->second;
    }
    QString getKeyCombo(const QString& function) const override {
        return function == QLatin1String("AddTemporaryKX") ? QStringLiteral("CTRL+ALT+INSERT") : QString();
    }
    std::map<qint32, QString> functions;
};

constexpr qint32 kTestKey = 650'001; ///< a key no real command has
// Stored in upper case. One test calls ExecuteFunction with mixed case to show that the lookup
// ignores case.
const QString kTestFunction = QStringLiteral("TESTFUNCTION");

/// The dispatcher on fakes of everything around it: no database is opened, no main window made.
class DispatcherTest : public testing::Test {
protected:
    void SetUp() override {
        // Adds the dispatcher's own rows, such as the menus, typing, the editor and exit. Tests
        // that assign a fresh registry drop these rows and keep only their own.
        dispatcher.registerCommands(registry);
        // A popup that opens is closed again at once; which one it was and where is recorded.
        QObject::connect(&tracker, &platform::PopupMenuTracker::popupShown,
                         [this](platform::MenuHandle menu, int) {
                             popped << menu;
                             // A foreground of 0 while the popup is open lets the hot-key test see
                             // that the remembered window, not the menu, gets the focus back.
                             desktop.windowManager.foreground = 0; // the menu has the focus while it is open
                             QTimer::singleShot(0, &tracker, [this] { tracker.close(); });
                         });
    }

    /// A command that records its runs, with the given clipboard use and outcome.
    void addCommand(ClipboardUse use, CommandOutcome outcome = CommandOutcome::Done) {
        // The handler records how the command was triggered and wraps the working text in angle
        // brackets. For example, "abc" becomes "<abc>" and an empty text becomes "<>", so the
        // clipboard shows whether the text was read and written back.
        registry.add({kTestKey, kTestFunction, QStringLiteral("Test"), use, Opens::Nothing,
                      [this, outcome](CommandCall& call) {
                          runs << call.trigger;
                          call.text = "<" + call.text + ">";
                          return outcome;
                      }});
    }

    test::TempProfile profile;
    // The dispatcher's documents folder is a subfolder inside this temporary directory. The editor
    // command writes its file there.
    QTemporaryDir documents;
    Session session;
    ItemTables tables{20, 20};
    ItemDatabase database{session, tables};
    platform::MenuStore store;
    platform::PopupMenuTracker tracker{store};
    test::FakeDesktop desktop;
    FakeMenus menus{store};
    FakeItems items;
    FakeKeys keys;
    FakeNotices notices;
    WindowFront front{desktop.windowManager, desktop.windowManager};
    WorkBuffers buffers;
    // Item execution reports through the same fake notice window, so all notices land in one list.
    ItemExecution execution{database, desktop.clip, buffers,
                            [this](const QString& text) { notices.ShowText(text); }};
    CommandRegistry registry;
    // The final string is what the help command puts on the clipboard and what the tray click
    // shows.
    Dispatcher dispatcher{DispatcherParts{menus, tracker, keys, registry, items, execution, desktop, front,
                                          notices, documents.path() + "/Documents",
                                          QStringLiteral("summary")}};
    QList<Trigger> runs;
    QList<platform::MenuHandle> popped;
};

} // namespace

// The dispatcher reads the clipboard before a command and writes the working text back afterwards exactly as
// the command's row says; without text on the clipboard nothing that reads it runs.
TEST_F(DispatcherTest, TheRowsClipboardUseDecidesWhatIsReadAndWrittenBack) {
    enum class Held { Text, Files, Nothing };
    struct Case {
        ClipboardUse use;
        Held held;
        bool runs;
        const char* clipboardAfter; ///< the text the clipboard holds afterwards
    };
    // Worked rows: with WritesBack and text "abc", the command runs and "<abc>" is written. With
    // ReadsFiles and a file list, the working text is empty, so "<>" is written. With ReadsText or
    // WritesBack and no text, the command never runs and the clipboard stays empty.
    const Case cases[] = {
        {ClipboardUse::None, Held::Text, true, "abc"},
        {ClipboardUse::None, Held::Nothing, true, ""},
        {ClipboardUse::ReadsText, Held::Text, true, "abc"},
        {ClipboardUse::ReadsText, Held::Files, false, ""},
        {ClipboardUse::ReadsText, Held::Nothing, false, ""},
        {ClipboardUse::WritesBack, Held::Text, true, "<abc>"},
        {ClipboardUse::WritesBack, Held::Files, false, ""},
        {ClipboardUse::WritesBack, Held::Nothing, false, ""},
        {ClipboardUse::ReadsFiles, Held::Files, true, "<>"},
        {ClipboardUse::ReadsFiles, Held::Text, true, "<abc>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.use) << " " << static_cast<int>(c.held));
        CommandRegistry fresh;
        // Replacing the registry leaves only this case's row, so an earlier case's use cannot
        // decide this one.
        registry = fresh;
        addCommand(c.use);
        runs.clear();
        // Cleared so text read in an earlier case cannot reach this case's result.
        execution.workingText.clear();
        c.held == Held::Text    ? desktop.clip.holdText("abc")
        : c.held == Held::Files ? desktop.clip.holdFiles({"/tmp/a"})
                                : desktop.clip.holdNothing();
        // Reset so that the check below counts only the reads of this call.
        desktop.clip.reads = 0;
        dispatcher.ExecuteCommand(kTestKey);
        EXPECT_EQ(runs.size(), c.runs ? 1 : 0);
        // Every clipboard use except None reads the clipboard, even when the command then does not
        // run.
        EXPECT_EQ(desktop.clip.reads > 0, c.use != ClipboardUse::None);
        EXPECT_EQ(desktop.clip.text(), c.clipboardAfter);
    }
}

// One outcome type: only a command that ran writes back, a command that cannot run says so, and a failure
// half-way still has the working text written back, logged with the dispatcher's labels.
TEST_F(DispatcherTest, EachOutcomeIsHandledOnceAndAFailureIsLogged) {
    struct Case {
        CommandOutcome outcome;
        bool exiting;
        const char* clipboardAfter;
        bool saysNotAvailable;
    };
    // KeepClipboard runs but leaves "abc". NotAvailable leaves "abc" and shows the dispatcher's
    // notice. Done while exiting writes nothing back either.
    const Case cases[] = {
        {CommandOutcome::Done, false, "<abc>", false},
        {CommandOutcome::KeepClipboard, false, "abc", false},
        {CommandOutcome::NotAvailable, false, "abc", true},
        {CommandOutcome::Done, true, "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        CommandRegistry fresh;
        registry = fresh;
        addCommand(ClipboardUse::WritesBack, c.outcome);
        notices.exiting = c.exiting;
        notices.shown.clear();
        desktop.clip.holdText("abc");
        dispatcher.ExecuteCommand(kTestKey);
        EXPECT_EQ(desktop.clip.text(), c.clipboardAfter);
        EXPECT_EQ(notices.shown.contains(Dispatcher::kNotAvailable), c.saysNotAvailable);
    }

    CommandRegistry fresh;
    registry = fresh;
    notices.exiting = false;
    // The row has no function name, so only its key reaches it.
    registry.add({kTestKey,
                  {},
                  QStringLiteral("Test"),
                  ClipboardUse::WritesBack,
                  Opens::Nothing,
                  [](CommandCall& call) -> CommandOutcome {
                      // The text is set before the throw, so the dispatcher's write-back after a
                      // failure puts "half" on the clipboard.
                      call.text = QStringLiteral("half");
                      throw Failure(9, QStringLiteral("Index außerhalb"));
                  }});
    desktop.clip.holdText("abc");
    dispatcher.ExecuteCommand(kTestKey);
    EXPECT_EQ(desktop.clip.text(), "half");
    EXPECT_TRUE(profile.logText().contains("Execute.ExecuteCommand")) << profile.logText().toStdString();
    EXPECT_TRUE(profile.logText().contains(QString::fromUtf8("Index außerhalb"))) << "decoded as UTF-8";
}

// A failed clipboard write is never shown as the new clipboard text: the notice says it failed and the log
// has the record.
TEST_F(DispatcherTest, AFailedClipboardWriteIsReportedNotShownAsDone) {
    addCommand(ClipboardUse::WritesBack);
    desktop.clip.holdText("abc");
    // The fake clipboard now refuses writes, so "abc" must survive and the result must not be
    // reported as the new clipboard text.
    desktop.clip.failWrites = true;
    dispatcher.ExecuteCommand(kTestKey);
    EXPECT_EQ(desktop.clip.text(), "abc");
    EXPECT_FALSE(notices.shown.contains("<abc>")) << notices.shown.join(" | ").toStdString();
    EXPECT_TRUE(notices.last().contains("could not be put on the clipboard")) << notices.last().toStdString();
    EXPECT_TRUE(profile.logText().contains("SaveToClipboard")) << profile.logText().toStdString();
}

// Hot keys reach the row of their function whatever its case; a menu entry the row of its key; each tells
// the command where it came from. Keys and functions without a row do nothing.
TEST_F(DispatcherTest, HotKeysAndMenuKeysReachTheSameRowWithTheirTrigger) {
    addCommand(ClipboardUse::None);
    // 'T' and the mixed-case function name reach the row as HotKey, and the key as Menu. 'U' names
    // a function with no row, and kTestKey + 1 has no row. These give no run and no notice, so
    // exactly three runs are expected.
    keys.functions = {{'T', kTestFunction}, {'U', "NOSUCHFUNCTION"}};
    dispatcher.ExecuteKey('T');
    dispatcher.ExecuteFunction("testFunction");
    dispatcher.ExecuteCommand(kTestKey);
    dispatcher.ExecuteKey('U');
    dispatcher.ExecuteCommand(kTestKey + 1);
    EXPECT_EQ(runs, (QList<Trigger>{Trigger::HotKey, Trigger::HotKey, Trigger::Menu}));
    EXPECT_TRUE(notices.shown.isEmpty());
}

// A choice counts only when it belongs to the menu highlighted last; commands of the built-in and temporary
// ranges run as commands, items through the item choices.
TEST_F(DispatcherTest, MenuChoicesRunCommandsOrItemsOfTheLastBrowsedMenu) {
    addCommand(ClipboardUse::None);
    // This row sits in the temporary menu's command range, so choosing it runs it as a command and
    // not through the item choices.
    registry.add({menukeys::kTemporaryClear,
                  {},
                  QStringLiteral("Test"),
                  ClipboardUse::None,
                  Opens::Nothing,
                  [this](CommandCall&) {
                      runs << Trigger::Menu;
                      return CommandOutcome::Done;
                  }});
    const qint32 personalItem = 1500, temporaryEntry = 909;
    // The preview keeps its CR LF pairs. menuSelect shows it unchanged.
    items.previews = {{personalItem, "path\r\n\r\ntext"}, {menukeys::kTemporaryClear, "help"}};
    const platform::MenuHandle personal = menus.fill(menukeys::kPersonalKnowledge, {personalItem});
    const platform::MenuHandle temporary =
        menus.fill(menukeys::kTemporaryItems, {menukeys::kTemporaryClear, temporaryEntry});

    // No menu has been highlighted yet, so the dispatcher has no menu to match the choice against.
    dispatcher.menuCommand(personalItem);
    EXPECT_TRUE(items.ran.isEmpty()) << "nothing browsed yet: ignored";

    dispatcher.menuSelect(personal, personalItem);
    EXPECT_EQ(notices.last(), "path\r\n\r\ntext");
    // 909 is a real entry, but of the temporary popup, while the personal popup was browsed last.
    dispatcher.menuCommand(temporaryEntry);
    EXPECT_TRUE(items.ran.isEmpty()) << "not an entry of the browsed menu";
    dispatcher.menuCommand(personalItem);
    EXPECT_EQ(items.ran, QList<qint32>{personalItem});

    // The temporary popup is browsed now. kTemporaryClear runs as a command and 909 runs as an
    // item, which adds it to items.ran.
    dispatcher.menuSelect(temporary, menukeys::kTemporaryClear);
    EXPECT_EQ(notices.last(), "help");
    dispatcher.menuCommand(menukeys::kTemporaryClear);
    dispatcher.menuCommand(temporaryEntry);
    EXPECT_EQ(runs.size(), 1) << "908 and below are the temporary menu's commands";
    EXPECT_EQ(items.ran, (QList<qint32>{personalItem, temporaryEntry}));

    // Only personalItem has properties. The right-click on temporaryEntry therefore asks for
    // nothing, and the one request carries the personal menu's mode.
    items.withProperties = {personalItem};
    dispatcher.menuRightButtonUp(personal, personalItem);
    dispatcher.menuRightButtonUp(temporary, temporaryEntry);
    EXPECT_EQ(notices.properties, (QList<QPair<qint32, DbMode>>{{personalItem, kModePersonal}}));
}

// The dispatcher's own rows: menus pop up at the pointer (the tray's root menu at the corner), the temporary
// menu hints when empty, typing, the editor, top-most and exit.
TEST_F(DispatcherTest, ItsOwnCommandsPopMenusTypeEditAndExit) {
    // Each hot key maps to one of the dispatcher's own rows that registerCommands added in SetUp.
    keys.functions = {{'P', "PERSONALKXMENU"}, {'J', "TEMPORARYITEMSMENU"}, {'V', "VIRTUALTYPE"},
                      {'N', "NOTEPAD"},        {'K', "MAKETOPWINDOW"},      {'H', "HELP"}};
    menus.fill(menukeys::kPersonalKnowledge, {1500});
    menus.fill(menukeys::kTemporaryItems, {menukeys::kTemporaryClear});
    dispatcher.ExecuteKey('P');
    ASSERT_EQ(popped.size(), 1);
    EXPECT_EQ(popped[0], menus.menuOf(menukeys::kPersonalKnowledge));

    // Through ExecuteCommand, an empty temporary menu shows a hint and does not open. The hot key
    // opens it anyway, and after entries exist ExecuteCommand opens it too.
    dispatcher.ExecuteCommand(menukeys::kTemporaryItems);
    EXPECT_EQ(popped.size(), 1);
    EXPECT_EQ(notices.last(), "There are no items to display. Press ] to add something to the list.");
    dispatcher.ExecuteKey('J');
    EXPECT_EQ(popped.size(), 2) << "the hot key opens the menu as it is";
    items.temporaryEntries = true;
    dispatcher.ExecuteCommand(menukeys::kTemporaryItems);
    EXPECT_EQ(popped.size(), 3);

    // The clipboard text is typed unchanged, CR LF included. With nothing on the clipboard, the
    // second press types nothing.
    desktop.clip.holdText("typed\r\ntext");
    dispatcher.ExecuteKey('V');
    desktop.clip.holdNothing();
    dispatcher.ExecuteKey('V');
    EXPECT_EQ(desktop.typist.typed, QStringList{"typed\r\ntext"});

    // The editor command writes the clipboard text to a file with LF line ends and a final
    // newline, then opens that file.
    desktop.clip.holdText("first\r\nsecond");
    dispatcher.ExecuteKey('N');
    ASSERT_EQ(desktop.textEditor.opened, QStringList{documents.path() + "/Documents/mivora temp.txt"});
    QFile file(desktop.textEditor.opened[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "first\nsecond\n");

    // The window in front at the time of the key is the one made top-most.
    desktop.windowManager.foreground = 77;
    dispatcher.ExecuteKey('K');
    EXPECT_EQ(desktop.windowManager.topMostChanges, (QList<std::pair<quint64, bool>>{{77, true}}));

    dispatcher.ExecuteKey('H');
    EXPECT_EQ(desktop.clip.text(), "summary");

    dispatcher.ExecuteCommand(menukeys::kExit);
    EXPECT_TRUE(notices.exitRequested);
}

// The window in front when the hot key arrives is remembered. The popup sets the foreground to 0
// while open, and afterwards the remembered window 42 is activated again.
TEST_F(DispatcherTest, HotKeysRememberTheWindowInFrontAndGiveItTheFocusBackAfterTheMenu) {
    keys.functions = {{'P', "PERSONALKXMENU"}};
    menus.fill(menukeys::kPersonalKnowledge, {1500});
    menus.fill(menukeys::kRoot, {menukeys::kExit});
    desktop.windowManager.foreground = 42;
    desktop.clip.holdText("clipboard text");
    dispatcher.hotKeyPressed(1, 'P', 0);
    EXPECT_EQ(notices.shown.value(0), "clipboard text") << "the clipboard's text is shown first";
    ASSERT_EQ(popped.size(), 1);
    EXPECT_EQ(desktop.windowManager.activated.value(0), 42u);

    // A right click on the tray opens the root menu and shows the summary text.
    dispatcher.trayRightButtonPressed();
    ASSERT_EQ(popped.size(), 2);
    EXPECT_EQ(popped[1], menus.menuOf(menukeys::kRoot));
    EXPECT_TRUE(notices.shown.contains("summary"));
}
