/*
 * Exercises InputForm, which shows frmInput for a filled InputFormRecords request and blocks in
 * ask() or ShowInputMessage() until the form closes, writing the choices back into the request.
 * Each test queues a zero-delay timer before asking, so the timer's callback runs inside the wait
 * with the form open; it must close the form or the wait never ends. The fixture's InputFormHost
 * hooks count main-window preparations, let the test read and switch the timer flag, and report
 * shutdown. This lets the tests check that the form pauses the main window's timer while open and
 * restores it afterwards.
 */
#include "Controls.h"
#include "TestSupport.h"
#include "platform/SettingsStore.h"
#include "platform/WaitEvent.h"
#include "platform/gui/WindowPlacement.h"
#include "text/gui/InputForm.h"
#include "text/gui/frmInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace mivora;

namespace {

// Drives the form the way a text command does: fill a request, ask, and act on the open form from inside
// the wait.
class InputFormTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    }

    InputFormHost host() {
        InputFormHost host;
        // Each hook reads or writes a fixture field, so tests steer the timer and shutdown through
        // m_timerOn and m_exiting and inspect m_prepared and m_timerChanges afterwards.
        host.prepareMainWindow = [this] { ++m_prepared; };
        host.timerEnabled = [this] { return m_timerOn; };
        host.setTimerEnabled = [this](bool on) {
            m_timerOn = on;
            // Records every switch in order, so a test sees both the pause on opening and the
            // restore on closing.
            m_timerChanges.push_back(on);
        };
        host.exiting = [this] { return m_exiting; };
        return host;
    }

    /// Asks with `request`; `act` runs on the open form while the caller waits, and must close it.
    bool ask(InputFormRecords& request, const std::function<void(frmInput&)>& act) {
        // Set only inside the callback, proving the form was open during the wait rather than
        // after ask returned.
        bool acted = false;
        // A zero-delay single shot runs only when the event loop turns, so it fires during the
        // wait inside ask() and not before it.
        QTimer::singleShot(0, [&] {
            frmInput* form = m_input.openForm();
            EXPECT_NE(form, nullptr);
            // If no form is open, acted stays false and the check after ask reports it.
            if (!form)
                return;
            EXPECT_TRUE(form->isVisible());
            acted = true;
            act(*form);
        });
        const bool ok = m_input.ask(request);
        EXPECT_TRUE(acted);
        EXPECT_EQ(m_input.openForm(), nullptr) << "the form is gone once the wait ends";
        return ok;
    }

    template <typename T> static T* control(frmInput& form, const char* name) {
        return test::control<T>(form, name);
    }
    static void click(frmInput& form, const char* button) {
        QTest::mouseClick(control<QPushButton>(form, button), Qt::LeftButton);
    }
    static void retype(frmInput& form, const char* box, const QString& text) {
        auto* edit = control<QLineEdit>(form, box);
        // Focus and select-all come first so the typed keys replace the box's whole text instead
        // of adding to it, as a user retyping would.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    /// The named controls that are shown (isVisibleTo: the test never needs a real screen).
    static QStringList shown(frmInput& form, const QStringList& names) {
        QStringList visible;
        for (const QString& name : names) {
            auto* widget = form.findChild<QWidget*>(name);
            // findChild gives null for a name the form lacks, and such names are simply left out.
            if (widget && widget->isVisibleTo(&form))
                visible << name;
        }
        return visible;
    }

    // Its log text is read after a form closes to see what the form logged.
    test::TempProfile m_profile;
    platform::WaitEvent m_closed;
    InputForm m_input{m_closed, host()};
    int m_prepared = 0;
    // Starts on, so the tests can watch the form switch it off and back; one test sets it false to
    // check that an off timer is left alone.
    bool m_timerOn = true;
    std::vector<bool> m_timerChanges;
    bool m_exiting = false;
};

// Every control name the visibility checks look at, so shown() reports exactly which of these a
// request made visible.
const QStringList kAllControls = {
    "lblTitle",      "lblField1",  "txtField1",     "lblField2",      "txtField2",   "lblField3",
    "txtField3",     "lblField4",  "txtField4",     "chkEnumeration", "chkRepeat",   "chkCase",
    "ChkExactMatch", "chkReverse", "chkInsertFile", "optDelete_0",    "optDelete_1", "tbShow",
    "fraPage1",      "fraPage2",   "fraPage3",      "fraPage4",       "cmdOK",       "cmdCancel"};

