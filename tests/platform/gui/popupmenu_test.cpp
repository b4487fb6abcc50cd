/*
 * Tests PopupMenuTracker, which shows a menu held in a MenuStore as nested PopupMenuWidget levels.
 * It runs its own loop until an entry is chosen, returning its id, or the menu is dismissed,
 * returning 0. Because track blocks, trackWith queues the steps to run once the top level is
 * shown, and a watchdog closes any menu left open. The tests cover column, bar and band layout,
 * keyboard and pointer navigation, the order of the tracker's signals, right-button reports,
 * placement on screen and menus that cannot be tracked. A second fixture repeats checks on a real
 * X server, sending input through xdotool and comparing a screen grab with what the menu drew.
 */
#include "platform/MenuStore.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/PopupMenuWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace mivora::platform {
namespace {

// Builds an entry whose data equals its id; enabled by default, with no break and no submenu.
MenuEntry entry(qint32 id, const QString& text, EntryBreak breakKind = EntryBreak::None, bool enabled = true,
                MenuHandle submenu = 0) {
    MenuEntry e;
    e.id = id;
    e.data = id;
    e.text = text;
    e.breakKind = breakKind;
    e.enabled = enabled;
    e.submenu = submenu;
    return e;
}

// The test program runs twice: on the offscreen platform, and with MIVORA_MENU_TEST_X11 set on the real X
// server, where the popup must map, grab the keyboard and the pointer and draw on screen. The window-test
// main would pick offscreen, so the X run chooses xcb before it starts; without a display it stays on
// offscreen instead of aborting in the application's constructor.
const bool g_platformChosen = [] {
    // Runs during static initialization, before main creates the application, so the
    // QT_QPA_PLATFORM set here is the one Qt reads.
    if (qEnvironmentVariableIsSet("MIVORA_MENU_TEST_X11"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    return true;
}();

bool onRealDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Tests of what only a real X server does: skipped in the offscreen run, and in the X run without a display
// unless one was promised.
#define MIVORA_REQUIRE_REAL_DISPLAY()                                                                        \
    if (!onRealDisplay()) {                                                                                  \
        if (qEnvironmentVariableIsSet("MIVORA_MENU_TEST_X11") &&                                             \
            qEnvironmentVariableIsSet("MIVORA_REQUIRE_DISPLAY"))                                             \
            FAIL() << "MIVORA_REQUIRE_DISPLAY is set but DISPLAY is empty";                                  \
        GTEST_SKIP() << "needs the real X server (run with MIVORA_MENU_TEST_X11=1 and DISPLAY)";             \
    }

class PopupMenuTest : public testing::Test {
protected:
    void SetUp() override {
        // As in the program, whose windows are all hidden while a menu is open.
        QApplication::setQuitOnLastWindowClosed(false);
        // Kept for placement checks and for picking points that lie outside every menu.
        m_screen = QGuiApplication::primaryScreen()->geometry();
        // On a real display the pointer must not rest where a menu opens: it would highlight what it is over.
        QCursor::setPos(m_screen.bottomLeft() + QPoint(1, -1));
    }

    /// A menu like the program's folders: a disabled header, an empty column start, entries, a submenu and
    /// a column with a dividing bar.
    ///   column 0: Title (disabled, -1)
    ///   column 1: Alpha 10, Beta 11 (disabled), Gamma 12, Folder 13 > [Sub one 20, Sub two 21]
    ///   column 2 (bar): Delta 14, Echo 15
    MenuHandle folderMenu() {
        // The second argument names, by id, the entry to insert before; 0 names none, so each call
        // appends and the indexes follow the call order. The submenu is built first so its handle
        // can go into Folder.
        m_sub = m_store.create();
        m_store.insertBefore(m_sub, 0, entry(20, "Sub one"));
        m_store.insertBefore(m_sub, 0, entry(21, "Sub two"));
        const MenuHandle menu = m_store.create();
        m_store.insertBefore(menu, 0, entry(-1, "Title", EntryBreak::None, false));
        // Index 1: empty text with a Column break, so it takes no room but starts column 1.
        m_store.insertBefore(menu, 0, entry(1, "", EntryBreak::Column));
        m_store.insertBefore(menu, 0, entry(10, "Alpha"));
        m_store.insertBefore(menu, 0, entry(11, "Beta", EntryBreak::None, false));
        m_store.insertBefore(menu, 0, entry(12, "Gamma"));
        m_store.insertBefore(menu, 0, entry(13, "Folder", EntryBreak::None, true, m_sub));
        m_store.insertBefore(menu, 0, entry(14, "Delta", EntryBreak::BarColumn));
        m_store.insertBefore(menu, 0, entry(15, "Echo"));
        return menu;
    }

    /// Tracks `menu` at `at` and runs `steps` inside the menu's loop once it is shown; a menu the steps leave
    /// open is closed after a while and the test fails.
    qint32 trackWith(MenuHandle menu, const std::function<void()>& steps, QPoint at = QPoint(40, 40)) {
        // The connection is held in a shared_ptr so the lambda can disconnect itself: steps run
        // once, on the first popupShown for level 0, never for submenus. Queued, so they run from
        // the tracker's loop after the show has finished rather than inside the signal.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            &m_tracker, &PopupMenuTracker::popupShown, &m_tracker,
            [connection, steps](MenuHandle, int level) {
                if (level != 0)
                    return;
                QObject::disconnect(*connection);
                steps();
            },
            Qt::QueuedConnection);
        // Lives on this frame while track blocks; the steps get 15 s before the menu is closed and
        // the test fails.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the menu was still open";
            m_tracker.close();
        });
        watchdog.start(15000);
        // track blocks here until the menu closes, and the queued steps run inside it.
        return m_tracker.track(menu, at);
    }

