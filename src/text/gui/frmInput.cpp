/*
 * The input form that text commands fill in through shared records. load turns InputFormRecords
 * into controls: which buttons, tabs, options, check boxes and fields show, their values, and
 * MainList's numbering settings. OK or Cancel closes the window, and closeEvent copies every
 * control back into the same records, sets bOK and sets the wait event once. The records and the
 * event are held by reference, so the asker must keep both alive until the event is set. Each tab
 * maps to a numbered page through its tab data.
 */
#include "text/gui/frmInput.h"

#include "common/ErrorLog.h"
#include "platform/WaitEvent.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "ui_frmInput.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QTabBar>
#include <QTimer>

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmInput.");
constexpr qint32 kDefaultWidth = 6060;
constexpr qint32 kDefaultHeight = 3360;

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmInput"), kDefaultWidth, kDefaultHeight);
}

// A width n selects item n-1; a width of 0, a negative one or one past the list's count leaves
// nothing selected. Example: width 3 selects index 2, and width 0 selects index -1.
void fillWidths(QComboBox* list, qint16 width) {
    list->clear();
    list->addItems(inputform::widthEntries());
    list->setCurrentIndex(width >= 1 && width <= list->count() ? width - 1 : -1);
}

// The inverse of fillWidths: index 2 gives width 3, and no selection (-1) gives 0.
qint16 chosenWidth(const QComboBox* list) {
    return static_cast<qint16>(list->currentIndex() + 1);
}

} // namespace

// The tab bar is made here in code and placed into layTabs; the window stays above others through
// its hint.
frmInput::frmInput(InputFormRecords& records, platform::WaitEvent& closed, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::frmInput>()),
      m_tabs(new QTabBar(this)), m_records(records), m_closed(closed) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdOK, m_ui->cmdCancel);
    m_tabs->setObjectName(QStringLiteral("tbShow"));
    m_ui->layTabs->addWidget(m_tabs);

    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmInput::ok);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmInput::cancel);
    connect(m_tabs, &QTabBar::currentChanged, this, &frmInput::tabChanged);
    connect(m_ui->chkEnumeration, &QCheckBox::toggled, this, &frmInput::applyEnumerationRules);
    connect(m_ui->chkMRepeat, &QCheckBox::toggled, this, &frmInput::applyEnumerationRules);
    // The zero-width lists follow their check boxes directly. toggled fires only on a change, so
    // load sets their starting state itself.
    connect(m_ui->chkMZeros, &QCheckBox::toggled, m_ui->cmbMLeadZero, &QWidget::setEnabled);
    connect(m_ui->chkMInZeros, &QCheckBox::toggled, m_ui->cmbMInLeadZero, &QWidget::setEnabled);
    connect(m_ui->txtMStart, &QLineEdit::editingFinished, this, &frmInput::leaveStart);

    // The filter on these eight boxes selects a box's whole text when it gains focus.
    for (QLineEdit* box : {m_ui->txtField1, m_ui->txtField2, m_ui->txtField3, m_ui->txtField4,
                           m_ui->txtMPattern, m_ui->txtMStart, m_ui->txtMEnd, m_ui->txtMStep})
        box->installEventFilter(this);
}

frmInput::~frmInput() = default;

