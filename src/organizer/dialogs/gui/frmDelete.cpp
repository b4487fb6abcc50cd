/*
 * Handles a folder that still has children: it either deletes everything below it or moves the
 * folder, with its children, under a folder picked in the picker. The constructor builds
 * FolderDeletion from the shared parts, wires the two options, their labels and the numbered
 * buttons, and runs Form_Load. launch records the folder's key and mode and shows the window with
 * delete-all chosen. chooseOption enables the picker only for re-assigning, and both evaluateOk
 * and SaveAndExit ask FolderDeletion whether the picked destination is allowed.
 */
#include "organizer/dialogs/gui/frmDelete.h"

#include "organizer/dialogs/HandlerGuard.h"
#include "platform/UserMessages.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "store/table/ItemTables.h"
#include "ui_frmDelete.h"

#include <QMouseEvent>

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmDelete.");
// Positions in m_options: Option1_0 is re-assign and Option1_1 is delete-all.
constexpr int kReassign = 0;
constexpr int kDeleteAll = 1;

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmDelete"), 6374, 9165);
}

} // namespace

frmDelete::frmDelete(const ItemDialogParts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmDelete>()), m_parts(parts),
      m_folders(parts.tables, parts.deletion, parts.move) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->Command1_0, m_ui->Command1_1);
    // Qt deletes the widget after each close, so every folder gets a newly built window.
    setAttribute(Qt::WA_DeleteOnClose);
    attachPicker(*m_ui->ctlItemSelect1, this, parts,
                 [this](DbMode mode, qint32 key, qint16 level, qint16 category) {
                     itemselected(mode, key, level, category);
                 });
    m_options = {m_ui->Option1_0, m_ui->Option1_1};
    for (int index = 0; index < m_options.size(); ++index)
        connect(m_options[index], &QRadioButton::clicked, this, [this, index] { chooseOption(index); });
    // A click on an option's label chooses the option.
    m_ui->lblReassignItems->installEventFilter(this);
    m_ui->lblDeleteItems->installEventFilter(this);
    // Command1_0 is OK. Every Command1_<n> up to the first missing number is connected, and
    // Command1_Click treats any index other than 0 as Cancel.
    for (int index = 0;; ++index) {
        auto* button = findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(index));
        if (!button)
            break;
        connect(button, &QPushButton::clicked, this, [this, index] { Command1_Click(index); });
    }
    Form_Load();
}

frmDelete::~frmDelete() = default;

void frmDelete::Form_Load() {
    runGuarded(kModule, QStringLiteral("Form_Load"), [this] {
        m_ui->txtCategorySelected->clear();
        platform::keepPlacement(*this, placement());
    });
}

void frmDelete::launch(qint32 lClipSourceKey, DbMode idbsavemode) {
    runGuarded(kModule, QStringLiteral("launch"), [&] {
        m_key = lClipSourceKey;
        m_mode = idbsavemode;
        setWindowTitle(m_folders.caption(m_key, m_mode));
        m_ui->ctlItemSelect1->launch();
        // Starting on delete-all keeps the picker disabled and OK enabled until the user chooses
        // to re-assign.
        chooseOption(kDeleteAll);
        showInFront(m_parts, *this);
    });
}

bool frmDelete::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_ui->lblReassignItems)
            chooseOption(kReassign);
        else if (watched == m_ui->lblDeleteItems)
            chooseOption(kDeleteAll);
    }
    // The click on the label is acted on at release and is not consumed, so the label still gets
    // the event.
    return QWidget::eventFilter(watched, event);
}

void frmDelete::chooseOption(int index) {
    m_options[index]->setChecked(true);
    const bool reassign = index == kReassign;
    m_ui->txtCategorySelected->setEnabled(reassign);
    if (reassign)
        m_ui->ctlItemSelect1->enable();
    else
        m_ui->ctlItemSelect1->disable();
    evaluateOk();
}

bool frmDelete::reassigning() const {
    return m_ui->Option1_0->isChecked();
}

void frmDelete::itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype) {
    // The pick is stored before evaluateOk runs, so the check sees the new destination.
    m_destination.pick(itemtype, lSelectedKey, iLevel, itexttype);
    bool strip = true;
    m_ui->txtCategorySelected->setText(
        m_parts.tables.getFullyQualifiedName(lSelectedKey, itemtype, strip, true));
    evaluateOk();
}

void frmDelete::evaluateOk() {
    // Re-assigning needs a folder to go to, and not the folder itself or one below it.
    m_ui->Command1_0->setEnabled(!reassigning() || m_folders.reassignAllowed(m_key, m_mode, m_destination));
}

void frmDelete::Command1_Click(int index) {
    runGuarded(kModule, QStringLiteral("Command1_Click"), [this, index] {
        if (index == 0)
            SaveAndExit();
        else
            close();
    });
}

void frmDelete::SaveAndExit() {
    runGuarded(kModule, QStringLiteral("SaveAndExit"), [this] {
        if (reassigning()) {
            // Checks the same rule as evaluateOk again, so a destination that is not allowed never
            // reaches reassign, even if OK is active.
            if (!m_folders.reassignAllowed(m_key, m_mode, m_destination))
                return;
            const MoveOutcome outcome = m_folders.reassign(m_key, m_mode, m_destination);
            // SourceGone is treated like Done and the window closes. Any other outcome keeps the
            // window open after the message.
            if (outcome != MoveOutcome::Done && outcome != MoveOutcome::SourceGone) {
                m_parts.messages.message(QStringLiteral(
                    "The folder could not be moved; it stays where it was with its children."));
                return;
            }
        } else if (!m_folders.deleteAll(m_key, m_mode)) {
            // On a failure the window stays open, so the user can try again or switch to the other
            // option.
            m_parts.messages.message(
                QStringLiteral("Not everything could be deleted; the folder keeps what is left in it."));
            return;
        }
        close();
    });
}

} // namespace mivora