    // Input goes to the newest popup, so keys and hovers target level openLevels() - 1.
    PopupMenuWidget* deepest() const { return m_tracker.popup(m_tracker.openLevels() - 1); }

    /// Keys for the open menu; they go where the keyboard goes, to the deepest open level.
    void keys(std::initializer_list<Qt::Key> sequence) const {
        // Looks up the deepest level again for each key, since a key can open or close a submenu;
        // a key that finds no widget is dropped.
        for (Qt::Key key : sequence)
            if (PopupMenuWidget* widget = deepest())
                QTest::keyClick(widget, key);
    }

    /// A pointer move as the window system reports it (QTest's moves the real pointer on X, which arrives
    /// late).
    static void hover(QWidget* widget, const QPoint& pos) {
        // The global position comes from the widget itself, so local and global coordinates agree
        // without waiting for the real pointer.
        QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    /// The centre of an entry in global coordinates, mapped into `to` (mouse events go to the newest popup).
    static QPoint centreOf(const PopupMenuWidget* widget, int index, const QWidget* to) {
        // Goes through global coordinates because the entry belongs to one popup while the event
        // is sent to another.
        return to->mapFromGlobal(widget->mapToGlobal(widget->entryRect(index).center()));
    }

    MenuStore m_store;
    // Declared after m_store because it is built from it; members are constructed in declaration
    // order.
    PopupMenuTracker m_tracker{m_store};
    // Handle of folderMenu's submenu; 0 until folderMenu runs.
    MenuHandle m_sub = 0;
    QRect m_screen;
};

TEST_F(PopupMenuTest, BreakStylesMakeColumnsAndBarsDivideThem) {
    const MenuHandle menu = folderMenu();
    trackWith(menu, [&] {
        const PopupMenuWidget* w = m_tracker.popup(0);
        ASSERT_NE(w, nullptr);
        // Three columns: the title's, the one started by the empty entry, and the barred one.
        EXPECT_EQ(w->columnCount(), 3);
        const QRect title = w->entryRect(0), alpha = w->entryRect(2), gamma = w->entryRect(4),
                    folder = w->entryRect(5), delta = w->entryRect(6), echo = w->entryRect(7);
        // The empty column start shows nothing but starts the column.
        EXPECT_TRUE(w->entryRect(1).isEmpty());
        // The empty entry belongs to column 1 even though it has no rectangle.
        EXPECT_EQ(w->columnOf(1), 1);
        EXPECT_EQ(w->entryAt(gamma.center()), 4);
        // A point below the last entry of a column lies on no entry, giving -1.
        EXPECT_EQ(w->entryAt(QPoint(echo.center().x(), echo.bottom() + 3)), -1) << "below the column's end";

        EXPECT_GT(alpha.left(), title.right()) << "Alpha starts the second column";
        EXPECT_EQ(alpha.top(), title.top()) << "each column starts at the top";
        EXPECT_EQ(gamma.left(), alpha.left());
        EXPECT_GT(gamma.top(), alpha.bottom());
        EXPECT_GT(delta.left(), folder.right()) << "Delta starts the third column";
        EXPECT_EQ(delta.top(), alpha.top());
        EXPECT_EQ(echo.left(), delta.left());
        // barBefore takes a column index: column 1 has no bar and column 2 does.
        EXPECT_FALSE(w->barBefore(1));
        EXPECT_TRUE(w->barBefore(2));
        // The bar takes room of its own between the columns.
        EXPECT_GT(delta.left() - folder.right() - 1, alpha.left() - title.right() - 1);
        EXPECT_TRUE(w->rect().contains(echo));
        EXPECT_TRUE(w->rect().contains(folder));
        EXPECT_TRUE(w->opensSubmenu(5));
        // Title (index 0) and Beta (index 3) are disabled, so neither can be selected.
        EXPECT_FALSE(w->isSelectable(0));
        EXPECT_FALSE(w->isSelectable(3));
        // Closing from inside the steps ends track; its result is not checked here.
        m_tracker.close();
    });
}

TEST_F(PopupMenuTest, KeyboardMovesThroughColumnsAndSubmenus) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        qint32 expected;
    };
    using K = Qt::Key;
    // Traced on folderMenu: the first Down highlights Alpha, a second skips Beta to Gamma (12). Up
    // from Alpha wraps to Folder, whose Right or Enter opens the submenu on Sub one (20). Right on
    // Alpha jumps to Delta (14), and two Downs wrap back to Delta. Escape in the submenu returns
    // to Folder, so Up then reaches Gamma. Letters search from the highlight, so E finds Echo
    // (15), while B finds no enabled entry.
    const Case cases[] = {
        {"Down Down Enter: the second enabled entry (the disabled one is skipped)",
         {K::Key_Down, K::Key_Down, K::Key_Return},
         12},
        {"Up wraps round the column and Right opens the submenu at its first entry",
         {K::Key_Down, K::Key_Up, K::Key_Right, K::Key_Return},
         20},
        {"Enter on a folder opens it; Down moves inside the submenu",
         {K::Key_Down, K::Key_Up, K::Key_Return, K::Key_Down, K::Key_Enter},
         21},
        {"Right on an entry without submenu goes to the next column",
         {K::Key_Down, K::Key_Right, K::Key_Return},
         14},
        {"Down wraps inside the barred column",
         {K::Key_Down, K::Key_Right, K::Key_Down, K::Key_Down, K::Key_Return},
         14},
        {"Left goes back a column", {K::Key_Down, K::Key_Right, K::Key_Left, K::Key_Return}, 10},
        {"Left closes the submenu; the folder stays highlighted",
         {K::Key_Down, K::Key_Up, K::Key_Right, K::Key_Left, K::Key_Down, K::Key_Return},
         10},
        {"Escape closes only the submenu",
         {K::Key_Down, K::Key_Up, K::Key_Right, K::Key_Escape, K::Key_Up, K::Key_Return},
         12},
        {"Escape on the menu itself", {K::Key_Down, K::Key_Escape}, 0},
        {"Enter with nothing highlighted does nothing", {K::Key_Return, K::Key_Escape}, 0},
        {"a letter selects the entry it begins", {K::Key_G, K::Key_Return}, 12},
        {"letters search on from the highlight, in every column", {K::Key_E, K::Key_Return}, 15},
        {"a disabled entry's letter finds nothing", {K::Key_B, K::Key_Return, K::Key_Escape}, 0},
    };
    // One menu, tracked afresh for each case; every case must end with the tracker idle and no
    // level open.
    const MenuHandle menu = folderMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 result = trackWith(menu, [&] {
            for (Qt::Key key : c.keys)
                keys({key});
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(m_tracker.isTracking());
        EXPECT_EQ(m_tracker.openLevels(), 0);
    }
}