TEST_F(InputFormTest, MessageShowsOnlyThePromptAndOKAndWaitsForIt) {
    QString prompt;
    QStringList visible;
    // A bare message has no request to fill, so this test queues its own timer instead of going
    // through ask().
    QTimer::singleShot(0, [&] {
        frmInput* form = m_input.openForm();
        ASSERT_NE(form, nullptr);
        prompt = control<QLabel>(*form, "lblTitle")->text();
        visible = shown(*form, kAllControls);
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(m_timerOn) << "the main window's timer rests while the form is open";
        click(*form, "cmdOK");
    });
    m_input.ShowInputMessage("Nothing to do.");
    EXPECT_EQ(prompt, "Nothing to do.");
    EXPECT_EQ(visible, QStringList({"lblTitle", "cmdOK"}));
    EXPECT_EQ(m_prepared, 1);
    EXPECT_EQ(m_timerChanges, (std::vector<bool>{false, true}));

    // Without raising the main window, and a timer that was off stays off.
    m_timerOn = false;
    // Closing the window rather than clicking cmdOK is enough to end the message's wait.
    QTimer::singleShot(0, [&] { m_input.openForm()->close(); });
    // The second argument skips preparing the main window, so m_prepared stays at 1.
    m_input.ShowInputMessage("Again.", true);
    EXPECT_EQ(m_prepared, 1);
    EXPECT_FALSE(m_timerOn);
}

