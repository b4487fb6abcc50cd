/*
 * Drives the list compare window and the replace window through their real controls, with the
 * clipboard and the place results go replaced by test-side lambdas and queues. ColumnCompareTest
 * gives each Add one queued clipboard answer and records each report the window delivers.
 * ReplaceTest opens a replace window over a fake clipboard and records both the notices and the
 * delivered text. Each fixture first clears the shared user settings, because both windows read
 * and write their placement and remembered entries there. Windows delete themselves on close, so
 * tests settle deferred deletions before checking whether a guarded pointer has gone null.
 */
#include "Controls.h"
#include "FakeDesktop.h"
#include "TestSupport.h"
#include "platform/Clipboard.h"
#include "platform/SettingsStore.h"
#include "text/TextBuffer.h"
#include "text/compare/TextReplace.h"
#include "text/compare/gui/frmColumnCompare.h"
#include "text/compare/gui/frmReplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <deque>
#include <limits>

using namespace mivora;
using test::control;

namespace {

// Windows marked to delete on close are only queued for deletion. Delivering the queued
// DeferredDelete events here destroys them, which is what makes a QPointer to them read null in
// the checks that follow.
void settleDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The clipboard as the list compare window reads it: one answer per Add, none for a clipboard without text.
class ColumnCompareTest : public testing::Test {
protected:
    void SetUp() override {
        // Starts from empty settings so that a placement or remembered text saved by an earlier
        // test cannot change what this window shows.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
        // Large enough that no report in these tests overruns it; the overrun test shrinks it
        // again after its lists are in.
        buffer.allocate(std::numeric_limits<qint32>::max());
        // Each call to the clipboard source takes the next queued answer, so one addList queues
        // exactly what its Add will read. An empty queue answers as a clipboard without text.
        window = new frmColumnCompare(ColumnCompareParts{[this]() -> std::optional<QString> {
                                                             if (clipboard.empty())
                                                                 return std::nullopt;
                                                             std::optional<QString> text = clipboard.front();
                                                             clipboard.pop_front();
                                                             return text;
                                                         },
                                                         [this](const QString& text) { delivered << text; },
                                                         buffer});
        // With this flag and the QPointer member, a window that closes itself, after a report or
        // on Escape, reads null once deletions are settled.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Closes only a window that has not already gone, then settles its deletion so no window
    // outlives the test.
    void TearDown() override {
        if (window)
            window->close();
        settleDeletions();
    }

    // Queues the text before naming the list, since the click reads the clipboard. Add must
    // already be enabled, which needs a name and fewer than ten lists.
    void addList(const QString& name, std::optional<QString> text) {
        clipboard.push_back(text);
        listName()->setText(name);
        ASSERT_TRUE(add()->isEnabled()) << name.toStdString();
        QTest::mouseClick(add(), Qt::LeftButton);
    }

    // Controls are found by object name, so renaming one in the window breaks these lookups.
    QLineEdit* listName() { return control<QLineEdit>(*window, "txtListName"); }
    QPushButton* add() { return control<QPushButton>(*window, "cmdAdd"); }
    QPushButton* analyse() { return control<QPushButton>(*window, "cmdAnalyze"); }
    QListWidget* lists() { return control<QListWidget>(*window, "lstListsAdded"); }
    QString status() { return control<QLabel>(*window, "lblStatusLabel")->text(); }

    TextBuffer buffer;
    std::deque<std::optional<QString>> clipboard;
    QStringList delivered;
    QPointer<frmColumnCompare> window;
};

TEST_F(ColumnCompareTest, AddingNamedListsEnablesAnalyseAndTheReportReplacesTheClipboardText) {
    EXPECT_FALSE(add()->isEnabled());
    EXPECT_FALSE(analyse()->isEnabled());
    // The blank third line is not an item, which is why the status later reads 3 Items for A.
    addList("A", "x\r\ny\r\n  \r\nz");
    EXPECT_EQ(listName()->text(), QString());
    EXPECT_FALSE(add()->isEnabled()) << "an empty name adds nothing";
    EXPECT_FALSE(analyse()->isEnabled()) << "one list has nothing to be compared with";
    addList("B", "y\r\nz\r\nw");
    EXPECT_TRUE(analyse()->isEnabled());
    ASSERT_EQ(lists()->count(), 2);
    EXPECT_EQ(lists()->item(1)->text(), "B");

    // A click shows the list's count and takes its name back into the box.
    QCoreApplication::processEvents();
    QListWidgetItem* first = lists()->item(0);
    QTest::mouseClick(lists()->viewport(), Qt::LeftButton, {}, lists()->visualItemRect(first).center());
    EXPECT_EQ(status(), "3 Items");
    EXPECT_EQ(listName()->text(), "A");
    EXPECT_TRUE(add()->isEnabled());

    QTest::mouseClick(analyse(), Qt::LeftButton);
    ASSERT_EQ(delivered.size(), 1);
    // The report starts with B's text, the last list read, then the total over x, y, z and w.
    EXPECT_TRUE(delivered[0].startsWith("y\r\nz\r\nw\r\nTotal Distinct Items :4\r\n"))
        << delivered[0].toStdString();
    EXPECT_TRUE(delivered[0].contains("Items Only found in :A\r\nx\r\n"));
    settleDeletions();
    EXPECT_TRUE(window.isNull()) << "the window closes after the report";
}

TEST_F(ColumnCompareTest, EnterInTheNameAddsEnterElsewhereAnalysesAndEscapeCloses) {
    addList("A", "x\r\ny");
    // Queued before Enter, because Enter in the name box adds a list and the add reads the
    // clipboard.
    clipboard.push_back(QString("y\r\nz"));
    listName()->setText("B");
    QTest::keyClick(listName(), Qt::Key_Return);
    ASSERT_EQ(lists()->count(), 2) << "the name box keeps its own Enter";
    EXPECT_TRUE(delivered.isEmpty());
    QTest::keyClick(lists(), Qt::Key_Return);
    EXPECT_EQ(delivered.size(), 1) << "Enter outside the name box analyses";

    // The first window closed itself after its report, so a second one is made to try Escape. Its
    // clipboard source never has text, since nothing is added here.
    window = new frmColumnCompare(ColumnCompareParts{
        [] { return std::optional<QString>(); }, [this](const QString& text) { delivered << text; }, buffer});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QTest::keyClick(listName(), Qt::Key_Escape);
    settleDeletions();
    EXPECT_TRUE(window.isNull()) << "Escape closes the window, which has no Cancel button";
}

TEST_F(ColumnCompareTest, AClipboardWithoutTextOrOnlyBlankLinesAddsNothing) {
    addList("A", "x\r\ny");
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>("  \r\n\r\n")}) {
        addList("B", text);
        // A missing text and a text of blank lines alone both end in the same status, with nothing
        // added.
        EXPECT_EQ(status(), frmColumnCompare::kNothingToAdd);
        EXPECT_EQ(lists()->count(), 1);
        EXPECT_EQ(listName()->text(), "B") << "the name stays for another try";
        EXPECT_FALSE(analyse()->isEnabled());
    }
    // The window's own comparison also holds only A, not just the list view.
    EXPECT_EQ(window->lists().lists().size(), 1u);
}