TEST_F(PopupMenuTest, NotificationsArriveInTheOrderTheDispatcherExpects) {
    const MenuHandle menu = folderMenu();
    std::vector<std::string> events;
    auto record = [&](const char* what, qint64 a, qint64 b = 0) {
        events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    };
    QObject::connect(&m_tracker, &PopupMenuTracker::highlighted, [&](MenuHandle m, qint32 id) {
        // Menus are recorded as 0 for the top level, 1 for the submenu and 9 for any other,
        // keeping the list readable.
        record("highlight", m == menu ? 0 : m == m_sub ? 1 : 9, id);
    });
    QObject::connect(&m_tracker, &PopupMenuTracker::menuLoopEnded, [&] { record("ended", 0); });
    QObject::connect(&m_tracker, &PopupMenuTracker::commandChosen, [&](qint32 id) { record("command", id); });

    // Down Alpha, Up Folder, Right Sub one, Left back to Folder, Down wraps to Alpha, Down skips
    // Beta to Gamma: the six highlights below.
    const qint32 chosen = trackWith(menu, [&] {
        keys({Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Down,
              Qt::Key_Return});
    });
    record("returned", chosen);
    // Delivers the commandChosen still queued after track has returned.
    QCoreApplication::processEvents();
    // The order shows menuLoopEnded is emitted before track returns, and commandChosen only
    // afterwards, from the event queue.
    EXPECT_EQ(events, (std::vector<std::string>{"highlight 0 10", "highlight 0 13", "highlight 1 20",
                                                "highlight 0 13", "highlight 0 10", "highlight 0 12",
                                                "ended 0 0", "returned 12 0", "command 12 0"}));

    events.clear();
    // Escape ends the loop with no command.
    EXPECT_EQ(trackWith(menu, [&] { keys({Qt::Key_Down, Qt::Key_Escape}); }), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"highlight 0 10", "ended 0 0"}))
        << "no command without a choice";
}