TEST_F(InputFormTest, ShowsWhatIsAskedAndGivesBackWhatWasChosen) {
    InputFormRecords request;
    auto& in = request.InputForm;
    in.sCaption = "Replace";
    in.sPrompt = "Find what?";
    in.bShowField1 = in.bShowField3 = true;
    in.sLabel1 = "Find:";
    in.sField1 = "old";
    in.sField3 = "third";
    // Field 4 is not shown, yet its text must come back untouched after OK.
    in.sField4 = "hidden but kept";
    in.bShowMatchCase = in.bMatchCase = true;
    in.bShowReverse = true;
    // bOption1 is left unset, and the form opens with the second option, optDelete_1, checked.
    in.bShowOptions = true;
    in.sOption1Caption = "Delete";
    in.sOption2Caption = "Keep";

    const bool ok = ask(request, [](frmInput& form) {
        EXPECT_EQ(form.windowTitle(), "Replace");
        EXPECT_EQ(control<QLabel>(form, "lblField1")->text(), "Find:");
        EXPECT_EQ(control<QLineEdit>(form, "txtField1")->text(), "old");
        EXPECT_TRUE(control<QCheckBox>(form, "chkCase")->isChecked());
        EXPECT_TRUE(control<QRadioButton>(form, "optDelete_1")->isChecked());
        EXPECT_EQ(control<QRadioButton>(form, "optDelete_0")->text(), "Delete");
        // Only what the request asked for appears: fields 2 and 4, the enumeration and repeat
        // boxes and the tab bar all stay hidden.
        EXPECT_EQ(shown(form, kAllControls),
                  QStringList({"lblTitle", "lblField1", "txtField1", "lblField3", "txtField3", "chkCase",
                               "chkReverse", "optDelete_0", "optDelete_1", "cmdOK", "cmdCancel"}));
        retype(form, "txtField1", "new");
        // Clicking toggles, so match case goes from true to false and reverse from false to true,
        // as checked after ask.
        control<QCheckBox>(form, "chkCase")->click();
        control<QCheckBox>(form, "chkReverse")->click();
        control<QRadioButton>(form, "optDelete_0")->setChecked(true);
        click(form, "cmdOK");
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(in.bOK);
    EXPECT_EQ(in.sField1, "new");
    EXPECT_EQ(in.sField3, "third");
    EXPECT_EQ(in.sField4, "hidden but kept");
    EXPECT_FALSE(in.bMatchCase);
    EXPECT_TRUE(in.bReverse);
    EXPECT_TRUE(in.bOption1);
}

TEST_F(InputFormTest, CancelAndTheCloseBoxStillGiveBackTheFields) {
    for (const char* how : {"cmdCancel", "close box"}) {
        InputFormRecords request;
        request.InputForm.bShowField2 = true;
        // bOK starts true so the test proves that Cancel and the close box clear it rather than
        // leave the caller's value.
        request.InputForm.bOK = true;
        const bool ok = ask(request, [how](frmInput& form) {
            retype(form, "txtField2", "typed");
            if (QLatin1String(how) == QLatin1String("cmdCancel"))
                click(form, how);
            else
                form.close();
        });
        EXPECT_FALSE(ok) << how;
        EXPECT_FALSE(request.InputForm.bOK) << how;
        // The typed text comes back even on cancel; only the false return and bOK tell the caller
        // not to act.
        EXPECT_EQ(request.InputForm.sField2, "typed") << how;
    }
}

TEST_F(InputFormTest, NumberingFieldsFollowTheirRules) {
    InputFormRecords request;
    auto& in = request.InputForm;
    in.bShowTabs = in.bTabSettings = in.bTabFirstList = true;
    in.bShowEnumeration = true;
    request.MainList.bShowListRepeat = true;
    request.MainList.iOutWidth = 5;

    ask(request, [](frmInput& form) {
        auto* tabs = control<QTabBar>(form, "tbShow");
        // With settings and the first-list tab requested, the bar holds two tabs, and choosing tab
        // 1 swaps fraPage1 for fraPage2.
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(1), "Enumerate - 1st List");
        EXPECT_EQ(shown(form, {"fraPage1", "fraPage2", "fraPage4"}), QStringList({"fraPage1"}));
        tabs->setCurrentIndex(1);
        EXPECT_EQ(shown(form, {"fraPage1", "fraPage2", "fraPage4"}), QStringList({"fraPage2"}));

        auto* start = control<QLineEdit>(form, "txtMStart");
        auto* end = control<QLineEdit>(form, "txtMEnd");
        auto* enumeration = control<QCheckBox>(form, "chkEnumeration");
        auto* repeat = control<QCheckBox>(form, "chkMRepeat");
        EXPECT_FALSE(start->isEnabled()) << "numbering off";
        enumeration->setChecked(true);
        EXPECT_TRUE(start->isEnabled());
        EXPECT_TRUE(control<QLineEdit>(form, "txtMPattern")->isEnabled());
        EXPECT_FALSE(end->isEnabled()) << "End matters only when the numbering repeats";
        repeat->setChecked(true);
        EXPECT_TRUE(end->isEnabled());

        // The steps that follow depend on focus, so the window must be active before leaving Start
        // with Tab.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form)) << "the form activates itself";
        retype(form, "txtMStart", "50");
        QTest::keyClick(start, Qt::Key_Tab); // leaving Start
        // End follows Start up to 50 on leaving it, the same rule endAfterLeavingStart checks on
        // its own.
        EXPECT_EQ(end->text(), "50");
        // "2x" is not a whole number, so Step keeps the request's value of 1 and the form logs the
        // unreadable text.
        retype(form, "txtMStep", "2x");

        auto* outZeros = control<QCheckBox>(form, "chkMZeros");
        auto* outWidth = control<QComboBox>(form, "cmbMLeadZero");
        EXPECT_FALSE(outWidth->isEnabled());
        outZeros->setChecked(true);
        EXPECT_TRUE(outWidth->isEnabled());
        outWidth->setCurrentIndex(outWidth->findText("100"));
        click(form, "cmdOK");
    });
    EXPECT_TRUE(in.bEnumeration);
    EXPECT_EQ(request.MainList.lStart, 50);
    EXPECT_EQ(request.MainList.lEnd, 50);
    EXPECT_EQ(request.MainList.lStep, 1) << "a Step that is no number keeps its value";
    EXPECT_TRUE(request.MainList.bListRepeat);
    EXPECT_TRUE(request.MainList.bOutZeros);
    // "100" is the third entry of the width list, so the stored width is its position, 3, not its
    // digits.
    EXPECT_EQ(request.MainList.iOutWidth, 3);
    EXPECT_NE(m_profile.logText().indexOf("frmInput."), -1) << "the unreadable Step is logged";

    // Checked without a width chosen reads back as no padding.
    request.MainList.bOutZeros = true;
    request.MainList.iOutWidth = 0;
    ask(request, [](frmInput& form) {
        EXPECT_TRUE(control<QCheckBox>(form, "chkMZeros")->isChecked());
        click(form, "cmdOK");
    });
    // A checked box with width 0 reads back as no padding, so bOutZeros comes back false.
    EXPECT_FALSE(request.MainList.bOutZeros);
    EXPECT_EQ(request.MainList.iOutWidth, 0);
}

TEST_F(InputFormTest, ArrangedFilesAreListedByNameAndComeBackInFull) {
    // Field 2 holds full paths, each ended by a NUL character, in the order the files are
    // arranged.
    const QString nul(QChar(u'\0'));
    InputFormRecords request;
    request.InputForm.bShowTabs = request.InputForm.bTabArrangeFiles = true;
    request.InputForm.sField2 = "C:\\a\\x.txt" + nul + "D:\\y.txt" + nul;
    ask(request, [](frmInput& form) {
        auto* list = control<QListWidget>(form, "lstFiles");
        // Each item shows only the file name, the part after the last path separator.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "x.txt");
        EXPECT_EQ(list->item(1)->text(), "y.txt");
        // Up and Down start disabled here, so the order is changed through the list directly.
        EXPECT_FALSE(control<QPushButton>(form, "cmdUp")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(form, "cmdDown")->isEnabled());
        // Reordering is the list's own business; what comes back is the list's order.
        list->insertItem(0, list->takeItem(1));
        click(form, "cmdOK");
    });
    // Swapping the two items swaps the full entries in the returned field, and each stays ended by
    // NUL.
    EXPECT_EQ(request.InputForm.sField2, "D:\\y.txt" + nul + "C:\\a\\x.txt" + nul);
}

TEST_F(InputFormTest, APlacementBeyondTheScreenIsReplacedByTheDefault) {
    // A Left of 9000000 twips lies far beyond any screen, so the stored placement must give way to
    // the default.
    platform::SettingsStore::write("Mivora", "frmInput", "Left", "9000000");
    platform::SettingsStore::write("Mivora", "frmInput", "Width", "7000");
    platform::SettingsStore::write("Mivora", "frmInput", "Top", "0");
    platform::SettingsStore::write("Mivora", "frmInput", "Height", "4000");
    InputFormRecords request;
    QPoint where;
    ask(request, [&](frmInput& form) {
        where = form.pos();
        click(form, "cmdOK");
    });
    // Not under the notice in the screen's corner either: wholly on the screen, away from the corner.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A 1x1 rectangle at the form's origin must lie inside the available area, which leaves out
    // the screen's taskbars and docks.
    EXPECT_TRUE(available.contains(QRect(where, QSize(1, 1))));
    EXPECT_NE(where, QPoint(0, 0));
    // Left is stored in twips, converted from the pixel x at the primary screen's logical DPI.
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "frmInput", "Left"),
              QString::number(platform::twips::fromPixels(
                  where.x(), QGuiApplication::primaryScreen()->logicalDotsPerInch())))
        << "saved on closing";
}

