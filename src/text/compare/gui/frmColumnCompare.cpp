/*
 * A window that collects lists from the clipboard under names the user types, then hands on the
 * comparison report. Each Add reads the clipboard through m_parts and adds the text to m_compare
 * under the typed name, storing the list's index on its entry in the list box. Analyze asks
 * m_compare for the report in m_parts.buffer, passes it to m_parts.deliver and closes. Form_Load
 * runs from the constructor after the signals are connected and resets both the window and the
 * comparison.
 */
#include "text/compare/gui/frmColumnCompare.h"

#include "common/ErrorLog.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "text/TextBuffer.h"
#include "ui_frmColumnCompare.h"

#include <QListWidgetItem>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("frmColumnCompare.");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmColumnCompare"), 5625, 4245);
}

// Each entry in the list box holds the index of its list in m_compare, which lstListsAdded_Click
// reads back.
constexpr int kListNumberRole = Qt::UserRole;

} // namespace

const QString frmColumnCompare::kNothingToAdd = QStringLiteral("Nothing to Add");

frmColumnCompare::frmColumnCompare(ColumnCompareParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::move(parts)), m_ui(std::make_unique<Ui::frmColumnCompare>()) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdAnalyze, nullptr);
    connect(m_ui->txtListName, &QLineEdit::textChanged, this, &frmColumnCompare::txtListName_Change);
    platform::keepOwnEnter(*m_ui->txtListName);
    // Enter in the name box adds only while Add is enabled, so the same name and limit rules hold.
    connect(m_ui->txtListName, &QLineEdit::returnPressed, this, [this] {
        if (m_ui->cmdAdd->isEnabled())
            cmdAdd_Click();
    });
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &frmColumnCompare::cmdAdd_Click);
    connect(m_ui->lstListsAdded, &QListWidget::itemClicked, this, &frmColumnCompare::lstListsAdded_Click);
    connect(m_ui->cmdAnalyze, &QPushButton::clicked, this, &frmColumnCompare::cmdAnalyze_Click);
    Form_Load();
}

frmColumnCompare::~frmColumnCompare() = default;

void frmColumnCompare::Form_Load() {
    try {
        m_ui->lstListsAdded->clear();
        m_ui->lblStatusLabel->clear();
        m_ui->txtListName->clear();
        m_ui->cmdAdd->setEnabled(false);
        m_ui->cmdAnalyze->setEnabled(false);
        m_compare = compare::ListCompare();
        platform::keepPlacement(*this, placement());
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Form_Load"}, error);
    }
}

void frmColumnCompare::txtListName_Change() {
    try {
        m_ui->cmdAdd->setEnabled(!m_ui->txtListName->text().isEmpty() &&
                                 qsizetype(m_compare.lists().size()) < compare::ListCompare::kMaxLists);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "txtListName_Change"}, error);
    }
}

void frmColumnCompare::cmdAdd_Click() {
    try {
        const QString name = m_ui->txtListName->text();
        if (name.isEmpty() || qsizetype(m_compare.lists().size()) >= compare::ListCompare::kMaxLists)
            return;
        // A clipboard without text must not add the text read for an earlier list a second time.
        const std::optional<QString> text =
            m_parts.readClipboardText ? m_parts.readClipboardText() : std::nullopt;
        // add refuses a text with no non-blank line, or a comparison that is already full; both
        // show the same notice as an empty clipboard.
        if (!text || !m_compare.add(name, *text)) {
            m_ui->lblStatusLabel->setText(kNothingToAdd);
            return;
        }
        const qsizetype number = qsizetype(m_compare.lists().size()) - 1;
        auto* entry = new QListWidgetItem(name, m_ui->lstListsAdded);
        entry->setData(kListNumberRole, int(number));
        m_ui->lblStatusLabel->clear();
        m_ui->txtListName->clear();
        m_ui->txtListName->setFocus();
        // Analyze needs at least two lists.
        m_ui->cmdAnalyze->setEnabled(m_compare.lists().size() >= 2);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "cmdAdd_Click"}, error);
    }
}

void frmColumnCompare::lstListsAdded_Click(QListWidgetItem* item) {
    try {
        if (!item)
            return;
        const int number = item->data(kListNumberRole).toInt();
        if (number < 0 || number >= int(m_compare.lists().size()))
            return;
        const compare::ComparedList& list = m_compare.lists()[std::size_t(number)];
        // Counts the list's items as split when it was added, repeats included.
        m_ui->lblStatusLabel->setText(QString::number(list.items.size()) + QStringLiteral(" Items"));
        // Setting the name fires txtListName_Change, which enables Add again when there is room
        // for another list.
        m_ui->txtListName->setText(list.name);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "lstListsAdded_Click"}, error);
    }
}

void frmColumnCompare::cmdAnalyze_Click() {
    QString result;
    try {
        const compare::CompareOptions options{m_ui->chkTrim->isChecked(), m_ui->chkMatchCase->isChecked()};
        result = m_compare.analyse(options, m_parts.buffer);
    } catch (const std::exception& error) {
        // The lists stay, so that the user can try again with fewer of them.
        logFailure(LogSite{kModule, "cmdAnalyze_Click"}, error);
        m_ui->lblStatusLabel->setText(QStringLiteral("The report could not be made (see the error log)."));
        return;
    }
    // A failure to deliver is only logged, because the report was made; the window closes either
    // way.
    try {
        if (m_parts.deliver)
            m_parts.deliver(result);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "cmdAnalyze_Click"}, error);
    }
    close();
}

} // namespace mivora
