/*
 * Tests what a screen reader and a low-vision user get from three parts of the program. The first
 * test opens a popup through PopupMenuTracker and walks it with QAccessible from inside a queued
 * popupShown handler, because track does not return until the menu closes. The second checks
 * nodeColour's root and folder colours against four palettes. The third opens the Add window over
 * a Personal database and checks that its controls have names, its captions are not cut, and its
 * picker colours stay readable on a light and then a dark palette. The childrenOf and collect
 * helpers turn the accessible tree into Node values that the checks compare.
 */
#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "StoreFixture.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"
#include "organizer/dialogs/gui/frmAddItem.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/gui/NodeColours.h"
#include "organizer/tree/PickerMemory.h"
#include "platform/MenuStore.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/PopupMenuWidget.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace mivora;

namespace {

// One accessible object as a reader sees it; only collect fills objectName, and childrenOf leaves
// it empty.
struct Node {
    QAccessible::Role role;
    QString name;
    QAccessible::State state;
    QString objectName = {};
};

/// The children of an accessible object, as a screen reader walks them.
std::vector<Node> childrenOf(QAccessibleInterface* parent) {
    std::vector<Node> nodes;
    // Each child must point back to this parent, and indexOfChild must give back the same index,
    // or a reader walking up and down would lose its place.
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        EXPECT_NE(child, nullptr) << i;
        // A null child is counted as a failure and skipped, so the list comes back shorter and the
        // size check that follows fails too.
        if (!child)
            continue;
        EXPECT_EQ(child->parent(), parent) << i;
        EXPECT_EQ(parent->indexOfChild(child), i);
        nodes.push_back({child->role(), child->text(QAccessible::Name), child->state()});
    }
    return nodes;
}

// data mirrors id; by default an entry is enabled, and a submenu of 0 means it opens none.
platform::MenuEntry entry(qint32 id, const QString& text, bool enabled = true,
                          platform::MenuHandle submenu = 0) {
    platform::MenuEntry e;
    e.id = id;
    e.data = id;
    e.text = text;
    e.enabled = enabled;
    e.submenu = submenu;
    return e;
}

class PopupAccessibilityTest : public testing::Test {
protected:
    void SetUp() override {
        // Keeps Qt from quitting the application when the last popup window closes.
        QApplication::setQuitOnLastWindowClosed(false);
        // Installed in SetUp, before any popup is created.
        platform::installAccessibility();
    }

    platform::MenuStore store;
    // Takes the store by reference, so it is declared after store and built after it.
    platform::PopupMenuTracker tracker{store};
};

