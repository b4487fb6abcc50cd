/*
 * Builds the Replace window, finds its numbered code boxes and buttons by object name, and keeps
 * them with the two lists in index order: 0 for find, 1 for replacement. Form_Load restores the
 * placement and fills the lists, and launch fixes the source text. Each Replace turns both entries
 * into texts, replaces in that source, delivers the result and remembers the entries.
 */
#include "text/compare/gui/frmReplace.h"

#include "common/ErrorLog.h"
#include "platform/Clipboard.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowHome.h"
#include "platform/gui/WindowPlacement.h"
#include "text/compare/RecentEntries.h"
#include "text/compare/TextReplace.h"
#include "ui_frmReplace.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("frmReplace.");
const QString kSection = QStringLiteral("frmReplace");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(kSection, 6705, 1860);
}

// One store per list, in the order of the lists: find, then replacement.
compare::RecentEntries recent(int list) {
    return compare::RecentEntries(kSection,
                                  list == 0 ? QStringLiteral("RecentFind") : QStringLiteral("RecentReplace"));
}

} // namespace

const QString frmReplace::kOnlyPlainText = QStringLiteral("Only plain text can be used.");

frmReplace::frmReplace(ReplaceParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::move(parts)), m_ui(std::make_unique<Ui::frmReplace>()) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdReplace_0, m_ui->cmdReplace_1);
    m_lists = {m_ui->cmbFind, m_ui->cmbReplace};
    // The loop stops at the first missing name, so the boxes must be numbered from 0 without gaps.
    // Each list's index also reaches into m_asciiValue, so there must be a box for every list.
    for (int i = 0; auto* box = findChild<QLineEdit*>(QStringLiteral("txtAsciiValue_%1").arg(i)); ++i)
        m_asciiValue << box;
    // Index 0 runs Replace; any other button closes the window.
    for (int i = 0; auto* button = findChild<QPushButton*>(QStringLiteral("cmdReplace_%1").arg(i)); ++i) {
        m_cmdReplace << button;
        connect(button, &QPushButton::clicked, this, [this, i] { cmdReplace_Click(i); });
    }
    for (int i = 0; i < m_lists.size(); ++i)
        connect(m_lists[i], &QComboBox::currentTextChanged, this, [this, i] { listChanged(i); });
    Form_Load();
}

frmReplace::~frmReplace() = default;

void frmReplace::Form_Load() {
    try {
        platform::keepPlacement(*this, placement());
        fillLists();
        for (int i = 0; i < m_lists.size(); ++i) {
            // Each code box starts at "0" and hidden; listChanged shows it only while its list's
            // text equals compare::replacenames::kAsciiValue.
            m_asciiValue[i]->setText(QStringLiteral("0"));
            m_asciiValue[i]->hide();
            m_lists[i]->setEditText(QString());
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Form_Load"}, describe(error));
    }
}

void frmReplace::fillLists() {
    for (int i = 0; i < m_lists.size(); ++i) {
        QComboBox* list = m_lists[i];
        const QString typed = list->currentText();
        // With signals blocked, clearing and refilling does not reach listChanged. The typed text
        // is then put back, and the code box keeps whatever visibility it had.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(compare::replaceNameEntries());
        list->addItems(recent(i).load());
        list->setEditText(typed);
    }
}

void frmReplace::launch() {
    const platform::ClipboardContent content = m_parts.clipboard.read();
    // Any other kind of content closes the window after the notice, without setting m_source.
    if (content.kind != platform::ClipboardContent::Kind::Text) {
        if (m_parts.showInputMessage)
            m_parts.showInputMessage(kOnlyPlainText);
        close();
        return;
    }
    m_source = content.text;
    platform::bringToFront(*this);
}

void frmReplace::listChanged(int index) {
    m_asciiValue[index]->setVisible(m_lists[index]->currentText() == compare::replacenames::kAsciiValue);
}

void frmReplace::cmdReplace_Click(int index) {
    if (index == 0) {
        Replace();
        return;
    }
    close();
}

void frmReplace::Replace() {
    try {
        // The first entry that replaceText rejects stops the whole replace with the notice and its
        // code box selected, so nothing is delivered or remembered.
        std::optional<QString> texts[2];
        for (int i = 0; i < m_lists.size(); ++i) {
            texts[i] = compare::replaceText(m_lists[i]->currentText(), m_asciiValue[i]->text());
            if (!texts[i]) {
                if (m_parts.showInputMessage)
                    m_parts.showInputMessage(compare::kAsciiValueNotice);
                m_asciiValue[i]->setFocus();
                m_asciiValue[i]->selectAll();
                return;
            }
        }
        const QString result = compare::replaceAll(m_source, *texts[0], *texts[1]);
        if (m_parts.deliver)
            m_parts.deliver(result);
        // An empty find text is not remembered. Otherwise both current texts go to their own
        // stores, and the lists are refilled so the new entries show at once.
        if (!texts[0]->isEmpty()) {
            for (int i = 0; i < m_lists.size(); ++i)
                recent(i).remember(m_lists[i]->currentText());
            fillLists();
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "cmdReplace_Click"}, describe(error));
    }
}

} // namespace mivora