TEST_F(PopupMenuTest, PointerHighlightsChoosesAndOpensSubmenus) {
    const MenuHandle menu = folderMenu();
    QSignalSpy highlights(&m_tracker, &PopupMenuTracker::highlighted);
    QSignalSpy commands(&m_tracker, &PopupMenuTracker::commandChosen);

    // A click on an entry chooses it; the move before it highlighted it.
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            // The move comes first, so the highlight comes from it; the click then
                            // chooses Gamma at index 4.
                            hover(w, w->entryRect(4).center());
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(4).center());
                        }),
              12);
    ASSERT_FALSE(highlights.isEmpty());
    EXPECT_EQ(highlights.last().at(0).toInt(), menu);
    EXPECT_EQ(highlights.last().at(1).toInt(), 12);
    // Waits, because commandChosen is delivered after track returns.
    QTRY_COMPARE(commands.size(), 1);

    // Clicks on a disabled entry or a column's empty space keep the menu open; hovering a folder opens it
    // after the desktop's delay and a click in the submenu chooses.
    EXPECT_EQ(
        trackWith(menu,
                  [&] {
                      PopupMenuWidget* w = m_tracker.popup(0);
                      // Index 3 is the disabled Beta; the next click lands 30 pixels below Echo,
                      // in the empty part of the last column.
                      QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(3).center());
                      QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(7).center() + QPoint(0, 30));
                      ASSERT_TRUE(m_tracker.isTracking());
                      hover(w, w->entryRect(5).center());
                      // The submenu opens only after the desktop's hover delay, so this polls for
                      // up to 3 s.
                      ASSERT_TRUE(QTest::qWaitFor([&] { return m_tracker.openLevels() == 2; }, 3000));
                      PopupMenuWidget* sub = m_tracker.popup(1);
                      // Two pixels of slack let the submenu overlap the border of its entry.
                      EXPECT_GE(sub->geometry().left(), w->mapToGlobal(w->entryRect(5).topRight()).x() - 2)
                          << "the submenu opens beside its entry";
                      EXPECT_EQ(sub->current(), -1)
                          << "a submenu opened by the pointer has nothing highlighted yet";
                      // The newest popup receives the pointer; the press lands in the submenu.
                      hover(sub, sub->entryRect(1).center());
                      QTest::mouseClick(sub, Qt::LeftButton, {}, sub->entryRect(1).center());
                  }),
        21);

    // Moving back onto another entry of the parent closes the submenu after the delay.
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            // A click on a folder opens it without the delay.
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(5).center());
                            ASSERT_EQ(m_tracker.openLevels(), 2) << "a click opens a submenu at once";
                            PopupMenuWidget* sub = m_tracker.popup(1);
                            // Pointer moves are delivered to the newest popup, so Alpha's centre
                            // in the parent is mapped into the submenu's coordinates.
                            hover(sub, centreOf(w, 2, sub));
                            // The parent highlights Alpha at once while the submenu waits out the
                            // delay before closing.
                            EXPECT_EQ(w->current(), 2);
                            ASSERT_TRUE(QTest::qWaitFor([&] { return m_tracker.openLevels() == 1; }, 3000));
                            // Leaving the menu lets go of the highlight, and says so.
                            hover(w, QPoint(w->width() + 20, 5));
                            EXPECT_EQ(w->current(), -1);
                            // An id of 0 reports that nothing is highlighted.
                            EXPECT_EQ(highlights.last(), (QList<QVariant>{menu, 0}));
                            QTest::keyClick(w, Qt::Key_Return);
                            EXPECT_TRUE(m_tracker.isTracking()) << "nothing highlighted, nothing chosen";
                            hover(w, w->entryRect(2).center());
                            QTest::keyClick(w, Qt::Key_Return);
                        }),
              10);

    // A key pressed before that delay runs out acts on the entry the pointer highlighted in the parent,
    // not on the submenu that is about to close (which would otherwise stay open for good).
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(5).center());
                            ASSERT_EQ(m_tracker.openLevels(), 2);
                            PopupMenuWidget* sub = m_tracker.popup(1);
                            hover(sub, centreOf(w, 2, sub));
                            // Sent to the popup Qt considers active, the submenu still open here;
                            // the tracker must act on Alpha in the parent anyway.
                            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
                        }),
              10);

    // A click outside every open menu closes them all.
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(5).center());
                            PopupMenuWidget* sub = m_tracker.popup(1);
                            ASSERT_NE(sub, nullptr);
                            // A point near the screen's bottom-right corner, outside both menus
                            // opened near (40, 40).
                            QTest::mouseClick(
                                sub, Qt::LeftButton, {},
                                sub->mapFromGlobal(QPoint(m_screen.right() - 3, m_screen.bottom() - 3)));
                        }),
              0);
    EXPECT_EQ(m_tracker.openLevels(), 0);
}