TEST_F(InputFormTest, TheKeyboardAloneAnswersTheForm) {
    struct Case {
        Qt::Key key;
        bool ok;
    };
    // Return must act as OK and Escape as Cancel, and each must close the form.
    for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.ok);
        InputFormRecords request;
        request.InputForm.bShowField1 = true;
        request.InputForm.bShowField2 = true;
        request.InputForm.sField1 = "1";
        const bool ok = ask(request, [&](frmInput& form) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            // No click first: the first box has the keyboard, its text selected, so typing replaces it.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, control<QLineEdit>(form, "txtField1"));
            QTest::keyClicks(focus, "7");
            QTest::keyClick(focus, c.key);
            // If the key left the form open, cancel it here so the wait still ends and the case is
            // reported instead of hanging.
            if (form.isVisible()) {
                ADD_FAILURE() << "the key left the form open";
                click(form, "cmdCancel");
            }
        });
        EXPECT_EQ(ok, c.ok);
        // Both keys keep the typed "7": Escape cancels, yet the fields still come back, as they do
        // with cmdCancel.
        EXPECT_EQ(request.InputForm.sField1, "7");
    }
}

TEST_F(InputFormTest, ASecondQuestionWhileTheFormIsOpenEndsCancelledAndLeavesTheFirstAlone) {
    InputFormRecords first;
    first.InputForm.bShowField1 = true;
    first.InputForm.sField1 = "first";
    InputFormRecords second;
    // bOK starts true so that the refused second question shows by clearing it.
    second.InputForm.bOK = true;
    bool secondOk = true;
    frmInput* during = nullptr;
    const bool ok = ask(first, [&](frmInput& form) {
        // Asked from inside the first wait, it must return false at once instead of opening a
        // second form.
        secondOk = m_input.ask(second);
        during = m_input.openForm();
        EXPECT_EQ(control<QLineEdit>(form, "txtField1")->text(), "first");
        click(form, "cmdOK");
    });
    EXPECT_FALSE(secondOk);
    EXPECT_FALSE(second.InputForm.bOK);
    EXPECT_NE(during, nullptr) << "the open form stays open";
    EXPECT_TRUE(ok);
    EXPECT_EQ(first.InputForm.sField1, "first");
}

TEST_F(InputFormTest, AProgramThatBeganToEndMeanwhileCancelsTheCommand) {
    InputFormRecords request;
    const bool ok = ask(request, [this](frmInput& form) {
        // A shutdown that begins while the form is open turns even an OK into a cancelled command.
        m_exiting = true;
        click(form, "cmdOK");
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(request.InputForm.bOK);

    // The shutdown closes an open form so that the waiting command ends.
    m_exiting = false;
    // closeOpenForm ends the wait the way the close box does, so ask returns false.
    EXPECT_FALSE(ask(request, [this](frmInput&) { m_input.closeOpenForm(); }));
}

} // namespace