// A screen reader finds the open menu, each entry by its name and role, which ones are disabled or open a
// submenu, and hears where the highlight goes.
TEST_F(PopupAccessibilityTest, AnOpenMenuShowsItsEntriesAndTheHighlightedOne) {
    // The expected order below follows the order of insertion, so inserting before 0 here adds at
    // the end.
    const platform::MenuHandle sub = store.create();
    store.insertBefore(sub, 0, entry(20, "Sub one"));
    const platform::MenuHandle menu = store.create();
    // The reader should hear "Alpha": the '&' mnemonic is dropped, and the part after the tab
    // comes back as the Accelerator text.
    store.insertBefore(menu, 0, entry(10, "&Alpha\tCtrl+Alt+A"));
    store.insertBefore(menu, 0, entry(11, "Beta", false));
    // An entry with empty text is expected as a Separator with an empty name.
    store.insertBefore(menu, 0, entry(99, ""));
    // Folder carries sub, so its state must show hasPopup.
    store.insertBefore(menu, 0, entry(12, "Folder", true, sub));

    // Proves that the handler ran, since track returns only after the menu closes.
    bool walked = false;
    QObject::connect(
        &tracker, &platform::PopupMenuTracker::popupShown, &tracker,
        [&](platform::MenuHandle, int level) {
            // popupShown fires again for the submenu at level 1; this return keeps the walk to one
            // pass.
            if (level != 0)
                return;
            walked = true;
            platform::PopupMenuWidget* popup = tracker.popup(0);
            QAccessibleInterface* menuInterface = QAccessible::queryAccessibleInterface(popup);
            // A failed ASSERT leaves only the lambda, so the menu stays open until the timer below
            // closes it.
            ASSERT_NE(menuInterface, nullptr);
            EXPECT_EQ(menuInterface->role(), QAccessible::PopupMenu);
            EXPECT_EQ(menuInterface->text(QAccessible::Name), "Mivora menu");

            const std::vector<Node> entries = childrenOf(menuInterface);
            ASSERT_EQ(entries.size(), 4u);
            const struct {
                QAccessible::Role role;
                const char* name;
                bool disabled;
                bool hasPopup;
            } expected[] = {{QAccessible::MenuItem, "Alpha", false, false},
                            {QAccessible::MenuItem, "Beta", true, false},
                            {QAccessible::Separator, "", false, false},
                            {QAccessible::MenuItem, "Folder", false, true}};
            for (std::size_t i = 0; i < entries.size(); ++i) {
                EXPECT_EQ(entries[i].role, expected[i].role) << i;
                EXPECT_EQ(entries[i].name, expected[i].name) << i;
                EXPECT_EQ(bool(entries[i].state.disabled), expected[i].disabled) << i;
                EXPECT_EQ(bool(entries[i].state.hasPopup), expected[i].hasPopup) << i;
                EXPECT_FALSE(entries[i].state.focused) << "nothing is highlighted yet";
            }
            EXPECT_EQ(menuInterface->child(0)->text(QAccessible::Accelerator), "Ctrl+Alt+A");
            // Before any key is pressed, nothing is highlighted.
            EXPECT_EQ(menuInterface->focusChild(), nullptr);
            // The entry's place on screen is where it is drawn, so a magnifier follows it.
            EXPECT_EQ(menuInterface->child(3)->rect().center(),
                      popup->mapToGlobal(popup->entryRect(3).center()));
            // Hit-testing at entry 3's centre must return entry 3, which ties childAt to the same
            // geometry as rect.
            EXPECT_EQ(menuInterface->childAt(menuInterface->child(3)->rect().center().x(),
                                             menuInterface->child(3)->rect().center().y()),
                      menuInterface->child(3));

            // Down skips the disabled entry and the separator; the reader asks the menu where the highlight
            // is.
            QTest::keyClick(popup, Qt::Key_Down);
            // The first Down lands on Alpha (index 0); the second skips Beta and the separator and
            // lands on Folder (index 3).
            QTest::keyClick(popup, Qt::Key_Down);
            ASSERT_NE(menuInterface->focusChild(), nullptr);
            EXPECT_EQ(menuInterface->focusChild()->text(QAccessible::Name), "Folder");
            EXPECT_TRUE(menuInterface->child(3)->state().focused);
            EXPECT_FALSE(menuInterface->child(0)->state().focused);

            // The submenu is a menu of its own, with its entry highlighted.
            QTest::keyClick(popup, Qt::Key_Right);
            // Right on Folder opens its submenu as a second level.
            ASSERT_EQ(tracker.openLevels(), 2);
            QAccessibleInterface* submenu = QAccessible::queryAccessibleInterface(tracker.popup(1));
            ASSERT_EQ(submenu->childCount(), 1);
            EXPECT_EQ(submenu->child(0)->role(), QAccessible::MenuItem);
            EXPECT_EQ(submenu->child(0)->text(QAccessible::Name), "Sub one");
            EXPECT_EQ(submenu->focusChild(), submenu->child(0));
            // Closing ends track, so control returns to the test body.
            tracker.close();
        },
        Qt::QueuedConnection);
    // After 15 s the menu is closed anyway, so a failed assertion inside the handler cannot hang
    // the test.
    QTimer::singleShot(15000, &tracker, [&] { tracker.close(); });
    tracker.track(menu, QPoint(40, 40));
    // False here means popupShown never reached level 0.
    EXPECT_TRUE(walked);
}