TEST_F(PopupMenuTest, RightButtonUpReportsTheEntryAndKeepsTheMenuOpen) {
    const MenuHandle menu = folderMenu();
    QSignalSpy rightUps(&m_tracker, &PopupMenuTracker::rightButtonUp);
    QSignalSpy commands(&m_tracker, &PopupMenuTracker::commandChosen);
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            // Echo is index 7, id 15; a right press and release report it without
                            // closing the menu.
                            QTest::mousePress(w, Qt::RightButton, {}, w->entryRect(7).center());
                            QTest::mouseRelease(w, Qt::RightButton, {}, w->entryRect(7).center());
                            // Disabled entries are reported too; the owner decides what they mean.
                            QTest::mouseRelease(w, Qt::RightButton, {}, w->entryRect(3).center());
                            EXPECT_TRUE(m_tracker.isTracking());
                            EXPECT_EQ(m_tracker.openLevels(), 1);
                            QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(5).center());
                            PopupMenuWidget* sub = m_tracker.popup(1);
                            QTest::mouseRelease(sub, Qt::RightButton, {}, sub->entryRect(0).center());
                            // A release outside every menu is not reported and closes nothing,
                            // leaving three reports in all.
                            QTest::mouseRelease(
                                sub, Qt::RightButton, {},
                                sub->mapFromGlobal(QPoint(m_screen.right() - 3, m_screen.bottom() - 3)));
                            EXPECT_EQ(m_tracker.openLevels(), 2);
                            // Two Escapes close the submenu and then the menu, so track returns 0.
                            keys({Qt::Key_Escape, Qt::Key_Escape});
                        }),
              0);
    ASSERT_EQ(rightUps.size(), 3);
    EXPECT_EQ(rightUps[0], (QList<QVariant>{menu, 15}));
    EXPECT_EQ(rightUps[1], (QList<QVariant>{menu, 11}));
    EXPECT_EQ(rightUps[2], (QList<QVariant>{m_sub, 20}));
    // Any queued command would arrive here; none does, since right-button releases never choose.
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(PopupMenuTest, ChangesToTheStoreShowNextTime) {
    const MenuHandle menu = folderMenu();
    EXPECT_EQ(trackWith(menu, [&] { keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}); }), 12);

    // Gamma disabled, Alpha renamed, the folder removed with its submenu, a new entry before Echo.
    m_store.modify(menu, 12, entry(12, "Gamma", EntryBreak::None, false));
    m_store.modify(menu, 10, entry(10, "Apricot & Co"));
    // Removing Folder takes its submenu out of the store as well.
    m_store.remove(menu, 13);
    // Inserted before Echo, the entry with id 15.
    m_store.insertBefore(menu, 15, entry(16, "Dart"));
    ASSERT_FALSE(m_store.isMenu(m_sub));
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            const PopupMenuWidget* w = m_tracker.popup(0);
                            // Eight entries: the original eight, less Folder, plus Dart. Indexes
                            // are now Title, empty, Apricot, Beta, Gamma, Delta, Dart, Echo.
                            ASSERT_EQ(w->entryCount(), 8);
                            EXPECT_EQ(w->entry(2).text, "Apricot & Co");
                            EXPECT_EQ(w->columnCount(), 3);
                            // Dart, at index 6, sits in column 2, which Delta still starts.
                            EXPECT_EQ(w->columnOf(6), 2);
                            // Down from Alpha wraps past the two disabled entries back to Alpha itself.
                            keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
                        }),
              10);
    // The first D finds Delta; the second searches on from it and finds Dart (16).
    EXPECT_EQ(trackWith(menu, [&] { keys({Qt::Key_D, Qt::Key_D, Qt::Key_Return}); }), 16);
}

TEST_F(PopupMenuTest, TallMenusContinueInFurtherColumnsOnScreen) {
    const MenuHandle menu = m_store.create();
    // 100 entries with no breaks, too many for one column when opened at mid-screen.
    for (int i = 0; i < 100; ++i)
        m_store.insertBefore(menu, 0, entry(1000 + i, QStringLiteral("Item %1").arg(i)));
    trackWith(
        menu,
        [&] {
            const PopupMenuWidget* w = m_tracker.popup(0);
            EXPECT_GT(w->columnCount(), 1);
            EXPECT_TRUE(m_screen.contains(w->geometry())) << "the menu fits the screen";
            // The last entry lies right of the first, so the one logical column was continued
            // sideways.
            EXPECT_GT(w->entryRect(99).left(), w->entryRect(0).right());
            // Down runs on through the continued columns, as through one long column.
            const int firstOfSecond = [&] {
                for (int i = 0; i < 100; ++i)
                    if (w->columnOf(i) == 1)
                        return i;
                return -1;
            }();
            ASSERT_GT(firstOfSecond, 0);
            // Stepping down from the end of the first part lands on the first entry of the next,
            // and from 99 wraps to 0, as in one long column.
            EXPECT_EQ(w->stepInColumn(firstOfSecond - 1, +1), firstOfSecond);
            EXPECT_EQ(w->stepInColumn(99, +1), 0);
            m_tracker.close();
        },
        m_screen.topLeft() + QPoint(m_screen.width() / 2, m_screen.height() / 2));
}