void frmInput::load() {
    const InputFormSettings& in = m_records.InputForm;
    const EnumListSettings& list = m_records.MainList;

    // All pages start hidden. The first tab later shows its own page, and with no tabs none is
    // shown.
    for (QFrame* page : {m_ui->fraPage1, m_ui->fraPage2, m_ui->fraPage3, m_ui->fraPage4})
        page->hide();
    m_ui->cmdOK->setVisible(in.bShowOK);
    m_ui->cmdCancel->setVisible(in.bShowCancel);
    // The order of the files is the one the caller gave.
    m_ui->cmdDown->setEnabled(false);
    m_ui->cmdUp->setEnabled(false);

    {
        // With signals off, removing and adding tabs does not call tabChanged and show pages
        // midway.
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        if (in.bShowTabs) {
            // Tabs are added only for wanted pages, each storing its page number as data, so a
            // tab's index need not match its page. Example: with only Arrange Files wanted, tab 0
            // holds page 4. No tab here leads to page 3.
            auto addTab = [this](bool wanted, const QString& caption, int page) {
                if (wanted)
                    m_tabs->setTabData(m_tabs->addTab(caption), page);
            };
            addTab(in.bTabSettings, QStringLiteral("Settings"), 1);
            addTab(in.bTabFirstList, QStringLiteral("Enumerate - 1st List"), 2);
            addTab(in.bTabArrangeFiles, QStringLiteral("Arrange Files"), 4);
        }
    }
    m_tabs->setVisible(in.bShowTabs);

    m_ui->optDelete_0->setVisible(in.bShowOptions);
    m_ui->optDelete_1->setVisible(in.bShowOptions);
    if (in.bShowOptions) {
        m_ui->optDelete_0->setText(in.sOption1Caption);
        m_ui->optDelete_1->setText(in.sOption2Caption);
        (in.bOption1 ? m_ui->optDelete_0 : m_ui->optDelete_1)->setChecked(true);
    }

    setWindowTitle(in.sCaption);
    m_ui->txtField1->setText(in.sField1);
    m_ui->txtField2->setText(in.sField2);
    m_ui->txtField3->setText(in.sField3);
    m_ui->txtField4->setText(in.sField4);
    // Cleared on every load, so an answer counts only if OK is pressed on this showing.
    m_records.InputForm.bOK = false;
    m_okPressed = false;

    m_ui->chkCase->setChecked(in.bMatchCase);
    m_ui->chkCase->setVisible(in.bShowMatchCase);
    m_ui->chkReverse->setChecked(in.bReverse);
    m_ui->chkReverse->setVisible(in.bShowReverse);
    m_ui->chkEnumeration->setChecked(in.bEnumeration);
    m_ui->chkEnumeration->setVisible(in.bShowEnumeration);
    m_ui->chkRepeat->setChecked(in.bRepeat);
    m_ui->chkRepeat->setVisible(in.bShowRepeat);
    m_ui->ChkExactMatch->setChecked(in.bExactMatch);
    m_ui->ChkExactMatch->setVisible(in.bShowExactMatch);
    m_ui->chkInsertFile->setChecked(in.bInsertFilenames);
    m_ui->chkInsertFile->setVisible(in.bShowInsertFilenames);
    m_ui->lblTitle->setText(in.sPrompt);
    QLabel* labels[] = {m_ui->lblField1, m_ui->lblField2, m_ui->lblField3, m_ui->lblField4};
    QLineEdit* boxes[] = {m_ui->txtField1, m_ui->txtField2, m_ui->txtField3, m_ui->txtField4};
    const QString* captions[] = {&in.sLabel1, &in.sLabel2, &in.sLabel3, &in.sLabel4};
    const bool shown[] = {in.bShowField1, in.bShowField2, in.bShowField3, in.bShowField4};
    // The labels, boxes, captions and flags are parallel arrays. A hidden field still gets its
    // text, and copyBack reads it back too.
    for (int i = 0; i < 4; ++i) {
        labels[i]->setText(*captions[i]);
        labels[i]->setVisible(shown[i]);
        boxes[i]->setVisible(shown[i]);
    }

    fillWidths(m_ui->cmbMLeadZero, list.iOutWidth);
    fillWidths(m_ui->cmbMInLeadZero, list.iInWidth);
    m_ui->txtMPattern->setText(list.sPattern);
    m_ui->txtMStart->setText(QString::number(list.lStart));
    m_ui->txtMEnd->setText(QString::number(list.lEnd));
    m_ui->txtMStep->setText(QString::number(list.lStep));
    m_ui->chkMRepeat->setVisible(list.bShowListRepeat);
    m_ui->chkMRepeat->setChecked(list.bListRepeat);
    m_ui->chkMInZeros->setVisible(list.bShowInZeros);
    m_ui->cmbMInLeadZero->setVisible(list.bShowInZeros);
    m_ui->chkMInZeros->setChecked(list.bInZeros);
    // Set directly, because setChecked with an unchanged value emits no toggled.
    m_ui->cmbMInLeadZero->setEnabled(list.bInZeros);
    m_ui->chkMZeros->setChecked(list.bOutZeros);
    m_ui->cmbMLeadZero->setEnabled(list.bOutZeros);

    // Called explicitly for the same reason: the check boxes may already hold the loaded values
    // without having toggled.
    applyEnumerationRules();

    // The first tab was already current while signals were blocked, so setCurrentIndex(0) emits
    // nothing; its page is shown directly.
    if (m_tabs->count() > 0) {
        m_tabs->setCurrentIndex(0);
        showPage(m_tabs->tabData(0).toInt());
    }

    m_ui->lstFiles->clear();
    // Keeps the original field text for copyBack. Each row stores its file.entry under
    // Qt::UserRole, so the rows can be reordered and the order still read back.
    m_files = in.sField2;
    if (in.bTabArrangeFiles) {
        for (const auto& file : inputform::arrangedFiles(in.sField2)) {
            auto* row = new QListWidgetItem(file.shown, m_ui->lstFiles);
            row->setData(Qt::UserRole, file.entry);
        }
    }

    platform::keepPlacement(*this, placement());
    focusFirstBox();
}