// The tree's roots and folders stay green and blue but readable on the palette the desktop gives.
TEST(TreeColours, RootsAndFoldersReadOnLightAndDarkPalettes) {
    // The palettes range from white through dark grey to black, each with the text colour that
    // desktop would give.
    const struct {
        const char* name;
        QColor base;
        QColor text;
    } palettes[] = {{"light", QColor(Qt::white), QColor(Qt::black)},
                    {"light grey", QColor(0xEF, 0xEF, 0xEF), QColor(Qt::black)},
                    {"dark", QColor(0x2B, 0x2B, 0x2B), QColor(Qt::white)},
                    {"black", QColor(Qt::black), QColor(Qt::white)}};
    for (const auto& p : palettes) {
        QPalette palette;
        palette.setColor(QPalette::Base, p.base);
        palette.setColor(QPalette::Text, p.text);
        const QColor root = nodeColour(tree::NodeLook::Root, palette);
        const QColor folder = nodeColour(tree::NodeLook::Folder, palette);
        EXPECT_GE(contrastRatio(root, p.base), kReadableContrast) << p.name;
        EXPECT_GE(contrastRatio(folder, p.base), kReadableContrast) << p.name;
        // Still told apart by their hue.
        EXPECT_NEAR(root.hueF(), 1.0 / 3, 0.02) << p.name;
        EXPECT_NEAR(folder.hueF(), 2.0 / 3, 0.02) << p.name;
        // An invalid colour tells the caller to leave the node in the palette's text colour.
        EXPECT_FALSE(nodeColour(tree::NodeLook::Plain, palette).isValid())
            << "plain nodes keep the text colour";
    }
    // The old fixed colours, which read badly on one palette or the other: the measure must tell them apart.
    EXPECT_NEAR(contrastRatio(QColor(0x00, 0xC0, 0x00), Qt::white), 2.46, 0.01);
    EXPECT_LT(contrastRatio(QColor(0x00, 0x00, 0xFF), QColor(0x2B, 0x2B, 0x2B)), kReadableContrast);
}

/// The Add window over a Personal database, as the program opens it.
class AddWindowAccessibilityTest : public test::StoreWithMenusTest {
protected:
    void SetUp() override {
        // Installed before the base fixture builds anything.
        platform::installAccessibility();
        StoreWithMenusTest::SetUp();
        // If the base fixture skipped or failed, the objects it makes may be missing, so nothing
        // is built on them.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The menu builder is attached before move and deletion are made.
        db->setMenus(builder.get());
        move = std::make_unique<ItemMove>(*tables, *db, *builder, messages);
        deletion = std::make_unique<ItemDeletion>(*tables, *db, *builder);
        // parts holds references to move, deletion, memory, messages and clipboard; it is declared
        // last, so it is destroyed before any of them.
        parts = std::make_unique<ItemDialogParts>(ItemDialogParts{env->session,
                                                                  *tables,
                                                                  *db,
                                                                  builder.get(),
                                                                  memory,
                                                                  *move,
                                                                  *deletion,
                                                                  messages,
                                                                  clipboard,
                                                                  {},
                                                                  {}});
    }
    void TearDown() override {
        // Closing every top-level window, then running the deferred deletes it queues, finishes
        // the windows before the base TearDown runs.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StoreWithMenusTest::TearDown();
    }

    test::ScriptedMessages messages;
    test::FakeClipboard clipboard;
    tree::PickerMemory memory;
    std::unique_ptr<ItemMove> move;
    std::unique_ptr<ItemDeletion> deletion;
    std::unique_ptr<ItemDialogParts> parts;
};

/// Every accessible object below `node` with its role and name, depth first.
void collect(QAccessibleInterface* node, std::vector<Node>& found, int depth = 0) {
    // The depth limit of 12 keeps the walk finite even if an interface leads back into itself.
    if (!node || depth > 12)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) {
            found.push_back({child->role(), child->text(QAccessible::Name), child->state(),
                             child->object() ? child->object()->objectName() : QString()});
            collect(child, found, depth + 1);
        }
}

