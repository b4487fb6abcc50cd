#include "platform/gui/MessageBoxes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using mivora::platform::MessageBoxes;

namespace {

/// Acts on the modal box once it is open, as a user would.
void whenBoxOpens(std::function<void(QWidget*)> act) {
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
    const Case cases[] = {
        {[](QWidget* box) { pressButton(box, QMessageBox::Yes); }, true},
        {[](QWidget* box) { pressButton(box, QMessageBox::No); }, false},
        {[](QWidget* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        QString shown;
        whenBoxOpens([&shown, &c](QWidget* box) {
            shown = qobject_cast<QMessageBox*>(box)->text();
            c.act(box);
        });
        EXPECT_EQ(boxes.question("Delete the item?"), c.expected);
        EXPECT_EQ(shown, "Delete the item?");
    }
}

TEST(MessageBoxes, InputGivesTheTypedTextOrNothingWhenCancelled) {
    MessageBoxes boxes;
    whenBoxOpens([](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "preset");
        edit->setText("typed");
        qobject_cast<QInputDialog*>(box)->accept();
    });
    EXPECT_EQ(boxes.input("Name:", "Rename", "preset"), std::optional<QString>("typed"));

    whenBoxOpens([](QWidget* box) { qobject_cast<QInputDialog*>(box)->reject(); });
    EXPECT_EQ(boxes.input("Name:", "Rename", "preset"), std::nullopt);
}