void frmInput::focusFirstBox() {
    // Without a focus of its own the form would give the keyboard to the tab strip, the first control it
    // made, and what is typed would go nowhere until a click.
    for (QLineEdit* box : {m_ui->txtField1, m_ui->txtField2, m_ui->txtField3, m_ui->txtField4,
                           m_ui->txtMPattern, m_ui->txtMStart}) {
        // isVisibleTo(this) judges visibility relative to the form, which is not shown yet, so
        // boxes that are hidden or on hidden pages are skipped. Example: with only field 3 shown,
        // field 3 gets the focus.
        if (box->isVisibleTo(this) && box->isEnabled()) {
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return;
        }
    }
    if (m_ui->cmdOK->isVisibleTo(this))
        m_ui->cmdOK->setFocus(Qt::OtherFocusReason);
}

void frmInput::showPage(int page) {
    QFrame* pages[] = {m_ui->fraPage1, m_ui->fraPage2, m_ui->fraPage3, m_ui->fraPage4};
    // Pages are numbered from 1: page 2 shows fraPage2 only, and any number outside 1 to 4 hides
    // all four.
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i + 1 == page);
}

void frmInput::tabChanged(int index) {
    // An index of -1 comes when no tab is current, for instance after the last one is removed; it
    // is ignored.
    if (index >= 0)
        showPage(m_tabs->tabData(index).toInt());
}

void frmInput::applyEnumerationRules() {
    const bool numbering = m_ui->chkEnumeration->isChecked();
    // With numbering off, every numbering control here is disabled, End included. The in-zeros
    // controls and cmbMLeadZero are not touched.
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->txtMPattern), static_cast<QWidget*>(m_ui->lblMPattern),
          static_cast<QWidget*>(m_ui->txtMStart), static_cast<QWidget*>(m_ui->lblMStart),
          static_cast<QWidget*>(m_ui->txtMStep), static_cast<QWidget*>(m_ui->lblMStep),
          static_cast<QWidget*>(m_ui->chkMZeros), static_cast<QWidget*>(m_ui->chkMRepeat)})
        control->setEnabled(numbering);
    // End matters only when the numbering starts again after it.
    const bool endUsed = numbering && m_ui->chkMRepeat->isChecked();
    m_ui->txtMEnd->setEnabled(endUsed);
    m_ui->lblMEnd->setEnabled(endUsed);
}

void frmInput::leaveStart() {
    // When endAfterLeavingStart returns a value, End takes it; otherwise End stays as typed.
    if (const auto end = inputform::endAfterLeavingStart(m_ui->txtMStart->text(), m_ui->txtMEnd->text()))
        m_ui->txtMEnd->setText(*end);
}

