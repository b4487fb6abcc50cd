/*
 * Runs the window that previews a spreadsheet range copied as clipboard text and imports it below
 * a folder chosen in the embedded picker. The constructor builds the form and calls Form_Load,
 * which pauses the main window's refresh and sets the defaults. launch then reads the clipboard
 * and fills the preview through LoadListview, which runs again whenever the layout combo changes.
 * Picking a folder enables the first command button, whose click runs SaveAndExit and closes the
 * window. closeEvent restores the refresh state that Form_Load saved, and clears m_loaded, which
 * launch checks after a preview that closed the window.
 */
#include "organizer/import/gui/frmImport.h"

#include "common/ErrorLog.h"
#include "organizer/gui/ItemList.h"
#include "organizer/gui/ctlItemSelect.h"
#include "organizer/import/CopiedRange.h"
#include "organizer/tree/TreePlan.h"
#include "platform/Clipboard.h"
#include "platform/UserMessages.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowHome.h"
#include "platform/gui/WindowPlacement.h"
#include "store/table/ItemTables.h"
#include "ui_frmImport.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace mivora {

namespace {

// Prefix for the module part of every log site in this file, paired with the method name.
const QString kModule = QStringLiteral("frmImport.");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmImport"), 13485, 7995);
}

} // namespace

// Combo texts in index order: layout() reads index 0 as FolderColumns and any other index as
// IdentityHeaders.
const QString frmImport::kLayoutTexts[2] = {
    QStringLiteral("All columns are folders. Last two columns represent the Key/Value pair."),
    QStringLiteral(
        "Use IDENTITY column headers. IDENTITY represents a folder, other named columns present keys."),
};

const QString frmImport::kSingleColumnMessage =
    QStringLiteral("The clipboard does not appear to have data copied from Excel.  For the import type with "
                   "the last two columns "
                   "representing the key/value pair, you need at least two columns copied from Excel. e.g. "
                   "(Folder, Sub-Folder, "
                   "Name, Value) or (Folder, Name, Value) or (Name, Value)");

frmImport::frmImport(ImportWindowParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::move(parts)), m_ui(std::make_unique<Ui::frmImport>()) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->Command1_0, m_ui->Command1_1);
    m_picker = new ctlItemSelect(m_ui->fraPicker);
    m_picker->setObjectName(QStringLiteral("ctlItemSelect1"));
    m_ui->layoutPicker->addWidget(m_picker);
    // Collects the buttons Command1_0, Command1_1 and onwards until the first missing name, so
    // m_command1[i] is the button whose click passes i to Command1_Click.
    for (int i = 0; auto* button = findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(i)); ++i) {
        m_command1 << button;
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // The same scan for the save-mode options: an option's index is the DuplicateRule value that
    // duplicateRule() returns for it.
    for (int i = 0; auto* option = findChild<QRadioButton*>(QStringLiteral("optSaveMode_%1").arg(i)); ++i)
        m_saveMode << option;
    // Form_Load's clear, addItems and setCurrentIndex fire this signal before any clipboard text
    // is read. m_loading stays true until launch, so those calls never build a preview of empty
    // text.
    connect(m_ui->cmbImportType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            LoadListview();
    });
    connect(m_picker, &ctlItemSelect::itemselected, this, &frmImport::itemselected);
    Form_Load();
}

frmImport::~frmImport() = default;

void frmImport::Form_Load() {
    try {
        // Remembers whether the refresh timer was running and stops it, so the item table is not
        // reloaded under an import; closeEvent puts the remembered state back.
        m_refreshWasRunning = m_parts.refreshRunning && m_parts.refreshRunning();
        if (m_parts.setRefreshRunning)
            m_parts.setRefreshRunning(false);
        m_loading = true;
        m_ui->txtCategorySelected->clear();
        m_destinationPicked = false;
        QTreeWidget* list = m_ui->lvPreview;
        ItemList::LVReset(list);
        list->setColumnCount(3);
        list->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Key"), QStringLiteral("Value")});
        // Widths are in twips (1/1440 inch), so 2000 at 96 dpi is about 133 pixels; 96 dpi is used
        // when the window has no screen yet.
        const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
        const int widths[3] = {2000, 1500, 6000};
        for (int c = 0; c < 3; ++c)
            list->setColumnWidth(c, platform::twips::toPixels(widths[c], dpi));
        m_loaded = true;
        m_ui->cmbImportType->clear();
        m_ui->cmbImportType->addItems({kLayoutTexts[0], kLayoutTexts[1]});
        // Selects the combo entry whose index equals the enum's value; layout() reads any index
        // other than 0 back as IdentityHeaders.
        m_ui->cmbImportType->setCurrentIndex(static_cast<int>(import::ImportLayout::IdentityHeaders));
        m_saveMode[static_cast<int>(import::DuplicateRule::Append)]->setChecked(true);
        m_ui->chkEncrypt->setChecked(false);
        // The import button stays disabled until itemselected records a destination.
        m_command1[0]->setEnabled(false);
        platform::keepPlacement(*this, placement());
        m_picker->attach(m_parts.session, m_parts.tables, m_parts.database, m_parts.menus,
                         m_parts.pickerMemory);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Form_Load"}, describe(error));
    }
}

