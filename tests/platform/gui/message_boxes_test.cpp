/*
 * Tests MessageBoxes, whose calls open a modal box and block until it is answered. whenBoxOpens
 * starts a polling timer before each call. The timer fires inside the box's own event loop, finds
 * the active modal widget and acts on it as a user would, so the blocked call returns. The tests
 * check the value each way of answering maps to and that the box showed the given text. They also
 * check that an overlong message becomes a scrollable box that fits the screen, and that input
 * returns the typed text or nothing.
 */
#include "platform/gui/MessageBoxes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using mivora::platform::MessageBoxes;

namespace {

/// Acts on the modal box once it is open, as a user would.
void whenBoxOpens(std::function<void(QWidget*)> act) {
    // Polls every 10 ms because the modal call blocks the caller. The timer has no parent and
    // deletes itself once it has acted, stopping before act so a slow act cannot be entered a
    // second time.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(box);
        }
    });
    poll->start(10);
}

// A failing ASSERT_NE returns from this helper only; the calling test carries on.
void pressButton(QWidget* box, QMessageBox::StandardButton which) {
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(messageBox, nullptr);
    messageBox->button(which)->click();
}

} // namespace

TEST(MessageBoxes, QuestionAnswersWithTheButtonPressedAndNoWhenClosed) {
    MessageBoxes boxes;
    struct Case {
        std::function<void(QWidget*)> act;
        bool expected;
    };
    // Closing the box with no button counts as No.
    const Case cases[] = {
        {[](QWidget* box) { pressButton(box, QMessageBox::Yes); }, true},
        {[](QWidget* box) { pressButton(box, QMessageBox::No); }, false},
        {[](QWidget* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        QString shown;
        // Captures by reference: the lambda runs before question returns, while shown and c still
        // exist.
        whenBoxOpens([&shown, &c](QWidget* box) {
            shown = qobject_cast<QMessageBox*>(box)->text();
            c.act(box);
        });
        EXPECT_EQ(boxes.question("Delete the item?"), c.expected);
        EXPECT_EQ(shown, "Delete the item?");
    }
}

TEST(MessageBoxes, AskToSaveAnswersWithTheButtonPressedAndCancelWhenClosed) {
    using Answer = mivora::platform::UserMessages::SaveAnswer;
    MessageBoxes boxes;
    struct Case {
        std::function<void(QWidget*)> act;
        Answer expected;
    };
    // Escape answers Cancel and Return answers Save, so Save is the default button.
    const Case cases[] = {
        {[](QWidget* box) { pressButton(box, QMessageBox::Save); }, Answer::Save},
        {[](QWidget* box) { pressButton(box, QMessageBox::Discard); }, Answer::Discard},
        {[](QWidget* box) { pressButton(box, QMessageBox::Cancel); }, Answer::Cancel},
        {[](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }, Answer::Cancel},
        {[](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, Answer::Save},
    };
    for (const Case& c : cases) {
        QString shown;
        whenBoxOpens([&shown, &c](QWidget* box) {
            shown = qobject_cast<QMessageBox*>(box)->text();
            c.act(box);
        });
        EXPECT_EQ(boxes.askToSave("The text has changed."), c.expected);
        EXPECT_EQ(shown, "The text has changed.");
    }
}

TEST(MessageBoxes, AMessageTallerThanTheScreenScrollsInsideIt) {
    QStringList lines;
    // 200 lines, meant to make the text taller than the screen's available height.
    for (int i = 0; i < 200; ++i)
        lines << QString("[ctrl+alt+%1] line %1").arg(i);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    MessageBoxes boxes;
    bool seen = false;
    whenBoxOpens([&](QWidget* box) {
        seen = true;
        EXPECT_LE(box->height(), available.height());
        EXPECT_TRUE(available.contains(box->geometry())) << "OK stays on the screen";
        // The tall form is found by its scroll area's object name, scrMessage; a scroll maximum
        // above zero means some text lies out of view.
        auto* area = box->findChild<QScrollArea*>("scrMessage");
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->verticalScrollBar()->maximum() > 0) << "the rest of the text scrolls into view";
        // Return answers the tall box, letting message return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    boxes.message(lines.join('\n'));
    // seen proves the checks inside the lambda ran; without it, message could return with the box
    // never inspected.
    EXPECT_TRUE(seen);
    // A short one stays a plain message box.
    whenBoxOpens([](QWidget* box) {
        EXPECT_NE(qobject_cast<QMessageBox*>(box), nullptr);
        pressButton(box, QMessageBox::Ok);
    });
    boxes.message("short");
}

TEST(MessageBoxes, InputGivesTheTypedTextOrNothingWhenCancelled) {
    MessageBoxes boxes;
    whenBoxOpens([](QWidget* box) {
        // Checks the preset value is in the line edit, then replaces it and accepts, as if the
        // user had typed.
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "preset");
        edit->setText("typed");
        qobject_cast<QInputDialog*>(box)->accept();
    });
    EXPECT_EQ(boxes.input("Name:", "Rename", "preset"), std::optional<QString>("typed"));

    // Rejecting returns nullopt, not the preset.
    whenBoxOpens([](QWidget* box) { qobject_cast<QInputDialog*>(box)->reject(); });
    EXPECT_EQ(boxes.input("Name:", "Rename", "preset"), std::nullopt);
}