TEST_F(ColumnCompareTest, TrimAndMatchCaseReachTheComparison) {
    // Trimmed, " y" is B's y; with the case counting, " Y" is not: two distinct items, where either option
    // alone would give one or three.
    addList("A", " Y");
    addList("B", "y");
    addList("C", " y");
    control<QCheckBox>(*window, "chkTrim")->setChecked(true);
    control<QCheckBox>(*window, "chkMatchCase")->setChecked(true);
    QTest::mouseClick(analyse(), Qt::LeftButton);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(delivered[0].contains("Total Distinct Items :2\r\n")) << delivered[0].toStdString();
    // Only B and C hold y once the padding is trimmed; A's Y stays apart because case counts.
    EXPECT_TRUE(delivered[0].contains("Items Found Only in : B, C\r\ny\r\n"));
}

TEST_F(ColumnCompareTest, TheTenthListDisablesAdd) {
    // Names 0 to 9 are all non-empty, so each Add is enabled until the tenth list is in.
    for (int i = 0; i < 10; ++i)
        addList(QString::number(i), "x");
    EXPECT_FALSE(add()->isEnabled());
    listName()->setText("eleventh");
    // Once ten lists are held, a name alone does not enable Add.
    EXPECT_FALSE(add()->isEnabled());
}

TEST_F(ColumnCompareTest, AReportThatDoesNotFitIsLoggedAndTheListsStay) {
    // profile.logText() is read at the end to find the entry that the failed analysis writes.
    test::TempProfile profile;
    addList("A", "x");
    addList("B", "y");
    // Shrunk after the lists are in, so that only the report runs past the buffer and no add does.
    buffer.allocate(10);
    QTest::mouseClick(analyse(), Qt::LeftButton);
    EXPECT_TRUE(delivered.isEmpty());
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(status().isEmpty());
    EXPECT_EQ(window->lists().lists().size(), 2u);
    EXPECT_TRUE(profile.logText().contains("frmColumnCompare.")) << profile.logText().toStdString();
    EXPECT_TRUE(profile.logText().contains("cmdAnalyze_Click"));
}

class ReplaceTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    }
    void TearDown() override {
        if (window)
            window->close();
        settleDeletions();
    }

    // The content must be in place before launch, which in the Files test gives a notice and
    // closes the window.
    void open(const platform::ClipboardContent& content) {
        clipboard.content = content;
        window = new frmReplace(ReplaceParts{clipboard, [this](const QString& text) { notices << text; },
                                             [this](const QString& text) { delivered << text; }});
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->launch();
    }
    // Wraps plain text as clipboard content of the Text kind, with the remaining parts left empty.
    void open(const QString& text) { open({platform::ClipboardContent::Kind::Text, text, {}, {}}); }

    /// Sets a list's text (and its ASCII box when given), as choosing or typing would, and clicks Replace.
    void replace(const QString& find, const QString& replacement, const QString& findValue = {},
                 const QString& replacementValue = {}) {
        setList(0, find, findValue);
        setList(1, replacement, replacementValue);
        QTest::mouseClick(control<QPushButton>(*window, "cmdReplace_0"), Qt::LeftButton);
    }
    // Picks an existing entry by index, as choosing from the list would, so name entries such as
    // {ASCII Value} act on the window; any other text is typed into the edit field instead. The
    // ASCII box is filled only when a value is given, so a null QString leaves it as it is.
    void setList(int index, const QString& text, const QString& value) {
        QComboBox* list = control<QComboBox>(*window, index == 0 ? "cmbFind" : "cmbReplace");
        const int entry = list->findText(text);
        entry >= 0 ? list->setCurrentIndex(entry) : list->setEditText(text);
        if (!value.isNull())
            control<QLineEdit>(*window, QStringLiteral("txtAsciiValue_%1").arg(index))->setText(value);
    }

    test::FakeClipboard clipboard;
    QStringList notices;
    QStringList delivered;
    QPointer<frmReplace> window;
};

TEST_F(ReplaceTest, OpensWithTheNameEntriesAndHiddenAsciiBoxesThatShowForAsciiValue) {
    open("a\tb");
    ASSERT_TRUE(window->isVisible());
    for (const char* name : {"cmbFind", "cmbReplace"}) {
        QComboBox* list = control<QComboBox>(*window, name);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        EXPECT_EQ(entries,
                  QStringList({"{Tab}", "{Enter}", "{Line Feed}", "{Carriage Line Feed}", "{ASCII Value}"}));
        EXPECT_EQ(list->currentText(), QString());
    }
    QLineEdit* value = control<QLineEdit>(*window, "txtAsciiValue_0");
    // The value box starts at 0 and hidden. Choosing {ASCII Value} in the find list shows only the
    // find box, while the replace box stays hidden.
    EXPECT_EQ(value->text(), "0");
    EXPECT_FALSE(value->isVisible());
    setList(0, "{ASCII Value}", {});
    EXPECT_TRUE(value->isVisible());
    EXPECT_FALSE(control<QLineEdit>(*window, "txtAsciiValue_1")->isVisible());
    setList(0, "{Tab}", {});
    EXPECT_FALSE(value->isVisible());
}

