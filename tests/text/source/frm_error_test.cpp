/*
 * Drives the frmError window with real mouse and key events. The window shows ErrorHandling's
 * procedure list, preview and header texts and reads its initial texts, placement and column
 * widths from ErrorWindowSettings. Controls are found by object name through test::control. Start
 * hands the built text to the delivery callback and hides the window, while Cancel and Escape hide
 * it without delivering. Closing stores the column width, and Start stores the header texts.
 */
#include "Controls.h"
#include "TestSupport.h"
#include "platform/gui/WindowPlacement.h"
#include "text/TextBuffer.h"
#include "text/source/ErrorWindowSettings.h"
#include "text/source/gui/frmError.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTest>

using namespace mivora;
using test::control;

namespace {

const QStringList kSource = {"Sub One()",    "  x = 1",    "End Sub", "Function Two() As Long",
                             "End Function", "Sub Three()"};

class FrmErrorTest : public testing::Test {
protected:
    // Clearing the stored settings before each test makes every window open with the default texts
    // and sizes, whatever an earlier test saved.
    void SetUp() override {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    }

    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};

    // The window gets the notice and delivery callbacks and the shared work buffers. It is
    // launched before it is shown and is owned by the caller.
    std::unique_ptr<frmError> open(const QStringList& lines = kSource) {
        auto window = std::make_unique<frmError>(
            frmError::Parts{[this](const QString& n) { notices << n; },
                            [this](const QString& text) { delivered << text; }, buffers});
        window->launch(lines, qint32(lines.size()));
        window->show();
        return window;
    }

    // Clicking the row's centre inside the viewport uses the same selection path as a user, so the
    // window reacts as it would to a real pick.
    static void click(QListWidget& list, int row) {
        const QRect place = list.visualItemRect(list.item(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, place.center());
    }

    test::TempProfile profile;
    QStringList notices;
    QStringList delivered;
};

// Only the first tab's frame is visible at first. The list starts 360 twips down, converted with
// the window's vertical DPI, and has one row per procedure, including Three, which has no end
// line.
TEST_F(FrmErrorTest, EveryControlIsThereByItsNameAndTheWindowOpensAsStored) {
    std::unique_ptr<frmError> window = open();
    EXPECT_EQ(window->windowTitle(), "Add Error Handling");
    auto* tabs = control<QTabBar>(*window, "TabStrip1");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Select Procedures");
    EXPECT_EQ(tabs->tabText(1), "Procedure Text");
    auto* page0 = control<QFrame>(*window, "Frame1_0");
    auto* page1 = control<QFrame>(*window, "Frame1_1");
    EXPECT_TRUE(page0->isVisible());
    EXPECT_FALSE(page1->isVisible());
    for (const char* name : {"imgSplitter", "picSplitter", "imgSplitter2", "picSplitter2"})
        control<QFrame>(*window, name);
    EXPECT_EQ(control<QPushButton>(*window, "Command1_0")->text(), "Deselect All");
    EXPECT_EQ(control<QPushButton>(*window, "Command1_1")->text(), "Select All");
    EXPECT_EQ(control<QPushButton>(*window, "Command2_0")->text(), "Start");
    EXPECT_EQ(control<QPushButton>(*window, "Command2_1")->text(), "Cancel");
    EXPECT_EQ(control<QLabel>(*window, "Label1")->text(), "Variables");
    auto* combo = control<QComboBox>(*window, "Combo1");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "%1 Function Name");
    EXPECT_EQ(combo->itemText(1), "%2 Sub or Function");
    EXPECT_EQ(combo->toolTip(), "Use these variables in your headers.");
    EXPECT_EQ(control<QPlainTextEdit>(*window, "Text1")->toPlainText(), "Top Header");
    EXPECT_EQ(control<QPlainTextEdit>(*window, "Text2")->toPlainText(), "Bottom Header");
    EXPECT_EQ(control<QPlainTextEdit>(*window, "Text1")->font().family(), "Courier New");
    EXPECT_TRUE(control<QPlainTextEdit>(*window, "Text3")->toPlainText().isEmpty());

    auto* list = control<QListWidget>(*window, "List1");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "Two");
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(list->y(), platform::twips::toPixels(360, window->logicalDpiY()));

    tabs->setCurrentIndex(1);
    EXPECT_FALSE(page0->isVisible());
    EXPECT_TRUE(page1->isVisible());
}