TEST_F(PopupMenuTest, ColumnsWiderThanTheScreenWrapIntoBandsBelow) {
    // Like the root menu: many short columns of long captions.
    const MenuHandle menu = m_store.create();
    const QString caption = QStringLiteral("A long caption with its hot key (ctrl+alt+%1)");
    // Every entry after the first has a BarColumn break, giving 24 one-entry columns divided by
    // bars.
    for (int i = 0; i < 24; ++i)
        m_store.insertBefore(
            menu, 0, entry(100 + i, caption.arg(i), i == 0 ? EntryBreak::None : EntryBreak::BarColumn));
    trackWith(
        menu,
        [&] {
            const PopupMenuWidget* w = m_tracker.popup(0);
            EXPECT_TRUE(m_screen.contains(w->geometry())) << "the menu fits the screen";
            const QRect visible = w->rect();
            int bands = 1;
            for (int i = 0; i < 24; ++i) {
                EXPECT_TRUE(visible.contains(w->entryRect(i))) << "entry " << i << " lies inside the menu";
                // An entry whose top is below its predecessor's starts a new band, and its column
                // must not draw a bar at the band's start.
                if (i > 0 && w->entryRect(i).top() > w->entryRect(i - 1).top()) {
                    ++bands;
                    EXPECT_FALSE(w->barBefore(w->columnOf(i))) << "a band starts without a bar";
                }
            }
            EXPECT_GT(bands, 1);
            // Wrapping keeps one column per entry, so entry 23 stays in column 23.
            EXPECT_EQ(w->columnOf(23), 23) << "every entry keeps its own column";
            m_tracker.close();
        },
        m_screen.topLeft());
}

TEST_F(PopupMenuTest, PointerReachesTheEntriesOfEveryBand) {
    // The root menu's shape on a narrow screen: its columns wrap, so columns of later bands share the
    // x-ranges of the first band's.
    const MenuHandle menu = m_store.create();
    const QString caption = QStringLiteral("A long caption with its hot key (ctrl+alt+%1)");
    for (int i = 0; i < 24; ++i)
        m_store.insertBefore(
            menu, 0, entry(100 + i, caption.arg(i), i == 0 ? EntryBreak::None : EntryBreak::BarColumn));
    int last = -1;
    EXPECT_EQ(trackWith(
                  menu,
                  [&] {
                      PopupMenuWidget* w = m_tracker.popup(0);
                      ASSERT_GT(w->entryRect(23).top(), w->entryRect(0).bottom()) << "the menu has two bands";
                      for (int i = 0; i < 24; ++i) {
                          const QRect rect = w->entryRect(i);
                          // The corners are tried as well as the centre: bands share x ranges, so
                          // the edges are where one band's entries meet another's.
                          for (const QPoint& at : {rect.center(), rect.topLeft(), rect.bottomRight()}) {
                              EXPECT_EQ(w->entryAt(at), i) << "entry " << i;
                              hover(w, at);
                              EXPECT_EQ(w->current(), i) << "the pointer highlights entry " << i;
                          }
                      }
                      last = w->entryAt(w->entryRect(23).center());
                      QTest::mouseClick(w, Qt::LeftButton, {}, w->entryRect(23).center());
                  },
                  m_screen.topLeft()),
              123);
    EXPECT_EQ(last, 23);
}

TEST_F(PopupMenuTest, MenusStayOnScreenAndSubmenusOpenOnTheFreeSide) {
    // Called only so that m_sub exists; this menu's Folder uses it.
    folderMenu();
    const MenuHandle menu = m_store.create();
    m_store.insertBefore(menu, 0, entry(1, "One"));
    m_store.insertBefore(menu, 0, entry(2, "Folder", EntryBreak::None, true, m_sub));
    struct Case {
        const char* name;
        QPoint at;
        bool flippedUp;
        bool submenuOnTheLeft;
    };
    // Opened near the bottom-right corner, the menu must flip above the point and its submenu must
    // open to the left.
    const Case cases[] = {
        {"room everywhere", m_screen.topLeft() + QPoint(20, 20), false, false},
        {"bottom right corner", m_screen.bottomRight() - QPoint(5, 5), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trackWith(
                      menu,
                      [&] {
                          PopupMenuWidget* w = m_tracker.popup(0);
                          EXPECT_TRUE(m_screen.contains(w->geometry()));
                          EXPECT_EQ(w->geometry().bottom() < c.at.y(), c.flippedUp);
                          // Up with nothing highlighted wraps to Folder, the last entry; Right
                          // opens its submenu.
                          keys({Qt::Key_Up, Qt::Key_Right});
                          ASSERT_EQ(m_tracker.openLevels(), 2);
                          const PopupMenuWidget* sub = m_tracker.popup(1);
                          // Folder's rectangle in global coordinates, to compare with the
                          // submenu's geometry.
                          const QRect folder(w->mapToGlobal(w->entryRect(1).topLeft()),
                                             w->entryRect(1).size());
                          EXPECT_TRUE(m_screen.contains(sub->geometry()));
                          EXPECT_EQ(sub->geometry().right() < folder.left(), c.submenuOnTheLeft);
                          EXPECT_EQ(sub->geometry().left() > folder.right() - 2, !c.submenuOnTheLeft);
                          if (!c.flippedUp) { // else it moves up to stay on screen
                              EXPECT_EQ(sub->mapToGlobal(sub->entryRect(0).topLeft()).y(), folder.top())
                                  << "the submenu's first entry is level with its folder";
                          }
                          // Return chooses Sub one, id 20, highlighted when the keyboard opened
                          // the submenu.
                          keys({Qt::Key_Return});
                      },
                      c.at),
                  20);
    }
}