bool frmInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Selected after the click that gave the focus has placed the cursor, or it would undo the selection.
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    }
    // The event is never consumed, so the box still takes its focus as usual.
    return QWidget::eventFilter(watched, event);
}

void frmInput::ok() {
    // Only copyBack reads this flag. Closing from the title bar leaves it false as load set it, so
    // that counts as Cancel.
    m_okPressed = true;
    close();
}

void frmInput::cancel() {
    m_okPressed = false;
    close();
}

void frmInput::closeEvent(QCloseEvent* event) {
    // The copy-back and the signal happen on the first close only; any later close is merely
    // accepted.
    if (!m_closedOnce) {
        m_closedOnce = true;
        copyBack();
        m_closed.set();
        // A set that a waiting loop misses would leave the command waiting for good: let the loop run once
        // and set the event again.
        if (!m_closed.isSet()) {
            QCoreApplication::processEvents();
            m_closed.set();
        }
    }
    // Accepting lets the form close, and with WA_DeleteOnClose set by InputForm it then deletes
    // itself.
    event->accept();
}

void frmInput::copyBack() {
    InputFormSettings& in = m_records.InputForm;
    EnumListSettings& list = m_records.MainList;

    in.sField1 = m_ui->txtField1->text();
    in.sField2 = m_ui->txtField2->text();
    in.sField3 = m_ui->txtField3->text();
    in.sField4 = m_ui->txtField4->text();
    in.bOK = m_okPressed;

    // Field 2 is rebuilt only when the arrange tab was offered and has rows. The rows' stored
    // entries in their current order, for example [2,0,1], go to arrangedField with the original
    // field text, replacing what the box held.
    if (in.bTabArrangeFiles && m_ui->lstFiles->count() > 0) {
        std::vector<int> order;
        for (int row = 0; row < m_ui->lstFiles->count(); ++row)
            order.push_back(m_ui->lstFiles->item(row)->data(Qt::UserRole).toInt());
        in.sField2 = inputform::arrangedField(m_files, order);
    }
    in.bRepeat = m_ui->chkRepeat->isChecked();
    in.bReverse = m_ui->chkReverse->isChecked();
    in.bEnumeration = m_ui->chkEnumeration->isChecked();
    in.bMatchCase = m_ui->chkCase->isChecked();
    in.bExactMatch = m_ui->ChkExactMatch->isChecked();
    in.bInsertFilenames = m_ui->chkInsertFile->isChecked();
    in.bOption1 = m_ui->optDelete_0->isChecked();

    list.sPattern = m_ui->txtMPattern->text();
    // A Start, End or Step that is not a whole number leaves its record unchanged and is logged
    // under "Form_Unload". The other numbers are still read.
    auto readNumber = [](const QLineEdit* box, qint32& field, const char* name) {
        if (const auto value = inputform::wholeNumber(box->text()))
            field = *value;
        else
            logFailure(LogSite{kModule, "Form_Unload"},
                       QString::fromLatin1(name) + QStringLiteral(" is not a whole number: ") + box->text(),
                       13, 5);
    };
    readNumber(m_ui->txtMStart, list.lStart, "Start");
    readNumber(m_ui->txtMEnd, list.lEnd, "End");
    readNumber(m_ui->txtMStep, list.lStep, "Step");
    list.bInZeros = m_ui->chkMInZeros->isChecked();
    // Read even while the in-zeros box is off; with no selection this is 0.
    list.iInWidth = chosenWidth(m_ui->cmbMInLeadZero);
    // outZerosReadBack derives both outgoing values from the check box, the chosen width and the
    // width held before.
    std::tie(list.bOutZeros, list.iOutWidth) = inputform::outZerosReadBack(
        m_ui->chkMZeros->isChecked(), chosenWidth(m_ui->cmbMLeadZero), list.iOutWidth);
    list.bListRepeat = m_ui->chkMRepeat->isChecked();
}

} // namespace mivora