// A click toggles a row, so the steps go: One picked, Three added with an empty preview, One
// dropped, Three dropped. That leaves nothing picked and Start disabled again. The preview shows
// LF where ErrorHandling::preview gives CR LF.
TEST_F(FrmErrorTest, StartIsEnabledExactlyWhileAProcedureIsPickedAndClickingPreviewsIt) {
    std::unique_ptr<frmError> window = open();
    auto* list = control<QListWidget>(*window, "List1");
    auto* start = control<QPushButton>(*window, "Command2_0");
    auto* preview = control<QPlainTextEdit>(*window, "Text3");
    EXPECT_FALSE(start->isEnabled());

    click(*list, 0);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(preview->toPlainText(), "Sub One()\n  x = 1\nEnd Sub");
    click(*list, 2);
    EXPECT_EQ(preview->toPlainText(), QString()) << "Three has no end line";
    click(*list, 0);
    click(*list, 2);
    EXPECT_FALSE(start->isEnabled()) << "the last selection was cleared again";

    QTest::mouseClick(control<QPushButton>(*window, "Command1_1"), Qt::LeftButton);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(list->selectedItems().size(), 3);
    QTest::mouseClick(control<QPushButton>(*window, "Command1_0"), Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(delivered.isEmpty());
}

// The delivered text uses CR LF and holds only Two's header and footer. The header texts are
// stored as typed, LF and wildcards unchanged.
TEST_F(FrmErrorTest, StartDeliversThePickedInsertionsClosesAndKeepsTheTexts) {
    std::unique_ptr<frmError> window = open();
    click(*control<QListWidget>(*window, "List1"), 1);
    control<QPlainTextEdit>(*window, "Text1")->setPlainText("On Error GoTo %1_Err\n' in a %2");
    control<QPlainTextEdit>(*window, "Text2")->setPlainText("%1_Err:");
    QTest::mouseClick(control<QPushButton>(*window, "Command2_0"), Qt::LeftButton);

    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0],
              "Sub One()\r\n  x = 1\r\nEnd Sub\r\nFunction Two() As Long\r\nOn Error GoTo Two_Err\r\n"
              "' in a Function\r\nTwo_Err:\r\nEnd Function\r\nSub Three()\r\n");
    EXPECT_FALSE(window->isVisible());
    const ErrorWindowSettings kept = ErrorWindowSettings::read();
    EXPECT_EQ(kept.text1, "On Error GoTo %1_Err\n' in a %2");
    EXPECT_EQ(kept.text2, "%1_Err:");
}

// Launching again rebuilds the list for the new lines and drops the earlier selection, so Start is
// disabled before Cancel is clicked.
TEST_F(FrmErrorTest, CancelDeliversNothingAndLaunchingAgainListsTheNewText) {
    std::unique_ptr<frmError> window = open();
    click(*control<QListWidget>(*window, "List1"), 0);
    window->launch({"Function Other()", "End Function"}, 2);
    auto* list = control<QListWidget>(*window, "List1");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Other");
    EXPECT_FALSE(control<QPushButton>(*window, "Command2_0")->isEnabled());
    QTest::mouseClick(control<QPushButton>(*window, "Command2_1"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(delivered.isEmpty());
}

// The notice arrives once, during launch, and that declaration gets no list row.
TEST_F(FrmErrorTest, ADeclarationWithoutParenthesesIsToldOnceAndNotListed) {
    std::unique_ptr<frmError> window = open({"Sub Main", "Sub Fine()", "End Sub"});
    EXPECT_EQ(notices, QStringList{"Sub Main\r\nis not a valid function.  Parentheses were not found"});
    EXPECT_EQ(control<QListWidget>(*window, "List1")->count(), 1);
}

// Pressing the bar shows picSplitter as a drag marker, and releasing hides it. Released far left,
// the list width stops at 1000 twips in pixels and Text3 starts just right of the bar. Closing
// stores that width, converted back to twips, as column1.
TEST_F(FrmErrorTest, DraggingTheSplitterMovesThePanesWithinItsLimitsAndIsKept) {
    std::unique_ptr<frmError> window = open();
    auto* splitter = control<QFrame>(*window, "imgSplitter");
    auto* list = control<QListWidget>(*window, "List1");
    const int dpi = window->logicalDpiX();
    const int lowest = platform::twips::toPixels(1000, dpi);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 10));
    EXPECT_TRUE(control<QFrame>(*window, "picSplitter")->isVisible());
    // Far to the left: the bar stops at its limit.
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-splitter->x() - 50, 10));
    EXPECT_FALSE(control<QFrame>(*window, "picSplitter")->isVisible());
    EXPECT_EQ(list->width(), lowest);
    EXPECT_EQ(control<QPlainTextEdit>(*window, "Text3")->x(), lowest + splitter->width());
    window->close();
    EXPECT_EQ(ErrorWindowSettings::read().column1, platform::twips::fromPixels(lowest, dpi));
}

// Escape on the list acts as Cancel, and Return acts as Start once a row is picked, delivering
// exactly one text.
TEST_F(FrmErrorTest, EscapeCancelsAndEnterStartsWhatIsPicked) {
    std::unique_ptr<frmError> window = open();
    QTest::keyClick(control<QListWidget>(*window, "List1"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(delivered.isEmpty());

    window = open();
    auto* list = control<QListWidget>(*window, "List1");
    click(*list, 0);
    ASSERT_TRUE(control<QPushButton>(*window, "Command2_0")->isEnabled());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delivered.size(), 1);
}

} // namespace