TEST_F(PopupMenuTest, WhatCannotBeTrackedReturnsAtOnce) {
    QSignalSpy ended(&m_tracker, &PopupMenuTracker::menuLoopEnded);
    // A handle the store does not know returns 0 without starting a loop, so menuLoopEnded stays
    // silent.
    EXPECT_EQ(m_tracker.track(12345, QPoint(10, 10)), 0) << "not a menu";
    EXPECT_TRUE(ended.isEmpty());

    const MenuHandle empty = m_store.create();
    // An empty menu does start a loop, which ends at once.
    EXPECT_EQ(m_tracker.track(empty, QPoint(10, 10)), 0);
    EXPECT_EQ(ended.size(), 1) << "an empty menu closes at once, and says so";

    const MenuHandle menu = folderMenu();
    // Starts at a value track is not expected to return, so the check shows the nested call ran.
    qint32 nested = -5;
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            // A nested track while one runs returns 0 at once and leaves the open
                            // menu alone, which still chooses Alpha.
                            nested = m_tracker.track(menu, QPoint(10, 10));
                            keys({Qt::Key_Down, Qt::Key_Return});
                        }),
              10);
    EXPECT_EQ(nested, 0) << "one menu at a time";
}

TEST_F(PopupMenuTest, AFolderWithoutEntriesDoesNotOpen) {
    const MenuHandle emptyFolder = m_store.create();
    const MenuHandle menu = m_store.create();
    m_store.insertBefore(menu, 0, entry(1, "Empty folder", EntryBreak::None, true, emptyFolder));
    // Points at a handle no menu in the store carries.
    m_store.insertBefore(menu, 0, entry(2, "Gone folder", EntryBreak::None, true, 9999));
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            // Down highlights the empty folder; neither Right nor Return opens it
                            // or ends the loop.
                            keys({Qt::Key_Down, Qt::Key_Right, Qt::Key_Return});
                            EXPECT_EQ(m_tracker.openLevels(), 1);
                            // Down moves to the folder with the missing menu; Return neither opens
                            // it nor chooses it.
                            keys({Qt::Key_Down, Qt::Key_Return});
                            EXPECT_EQ(m_tracker.openLevels(), 1);
                            keys({Qt::Key_Escape});
                        }),
              0);
}

// On the real X server: the popup must take the keyboard and the pointer from the server itself.
class PopupMenuOnXTest : public PopupMenuTest {
protected:
    // Runs xdotool and waits for it; true only when it exits with 0.
    static bool xdotool(const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

    /// The root menu's shape: a disabled title, then groups split by column and bar column breaks.
    MenuHandle rootLikeMenu() {
        // One submenu of the same shape, a disabled title, an empty column start and two entries;
        // several rows below share it.
        const MenuHandle shared = m_store.create();
        m_store.insertBefore(shared, 0, entry(28, "Shared KX", EntryBreak::None, false));
        m_store.insertBefore(shared, 0, entry(29, "", EntryBreak::Column));
        m_store.insertBefore(shared, 0, entry(-30990, "Networking"));
        m_store.insertBefore(shared, 0, entry(-30989, "Databases & SQL"));
        const MenuHandle menu = m_store.create();
        const struct {
            qint32 id;
            const char* text;
            EntryBreak breakKind;
            bool enabled;
            MenuHandle submenu;
        } rows[] = {
            {-1, "Mivora 0.1.0  ", EntryBreak::None, false, 0},
            {1, "", EntryBreak::Column, true, 0},
            {2, "Shared Knowledge Base (Ctrl+1)", EntryBreak::None, true, shared},
            {3, "Shared Templates (Ctrl+2)", EntryBreak::None, true, shared},
            {4, "", EntryBreak::Column, true, 0},
            {5, "Personal Knowledge Base (Ctrl+3)", EntryBreak::None, true, shared},
            {6, "Personal Templates  (Ctrl+4)", EntryBreak::None, true, shared},
            {7, "Add New... (Ctrl+5)", EntryBreak::BarColumn, true, 0},
            {10, "Find... (Ctrl+6)", EntryBreak::None, true, 0},
            {11, "Last Search Results (Ctrl+7)", EntryBreak::None, true, shared},
            {13, "Organizer... (Ctrl+8)", EntryBreak::BarColumn, true, 0},
            {21, "Change Password... ", EntryBreak::None, false, 0},
            {27, "Exit", EntryBreak::None, true, 0},
        };
        // Appended in the order of rows, so indexes match it.
        for (const auto& row : rows)
            m_store.insertBefore(menu, 0, entry(row.id, row.text, row.breakKind, row.enabled, row.submenu));
        return menu;
    }
};

TEST_F(PopupMenuOnXTest, KeysFromTheServerReachTheGrabbingPopup) {
    MIVORA_REQUIRE_REAL_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const MenuHandle menu = rootLikeMenu();
    QSignalSpy highlights(&m_tracker, &PopupMenuTracker::highlighted);
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            // The grab needs a mapped window, so this waits until the popup is
                            // exposed.
                            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tracker.popup(0)));
                            // No window of ours has the focus: the keys reach the popup only through its
                            // grab.
                            ASSERT_TRUE(xdotool({"key", "--delay", "30", "Down", "Right"}));
                            ASSERT_TRUE(QTest::qWaitFor([&] { return m_tracker.openLevels() == 2; }, 3000));
                            ASSERT_TRUE(xdotool({"key", "--delay", "30", "Down", "Return"}));
                        }),
              -30989);
    // The folder and the two submenu entries each report a highlight.
    EXPECT_GE(highlights.size(), 3);
}

