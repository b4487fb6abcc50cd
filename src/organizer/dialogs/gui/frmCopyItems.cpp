/*
 * Copies entries out of temporary storage into a folder picked in the item picker. The constructor
 * wires the numbered OK and Cancel buttons and the picker's signals. load fills the list from
 * storage and shows the window. folderPicked and databaseChosen keep m_folderPicked and
 * m_destination current, and updateOk enables OK only while a folder is picked and at least one
 * line is selected. OK runs saveSelected, which stores each selected entry and reports the counts,
 * and then closes the window.
 */
#include "organizer/dialogs/gui/frmCopyItems.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "organizer/gui/ctlItemSelect.h"
#include "platform/UserMessages.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowHome.h"
#include "platform/gui/WindowPlacement.h"
#include "store/table/ItemTables.h"
#include "ui_frmCopyItems.h"

#include <QListWidget>

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmAddItem.");
// Indices into m_cmdAction, matching the numbers in the button names cmdAction_0 (OK) and
// cmdAction_1 (Cancel).
constexpr int kOk = 0;
constexpr int kCancel = 1;

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmCopyItems"), 8655, 6120);
}

} // namespace

frmCopyItems::frmCopyItems(TemporaryStorage& storage, Session& session, ItemTables& tables,
                           ItemDatabase& database, MenuSync* menus, tree::PickerMemory& memory,
                           platform::UserMessages& messages,
                           std::function<void(const QString&)> showInputMessage, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmCopyItems>()), m_storage(storage),
      m_tables(tables), m_messages(messages), m_showInputMessage(std::move(showInputMessage)) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdAction_0, m_ui->cmdAction_1);
    // Collects cmdAction_0, cmdAction_1 and so on up to the first missing name, so m_cmdAction[i]
    // is the button whose name ends in i, and each click passes that index.
    for (int i = 0;; ++i) {
        auto* button = findChild<QPushButton*>(QStringLiteral("cmdAction_%1").arg(i));
        if (!button)
            break;
        m_cmdAction << button;
        connect(button, &QPushButton::clicked, this, [this, i] { cmdAction_Click(i); });
    }
    m_ui->ctlItemSelect1->attach(session, tables, database, menus, memory);
    // The picker's signals feed the destination: itemselected sets the folder, NewDatabaseSelected
    // can drop it, and a change in the list selection re-evaluates OK.
    connect(m_ui->ctlItemSelect1, &ctlItemSelect::itemselected, this, &frmCopyItems::folderPicked);
    connect(m_ui->ctlItemSelect1, &ctlItemSelect::NewDatabaseSelected, this, &frmCopyItems::databaseChosen);
    connect(m_ui->lstJunkItems, &QListWidget::itemSelectionChanged, this, &frmCopyItems::updateOk);
}

frmCopyItems::~frmCopyItems() = default;

void frmCopyItems::load() {
    try {
        m_ui->txtCategorySelected->clear();
        // Resets to "no folder picked" before listing, so a window loaded a second time cannot
        // reuse the previous destination until a folder is picked again.
        m_folderPicked = false;
        m_cmdAction[kOk]->setEnabled(false);
        platform::keepPlacement(*this, placement());
        m_ui->lstJunkItems->clear();
        for (const TemporaryStorage::ListLine& line : m_storage.listLines()) {
            // Each line keeps its entry key in Qt::UserRole; saveSelected reads it back with
            // toInt, so the line's text is never used to find the entry.
            auto* item = new QListWidgetItem(line.text, m_ui->lstJunkItems);
            item->setData(Qt::UserRole, line.key);
        }
        m_ui->ctlItemSelect1->launch();
        platform::bringToFront(*this);
        // Choosing the lines comes first; the picker already opens on a folder.
        m_ui->lstJunkItems->setFocus();
    } catch (const std::exception& error) {
        // A failure while loading is logged and swallowed, so the window may stay partly filled.
        logFailure(LogSite{kModule, "Form_Load"}, describe(error));
    }
}

void frmCopyItems::folderPicked(DbMode mode, qint32 key, qint16, qint16 category, qint32 row) {
    // The level argument is ignored. A row below zero leaves the shown name empty, but the folder
    // still counts as picked.
    m_destination = {mode, key, category};
    QString name;
    if (row >= 0 && row <= m_tables.ClipCount) {
        const ClipRecord& folder = m_tables.clip(row);
        name = folder.fullyQualifiedName.isEmpty() ? folder.sMenuText.trimmed()
                                                   : folder.fullyQualifiedName.toString();
    }
    m_ui->txtCategorySelected->setText(name);
    m_folderPicked = true;
    updateOk();
}

void frmCopyItems::databaseChosen(DbMode mode) {
    // "Scratch Pad" has no folders: what was picked in another database is no destination any more.
    if (mode == kModeShared || mode == kModePersonal)
        return;
    // Only the flag and the text are cleared. m_destination keeps its old values, but OK stays
    // disabled, so they are not used.
    m_folderPicked = false;
    m_ui->txtCategorySelected->clear();
    updateOk();
}

void frmCopyItems::updateOk() {
    m_cmdAction[kOk]->setEnabled(m_folderPicked && !m_ui->lstJunkItems->selectedItems().isEmpty());
}

void frmCopyItems::cmdAction_Click(int index) {
    if (index == kOk) {
        // cmdAction_Click is a public slot and can be called while OK is disabled, so the enabled
        // state is checked again before saving.
        if (!m_cmdAction[kOk]->isEnabled())
            return;
        saveSelected();
        // The window closes after the report whatever the outcome; entries that failed remain in
        // temporary storage.
        close();
    } else if (index == kCancel) {
        close();
    }
}

void frmCopyItems::saveSelected() {
    int saved = 0;
    int failed = 0;
    bool toldEmpty = false;
    // In list order, whatever order the lines were selected in.
    for (int line = 0; line < m_ui->lstJunkItems->count(); ++line) {
        const QListWidgetItem* item = m_ui->lstJunkItems->item(line);
        if (!item->isSelected())
            continue;
        // A NotFound entry counts in neither total, and the input-form notice appears at most once
        // per save, even when several lines are missing.
        switch (m_storage.saveEntry(item->data(Qt::UserRole).toInt(), m_destination)) {
        case TemporaryStorage::SaveResult::Saved:
            ++saved;
            break;
        case TemporaryStorage::SaveResult::NotFound:
            if (!toldEmpty && m_showInputMessage)
                m_showInputMessage(TemporaryStorage::kNothingToSave);
            toldEmpty = true;
            break;
        case TemporaryStorage::SaveResult::Failed:
            ++failed;
            break;
        }
    }
    // Example: three selected lines with two saved and one failed give an error that reads "2
    // item(s) were saved", followed by "1 item(s) could not be saved…". With no failures only the
    // information message appears, even when 0 were saved.
    const QString report = QString::number(saved) + QStringLiteral(" item(s) were saved");
    if (failed == 0) {
        m_messages.information(report);
        return;
    }
    m_messages.error(report + QStringLiteral("\r\n\r\n") + QString::number(failed) +
                     QStringLiteral(" item(s) could not be saved; they are still in temporary storage."));
}

} // namespace mivora
