/*
 * Shows the stored versions of one item in a window of its own. launch fixes the database and key.
 * reload reads the versions through ItemHistory into m_versions and into the list, whose rows
 * match m_versions one to one. Each change of the current row previews that version against the
 * first entry. Restore writes the chosen text back through ItemHistory and reloads, and with
 * Qt::WA_DeleteOnClose the window is deleted once closed.
 */
#include "organizer/history/gui/frmHistory.h"

#include "organizer/dialogs/HandlerGuard.h"
#include "organizer/history/VersionDifferences.h"
#include "platform/UserMessages.h"
#include "platform/gui/WindowPlacement.h"
#include "store/table/ItemTables.h"
#include "ui_frmHistory.h"

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmHistory.");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmHistory"), 9600, 7200);
}

} // namespace

frmHistory::frmHistory(ItemTables& tables, ItemDatabase& database, platform::UserMessages& messages,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmHistory>()), m_tables(tables),
      m_history(tables, database), m_messages(messages) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_ui->lvVersions, &QTreeWidget::currentItemChanged, this, [this] { showVersion(); });
    connect(m_ui->cmdRestore, &QPushButton::clicked, this, [this] { restore(); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    runGuarded(kModule, QStringLiteral("Form_Load"), [this] { platform::keepPlacement(*this, placement()); });
}

frmHistory::~frmHistory() = default;

void frmHistory::launch(DbMode mode, qint32 key) {
    runGuarded(kModule, QStringLiteral("launch"), [&] {
        m_mode = mode;
        m_key = key;
        // A key with no row still opens the window, titled "History - " with no caption.
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        setWindowTitle(QStringLiteral("History - ") + (row >= 0 ? m_tables.clip(row).sMenuText : QString()));
        reload();
        show();
        raise();
        activateWindow();
        m_ui->lvVersions->setFocus();
    });
}

void frmHistory::reload() {
    m_ui->lvVersions->clear();
    m_versions.clear();
    const auto versions = m_history.versions(m_mode, m_key);
    // On a failed read the list stays empty and the status line gives the reason.
    if (!versions) {
        m_ui->lblStatus->setText(versions.error().description);
        m_ui->cmdRestore->setEnabled(false);
        return;
    }
    m_versions = *versions;
    for (const ItemVersion& version : m_versions) {
        auto* line = new QTreeWidgetItem(m_ui->lvVersions);
        line->setText(0, version.current ? QStringLiteral("%1 (current)").arg(version.version)
                                         : QString::number(version.version));
        line->setText(1, version.changed.isValid()
                             ? version.changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("-"));
        line->setText(2, version.user.isEmpty() ? QStringLiteral("-") : version.user);
    }
    for (int column = 0; column < m_ui->lvVersions->columnCount(); ++column)
        m_ui->lvVersions->resizeColumnToContents(column);
    m_ui->lblStatus->setText(QStringLiteral("%1 versions").arg(m_versions.size()));
    // Selecting the first row fires currentItemChanged, which previews it.
    m_ui->lvVersions->setCurrentItem(m_ui->lvVersions->topLevelItem(0));
}

void frmHistory::showVersion() {
    const int index = m_ui->lvVersions->indexOfTopLevelItem(m_ui->lvVersions->currentItem());
    // No current row, or a row beyond the versions read, clears the preview and Restore.
    if (index < 0 || index >= static_cast<int>(m_versions.size())) {
        m_ui->txtPreview->clear();
        m_ui->cmdRestore->setEnabled(false);
        return;
    }
    const ItemVersion& version = m_versions[static_cast<std::size_t>(index)];
    // A version that could not be read shows why instead of its differences and cannot be
    // restored.
    if (version.problem) {
        m_ui->txtPreview->setPlainText(*version.problem);
        m_ui->cmdRestore->setEnabled(false);
        return;
    }
    // The first entry, the newest, is what every version is set against.
    const ItemVersion& current = m_versions.front();
    m_ui->txtPreview->setHtml(differencesHtml(versionDifferences(version.text, current.text)));
    m_ui->cmdRestore->setEnabled(!version.current);
}

void frmHistory::restore() {
    runGuarded(kModule, QStringLiteral("cmdRestore_Click"), [this] {
        const int index = m_ui->lvVersions->indexOfTopLevelItem(m_ui->lvVersions->currentItem());
        // Row 0, the first entry, is never restored.
        if (index <= 0 || index >= static_cast<int>(m_versions.size()))
            return;
        // The row is looked up anew by key, so a table changed since launch is followed.
        const qint32 row = m_tables.GetIndexFromClipKey(m_key, m_mode);
        if (row < 0 || !m_history.restore(row, m_versions[static_cast<std::size_t>(index)].text)) {
            m_messages.message(QStringLiteral("The version could not be restored; nothing was changed."));
            return;
        }
        // Reloaded so the list shows the version that the restore added.
        reload();
        emit restored();
    });
}

} // namespace mivora