TEST_F(PopupMenuOnXTest, PointerFromTheServerHoversAndClicks) {
    MIVORA_REQUIRE_REAL_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const MenuHandle menu = rootLikeMenu();
    auto moveTo = [](const QPoint& global) {
        return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    };
    // Out of the way first, so that the menu does not open under the pointer.
    ASSERT_TRUE(moveTo(m_screen.bottomRight() - QPoint(10, 10)));
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            PopupMenuWidget* w = m_tracker.popup(0);
                            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
                            // Index 3 is a folder; hovering it opens the shared submenu after the
                            // delay.
                            ASSERT_TRUE(moveTo(w->mapToGlobal(w->entryRect(3).center())));
                            ASSERT_TRUE(QTest::qWaitFor([&] { return m_tracker.openLevels() == 2; }, 3000));
                            PopupMenuWidget* sub = m_tracker.popup(1);
                            ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
                            // Index 2 of the shared submenu is Networking.
                            ASSERT_TRUE(moveTo(sub->mapToGlobal(sub->entryRect(2).center())));
                            // Waits until the server's motion has reached the submenu before
                            // clicking.
                            ASSERT_TRUE(QTest::qWaitFor([&] { return sub->current() == 2; }, 3000));
                            ASSERT_TRUE(xdotool({"click", "1"}));
                        }),
              -30990);

    // A click elsewhere on the screen closes the menu.
    EXPECT_EQ(trackWith(menu,
                        [&] {
                            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tracker.popup(0)));
                            // Near the bottom-right corner, outside the menu opened at (40, 40).
                            ASSERT_TRUE(moveTo(m_screen.bottomRight() - QPoint(10, 10)));
                            ASSERT_TRUE(xdotool({"click", "1"}));
                            EXPECT_TRUE(QTest::qWaitFor([&] { return m_tracker.openLevels() == 0; }, 3000));
                        }),
              0);
}

TEST_F(PopupMenuOnXTest, ScreenShowsTheMenuAsDrawn) {
    MIVORA_REQUIRE_REAL_DISPLAY();
    const MenuHandle menu = rootLikeMenu();
    trackWith(
        menu,
        [&] {
            PopupMenuWidget* w = m_tracker.popup(0);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            QTest::keyClick(w, Qt::Key_Down);
            QTest::keyClick(w, Qt::Key_Right);
            ASSERT_EQ(m_tracker.openLevels(), 2);
            PopupMenuWidget* sub = m_tracker.popup(1);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
            // A short pause lets the server finish drawing both popups before the grab.
            QTest::qWait(200);
            QScreen* screen = QGuiApplication::primaryScreen();
            // Window 0 grabs the whole screen.
            const QImage shot = screen->grabWindow(0).toImage();
            const QString artifacts = qEnvironmentVariable("MIVORA_ARTIFACTS");
            // When MIVORA_ARTIFACTS names a folder, the screenshot is saved there.
            if (!artifacts.isEmpty()) {
                QDir().mkpath(artifacts);
                EXPECT_TRUE(shot.save(artifacts + QStringLiteral("/popup-menu.png")));
            }
            // What the server shows where the menu is must be what the menu drew.
            const QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage shown = shot.copy(w->geometry()).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(drawn.size(), shown.size());
            // The submenu may cover part of the menu; that overlap, in the menu's own coordinates,
            // is left out of the comparison.
            const QRect overlap = w->geometry().intersected(sub->geometry()).translated(-w->pos());
            qint64 differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (!overlap.contains(x, y) && drawn.pixel(x, y) != shown.pixel(x, y))
                        ++differing;
            // Under one pixel in a hundred may differ.
            EXPECT_LT(differing, drawn.width() * drawn.height() / 100);
            m_tracker.close();
        },
        QPoint(20, 40));
}

} // namespace
} // namespace mivora::platform
