/*
 * Tests bindDialogKeys and keepOwnEnter, which give a Qt window the keys of a dialog. Enter
 * presses OK wherever the focus is, Escape presses Cancel or else closes the window, and a
 * multi-line text keeps Enter and Tab for itself while Ctrl+Enter and Ctrl+Tab leave it. The
 * Dialog fixture builds a shown, active window with one control of each kind, installs the
 * bindings and wires Cancel to close. A test then focuses one control, sends one key through
 * QTest, and checks which button's clicked signal fired and whether the window is still visible.
 */
#include "platform/gui/DialogKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mivora::platform {
namespace {

/// A window like the program's dialogs: a one-line box, a box whose Enter is its own, a multi-line text, a
/// list and OK, Cancel and a third button.
struct Dialog {
    // The controls come from the member initializers, which run before this body; adding them to
    // the layout parents them to window, which then owns and deletes them.
    Dialog() {
        window.setWindowFlag(Qt::Window);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* control :
             {static_cast<QWidget*>(title), static_cast<QWidget*>(search), static_cast<QWidget*>(text),
              static_cast<QWidget*>(list), static_cast<QWidget*>(other), static_cast<QWidget*>(ok),
              static_cast<QWidget*>(cancel)})
            layout->addWidget(control);
        // Gives the list a row, so it is not empty when it has the focus.
        new QTreeWidgetItem(list, {QStringLiteral("row")});
        // Marks search as the box whose Enter is its own, the case the table expects to press
        // nothing.
        keepOwnEnter(*search);
        bindDialogKeys(window, ok, cancel);
        // Cancel closes the window, which is how the cases see Escape reach Cancel: the window
        // hides only in the Cancel cases.
        QObject::connect(cancel, &QPushButton::clicked, &window, &QWidget::close);
        window.show();
        window.activateWindow();
        // Waits for activation so the focus the tests set is the focus that receives their keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    enum Control { Title, Search, Text, List, OtherButton };
    // Maps a Control to its widget; the array must follow the enum's order, Title 0 to OtherButton
    // 4. OK and Cancel have no entry because the cases never focus them.
    QWidget* control(Control which) const {
        const QWidget* controls[] = {title, search, text, list, other};
        return const_cast<QWidget*>(controls[which]);
    }
    // Declared before the control pointers so it is built first; on destruction it deletes the
    // controls as its children, so the raw pointers are never deleted separately.
    QWidget window;
    QLineEdit* title = new QLineEdit;
    QLineEdit* search = new QLineEdit;
    QPlainTextEdit* text = new QPlainTextEdit;
    QTreeWidget* list = new QTreeWidget;
    QPushButton* other = new QPushButton(QStringLiteral("Other"));
    QPushButton* ok = new QPushButton(QStringLiteral("OK"));
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"));
};

TEST(DialogKeys, EnterAndEscapeFinishTheWindowFromWhereverTheFocusIs) {
    enum Pressed { None, Ok, Cancel, Other };
    struct Case {
        const char* name;
        Dialog::Control focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool okEnabled;
        Pressed pressed;
    };
    // Beyond the plain cases: Enter with OK disabled presses nothing, Enter on another button
    // presses that button, and Ctrl+Enter is the way out of the multi-line text.
    const Case cases[] = {
        {"Enter in a box presses OK", Dialog::Title, Qt::Key_Return, {}, true, Ok},
        {"keypad Enter too", Dialog::Title, Qt::Key_Enter, Qt::KeypadModifier, true, Ok},
        {"Enter in a list presses OK", Dialog::List, Qt::Key_Return, {}, true, Ok},
        {"Enter with OK unusable does nothing", Dialog::Title, Qt::Key_Return, {}, false, None},
        {"Enter on another button presses it", Dialog::OtherButton, Qt::Key_Return, {}, true, Other},
        {"a box's own Enter stays its own", Dialog::Search, Qt::Key_Return, {}, true, None},
        {"Enter in a text is a new line", Dialog::Text, Qt::Key_Return, {}, true, None},
        {"Ctrl+Enter leaves the text with OK", Dialog::Text, Qt::Key_Return, Qt::ControlModifier, true, Ok},
        {"Escape in a box cancels", Dialog::Title, Qt::Key_Escape, {}, true, Cancel},
        {"Escape in a text cancels", Dialog::Text, Qt::Key_Escape, {}, true, Cancel},
        {"Escape in a list cancels", Dialog::List, Qt::Key_Escape, {}, true, Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so a closed window or typed text cannot carry into the
        // next.
        Dialog dialog;
        dialog.ok->setEnabled(c.okEnabled);
        QSignalSpy ok(dialog.ok, &QPushButton::clicked);
        QSignalSpy cancel(dialog.cancel, &QPushButton::clicked);
        QSignalSpy other(dialog.other, &QPushButton::clicked);
        QWidget* target = dialog.control(c.focus);
        target->setFocus();
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(ok.size(), c.pressed == Ok ? 1 : 0);
        EXPECT_EQ(cancel.size(), c.pressed == Cancel ? 1 : 0);
        EXPECT_EQ(other.size(), c.pressed == Other ? 1 : 0);
        // Only the Cancel cases hide the window, through the connection made in Dialog.
        EXPECT_EQ(dialog.window.isVisible(), c.pressed != Cancel);
    }
}

TEST(DialogKeys, TabIsATabInATextAndCtrlTabLeavesIt) {
    Dialog dialog;
    dialog.text->setFocus();
    // Tab inserts a tab character and keeps the focus; Ctrl+Tab then moves on to the list without
    // typing, and Ctrl+Shift+Backtab moves back to search.
    QTest::keyClick(dialog.text, Qt::Key_Tab);
    EXPECT_EQ(dialog.text->toPlainText(), "\t");
    EXPECT_TRUE(dialog.text->hasFocus());
    QTest::keyClick(dialog.text, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog.text->toPlainText(), "\t");
    EXPECT_EQ(QApplication::focusWidget(), dialog.list);
    // tabChangesFocus stays false, so the text's own Tab is not given up to make Ctrl+Tab work.
    EXPECT_FALSE(dialog.text->tabChangesFocus());
    dialog.text->setFocus();
    QTest::keyClick(dialog.text, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.search);
}

TEST(DialogKeys, EscapeClosesAWindowWithoutACancelButton) {
    QWidget window;
    auto* box = new QLineEdit(&window);
    // With neither OK nor Cancel, Escape still closes the window itself.
    bindDialogKeys(window, nullptr, nullptr);
    window.show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace mivora::platform