void frmImport::launch() {
    const platform::ClipboardContent content = m_parts.clipboard.read();
    // Clipboard content that is not text counts as empty, so it ends in the same message and
    // close.
    const QString text = content.kind == platform::ClipboardContent::Kind::Text ? content.text : QString();
    if (text.isEmpty()) {
        if (m_parts.showInputMessage)
            m_parts.showInputMessage(QStringLiteral("Only plain text can be saved."));
        close();
        return;
    }
    m_text = text;
    // From here on, combo changes rebuild the preview.
    m_loading = false;
    LoadListview();
    // On a single-column range LoadListview closes the window and closeEvent clears m_loaded, so
    // the picker is never opened for a closed window.
    if (!m_loaded)
        return; // the range has a single column: the window has closed
    m_picker->launch();
    platform::bringToFront(*this);
    if (m_parts.bringToFront)
        m_parts.bringToFront(*this);
}

import::ImportLayout frmImport::layout() const {return m_ui->cmbImportType->currentIndex() == 0
                                                           ? import::ImportLayout::FolderColumns
                                                           : import::ImportLayout::IdentityHeaders;
} // namespace mivora

import::DuplicateRule frmImport::duplicateRule() const {
    for (int i = 0;
i < m_saveMode.size(); ++i)
        if (m_saveMode[i]->isChecked())
            return static_cast<import::DuplicateRule>(i);
return import::DuplicateRule::Append;
}

void frmImport::LoadListview() {
    QTreeWidget* list = m_ui->lvPreview;
    list->clear();
    // The text is parsed again on every call, so switching the layout combo redraws the whole
    // preview under the new layout.
    const import::SheetEntries sheet = import::SheetEntries::build(
        import::CopiedRange::read(m_text), layout(), import::SheetEntries::Purpose::Preview);
    if (sheet.shape == import::SheetEntries::Shape::SingleColumn) {
        m_parts.messages.information(kSingleColumnMessage);
        close();
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(sheet.entries.size()));
    for (const import::SheetEntry& entry : sheet.entries) {
        auto* row = new QTreeWidgetItem({entry.folders.join(QStringLiteral(" > ")), entry.key, entry.value});
        // Each preview row keeps, in column 0's tag, the row of the range it came from.
        row->setData(0, ItemList::TagRole, entry.sourceRow);
        rows << row;
    }
    // All at once: one layout pass for ten thousand rows instead of one per row.
    list->addTopLevelItems(rows);
}

void frmImport::itemselected(DbMode itemtype, qint32 lSelectedKey, qint16, qint16 itexttype, qint32) {
    // The picker's level and item index are not needed; the destination is the database mode, the
    // key and the text type.
    m_destination = {itemtype, lSelectedKey, itexttype};
    m_ui->txtCategorySelected->setText(tree::pickedLocation(m_parts.tables, lSelectedKey, itemtype));
    m_destinationPicked = true;
    m_command1[0]->setEnabled(true);
}

void frmImport::Command1_Click(int index) {
    try {
        // Any other button index only closes the window; the close() below runs after an import,
        // after a failure logged here, or on its own.
        if (index == 0) {
            // Disabled for the whole import, so that it cannot start twice.
            for (QPushButton* button : m_command1)
                button->setEnabled(false);
            SaveAndExit();
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Command1_Click"}, describe(error));
    }
    close();
}

void frmImport::SaveAndExit() {
    // Nothing is imported until a folder has been picked; the button is also disabled until then.
    if (!m_destinationPicked)
        return;
    // The entries are built again from the same text, with the Import purpose instead of Preview,
    // rather than taken from the preview list.
    const import::SheetEntries sheet = import::SheetEntries::build(
        import::CopiedRange::read(m_text), layout(), import::SheetEntries::Purpose::Import);
    import::SheetImport importer(m_parts.tables, m_parts.database, m_parts.menus);
    const import::ImportOutcome outcome =
        importer.run(sheet, m_destination, duplicateRule(), m_ui->chkEncrypt->isChecked());
    const QString note = import::emptyFolderNote(outcome.rowsWithEmptyFolder);
    // When there is a note about rows with an empty folder, it follows the outcome message after a
    // blank line.
    m_parts.messages.information(note.isEmpty() ? outcome.message
                                                : outcome.message + QStringLiteral("\r\n\r\n") + note);
}

void frmImport::closeEvent(QCloseEvent* event) {
    // Only the first close restores the refresh state. A later close event finds m_loaded false
    // and just accepts.
    if (m_loaded) {
        try {
            m_loaded = false;
            if (m_parts.setRefreshRunning)
                m_parts.setRefreshRunning(m_refreshWasRunning);
        } catch (const std::exception& error) {
            logFailure(LogSite{kModule, "Form_Unload"}, describe(error));
        }
    }
    event->accept();
}

} // namespace mivora