TEST_F(ReplaceTest, EachReplaceStartsAgainFromTheTextTheWindowOpenedWith) {
    open("a\r\nb\r\nc");
    replace("{Carriage Line Feed}", ",");
    replace("b", "{Tab}");
    replace("{ASCII Value}", "{ASCII Value}", "97", "128");
    // Each result is built again from a\r\nb\r\nc. The second replace turns b into a tab rather
    // than working on a,b,c, and the third matches value 97, the a, and puts the character for
    // value 128 in its place.
    EXPECT_EQ(delivered, QStringList({"a,b,c", "a\r\n\t\r\nc", "\u20ac\r\nb\r\nc"}));
    EXPECT_TRUE(window->isVisible()) << "the window stays open for another try";
    // The second button closes the window.
    QTest::mouseClick(control<QPushButton>(*window, "cmdReplace_1"), Qt::LeftButton);
    settleDeletions();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ReplaceTest, EscapeCancelsAndEnterReplaces) {
    open("a b");
    setList(0, " ", {});
    setList(1, "_", {});
    QComboBox* find = control<QComboBox>(*window, "cmbFind");
    // Enter in the find box's edit field replaces, giving a_b, and leaves the window open for the
    // Escape that follows.
    QTest::keyClick(find->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(delivered, QStringList{"a_b"});
    QTest::keyClick(find->lineEdit(), Qt::Key_Escape);
    settleDeletions();
    EXPECT_TRUE(window.isNull());
    // Escape delivered nothing beyond the one replace.
    EXPECT_EQ(delivered.size(), 1);
}

TEST_F(ReplaceTest, AnAsciiValueOutsideZeroTo255IsRefusedWithANotice) {
    open("abc");
    // 256 is one past the top of the allowed range, so no text is delivered and only the notice
    // comes back.
    replace("{ASCII Value}", "x", "256");
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(notices, QStringList({compare::kAsciiValueNotice}));
}

TEST_F(ReplaceTest, AClipboardWithoutPlainTextClosesTheWindowWithANotice) {
    // Content of the Files kind has no plain text, so the window gives its notice and closes at
    // once.
    open({platform::ClipboardContent::Kind::Files, {}, {"/tmp/a.txt"}, {}});
    EXPECT_EQ(notices, QStringList({frmReplace::kOnlyPlainText}));
    settleDeletions();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ReplaceTest, TypedTextsComeBackInTheListsNextTime) {
    open("one two");
    replace("one", "1");
    replace("two", "{Tab}");
    window->close();
    settleDeletions();
    open("x");
    QComboBox* find = control<QComboBox>(*window, "cmbFind");
    QComboBox* replacement = control<QComboBox>(*window, "cmbReplace");
    // Five name entries come first, then the two typed find texts, most recent first: two before
    // one.
    ASSERT_EQ(find->count(), 7);
    EXPECT_EQ(find->itemText(5), "two");
    EXPECT_EQ(find->itemText(6), "one");
    // {Tab} is already a name entry, so only 1 is added to the replace list, giving six.
    ASSERT_EQ(replacement->count(), 6) << "name entries are not kept twice";
    EXPECT_EQ(replacement->itemText(5), "1");
}

TEST(ComparePlacement, BothWindowsKeepTheirPlacementInTheirOwnSection) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    test::FakeClipboard clipboard;
    clipboard.setText("x");
    // Empty callbacks are enough, since only the saved placement is checked.
    auto* replace = new frmReplace(ReplaceParts{clipboard, {}, {}});
    replace->launch();
    replace->close();
    delete replace;
    TextBuffer buffer;
    auto* compare = new frmColumnCompare(ColumnCompareParts{{}, {}, buffer});
    compare->show();
    compare->close();
    delete compare;
    // Each window writes its width under a section named after itself in the same settings file.
    for (const char* section : {"frmReplace", "frmColumnCompare"})
        EXPECT_FALSE(platform::SettingsStore::read("Mivora", section, "Width").isEmpty()) << section;
}

} // namespace