TEST_P(AddWindowAccessibilityTest, EveryControlOfTheAddWindowHasANameAndARole) {
    // A folder below the Personal root, so that the picker shows a folder as well as the roots.
    const qint32 row = db->AddNewItemToTable("Snippets", QString(), 5, kModePersonal, 15);
    ASSERT_GE(row, 0);
    // Made a folder, so the picker shows a folder node besides the roots.
    tables->clip(row).bMenuStyle = kStyleFolder;
    ASSERT_TRUE(db->SaveItemAndMenu(row, kUpdateStyle, kModePersonal));
    clipboard.setText("some text");
    auto* window = new frmAddItem(*parts);
    // Becomes null if the window deletes itself.
    QPointer<QWidget> guard = window;
    window->launch();
    ASSERT_TRUE(window->isVisible());

    // Every control a person can reach with Tab or click is announced by a name.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // A button counts as reachable even without tab focus, because it can be clicked.
        const bool reachable =
            (control->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(control);
        // Objects named with qt_ are Qt's own inner widgets and are skipped.
        if (!reachable || !control->isVisibleTo(window) || control->objectName().startsWith("qt_"))
            continue;
        QAccessibleInterface* known = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(known, nullptr) << control->objectName().toStdString();
        EXPECT_FALSE(known->text(QAccessible::Name).isEmpty())
            << control->metaObject()->className() << ' ' << control->objectName().toStdString();
    }

    // Every caption shows whole, at any scale the screen asks for (the test also runs with
    // QT_SCALE_FACTOR=2).
    for (QWidget* shown : window->findChildren<QWidget*>()) {
        if (!shown->isVisibleTo(window))
            continue;
        const auto* label = qobject_cast<QLabel*>(shown);
        const auto* button = qobject_cast<QAbstractButton*>(shown);
        // Only single-line text labels are measured; '&' is removed because the mnemonic marker is
        // not drawn.
        if (label && !label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty())
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().remove('&')),
                      label->contentsRect().width())
                << "label " << label->objectName().toStdString() << " is cut";
        // A button may be up to 8 pixels narrower than its size hint before its caption counts as
        // cut.
        if (button && !button->text().isEmpty())
            EXPECT_LE(button->sizeHint().width(), button->width() + 8)
                << "button " << button->objectName().toStdString() << " is cut";
    }

    // Walking the window's tree as a screen reader does finds the controls by role and name.
    std::vector<Node> found;
    collect(QAccessible::queryAccessibleInterface(window), found);
    // True when any collected node has exactly this role and name.
    const auto has = [&found](QAccessible::Role role, const QString& name) {
        return std::any_of(found.begin(), found.end(),
                           [&](const Node& n) { return n.role == role && n.name == name; });
    };
    const auto* title = window->findChild<QWidget*>("txtUserDescription");
    const auto* preview = window->findChild<QWidget*>("txtPreview");
    const auto* ok = window->findChild<QAbstractButton*>("cmdAction_0");
    ASSERT_TRUE(title && preview && ok);
    EXPECT_TRUE(
        has(QAccessible::EditableText,
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(title))->text(QAccessible::Name)));
    EXPECT_TRUE(has(QAccessible::Button, ok->text().remove('&')));
    EXPECT_TRUE(
        std::any_of(found.begin(), found.end(), [](const Node& n) { return n.role == QAccessible::Tree; }));
    // Controls of these five roles must always carry a name.
    for (const Node& n : found)
        if (n.role == QAccessible::EditableText || n.role == QAccessible::Button ||
            n.role == QAccessible::CheckBox || n.role == QAccessible::Tree || n.role == QAccessible::ComboBox)
            EXPECT_FALSE(n.name.isEmpty())
                << "a control of role " << n.role << " without a name: " << n.objectName.toStdString();

    // The picker's roots and folders read on the light palette it opened with, and on the palette of a dark
    // theme that reaches it while it is open.
    auto* tree = window->findChild<QTreeWidget*>("tvMenuNode_1");
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    const auto expectReadable = [tree](const char* palette) {
        const QColor base = tree->palette().color(QPalette::Base);
        int coloured = 0;
        // The wildcard with MatchRecursive returns every node of the tree, nested folders
        // included.
        for (QTreeWidgetItem* node : tree->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
            // Nodes with no brush keep the palette's text colour and are not measured.
            if (node->foreground(0).style() == Qt::NoBrush)
                continue;
            ++coloured;
            EXPECT_GE(contrastRatio(node->foreground(0).color(), base), kReadableContrast)
                << palette << ": " << node->text(0).toStdString();
        }
        // At least one node must be coloured, or the loop would pass without testing anything.
        EXPECT_GT(coloured, 0) << palette << ": the roots are coloured";
    };
    expectReadable("light");
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::Text, Qt::white);
    // Set on the window while it is open; the check below confirms the palette reached the tree.
    window->setPalette(dark);
    ASSERT_EQ(tree->palette().color(QPalette::Base), QColor(0x2B, 0x2B, 0x2B));
    // Passing here shows the node colours were worked out again for the new base, not kept from
    // the light one.
    expectReadable("dark");
}

// Runs only with the SQLite engine.
INSTANTIATE_TEST_SUITE_P(Engines, AddWindowAccessibilityTest, testing::Values(test::EngineParam::Sqlite),
                         test::engineName);

} // namespace
