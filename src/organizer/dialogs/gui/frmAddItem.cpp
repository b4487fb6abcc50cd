#include "organizer/dialogs/gui/frmAddItem.h"

#include "organizer/dialogs/HandlerGuard.h"
#include "organizer/tree/TreePlan.h"
#include "platform/Clipboard.h"
#include "platform/UserMessages.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "ui_frmAddItem.h"

#include <QKeyEvent>

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmAddItem.");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmAddItem"), 11160, 7410);
}

} // namespace

frmAddItem::frmAddItem(const ItemDialogParts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmAddItem>()), m_parts(parts),
      m_item(parts.tables, parts.database, parts.menus) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdAction_0, m_ui->cmdAction_1);
    // The title is followed by the text it names, then by what saves it; the location shown between them is
    // only read.
    m_ui->txtCategorySelected->setFocusPolicy(Qt::ClickFocus);
    setTabOrder(m_ui->txtUserDescription, m_ui->txtPreview);
    setTabOrder(m_ui->txtPreview, m_ui->chkEncrypt);
    setTabOrder(m_ui->chkEncrypt, m_ui->cmdAction_0);
    setTabOrder(m_ui->cmdAction_0, m_ui->cmdAction_1);
    setAttribute(Qt::WA_DeleteOnClose);
    attachPicker(*m_ui->ctlItemSelect1, this, parts,
                 [this](DbMode mode, qint32 key, qint16 level, qint16 category) {
                     itemselected(mode, key, level, category);
                 });
    connect(m_ui->ctlItemSelect1, &ctlItemSelect::NewDatabaseSelected, this,
            &frmAddItem::NewDatabaseSelected);
    connect(m_ui->txtUserDescription, &QLineEdit::textChanged, this, &frmAddItem::evaluatescreenrules);
    // Enter is looked at before the line edit sees it, so that it cannot reach a default button either.
    m_ui->txtUserDescription->installEventFilter(this);
    for (int index = 0;; ++index) {
        auto* button = findChild<QPushButton*>(QStringLiteral("cmdAction_%1").arg(index));
        if (!button)
            break;
        connect(button, &QPushButton::clicked, this, [this, index] { cmdAction_Click(index); });
    }
    Form_Load();
}

frmAddItem::~frmAddItem() = default;

void frmAddItem::Form_Load() {
    runGuarded(kModule, QStringLiteral("Form_Load"), [this] {
        m_ui->txtCategorySelected->clear();
        m_ui->txtPreview->clear();
        m_ui->txtUserDescription->clear();
        m_destination = {};
        platform::keepPlacement(*this, placement());
        evaluatescreenrules();
    });
}

void frmAddItem::launch() {
    runGuarded(kModule, QStringLiteral("Launch()"), [this] {
        const platform::ClipboardContent content = m_parts.clipboard.read();
        if (content.kind != platform::ClipboardContent::Kind::Text) {
            m_parts.messages.message(QStringLiteral("Only plain text can be saved."));
            close();
            return;
        }
        m_clipboardText = content.text;
        m_ui->txtPreview->setPlainText(platform::toSystemLineEnds(m_clipboardText));
        m_ui->ctlItemSelect1->launch();
        // The database the picker opened on, which is the one remembered once the user has picked a folder.
        presetEncrypt(m_ui->ctlItemSelect1->databaseMode(), false);
        evaluatescreenrules();
        showInFront(m_parts, *this);
        m_ui->txtUserDescription->setFocus();
    });
}

void frmAddItem::itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype) {
    m_destination.pick(itemtype, lSelectedKey, iLevel, itexttype);
    m_ui->txtCategorySelected->setText(tree::pickedLocation(m_parts.tables, lSelectedKey, itemtype));
    evaluatescreenrules();
}

void frmAddItem::NewDatabaseSelected(DbMode itemtype) {
    presetEncrypt(itemtype, m_ui->chkEncrypt->isChecked());
}

void frmAddItem::presetEncrypt(DbMode mode, bool otherwise) {
    // Scratch Pad picks no database: the box stays as the last database left it.
    if (mode != kModeShared && mode != kModePersonal) {
        m_ui->chkEncrypt->setChecked(otherwise);
        return;
    }
    const bool available = m_parts.database.enciphers(mode);
    m_ui->chkEncrypt->setEnabled(available);
    m_ui->chkEncrypt->setChecked(available && NewItem::encryptPreference(mode, otherwise));
    m_ui->lblNoEncryption->setText(available ? QString() : NewItem::noPassphraseHint(mode));
    m_ui->lblNoEncryption->setVisible(!available);
}

void frmAddItem::evaluatescreenrules() {
    m_ui->cmdAction_0->setEnabled(NewItem::okEnabled(m_ui->txtUserDescription->text(), m_destination));
}

bool frmAddItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->txtUserDescription && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded(kModule, QStringLiteral("txtUserDescription_KeyPress"), [this] {
                // Enter is OK: with OK unusable the window stays, so nothing typed is lost without a word.
                if (m_ui->cmdAction_0->isEnabled())
                    SaveAndExit();
            });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmAddItem::cmdAction_Click(int index) {
    runGuarded(kModule, QStringLiteral("cmdAction_Click"), [this, index] {
        if (index == 0)
            SaveAndExit();
        else
            close();
    });
}

void frmAddItem::SaveAndExit() {
    runGuarded(kModule, QStringLiteral("SaveAndExit"), [this] {
        if (!m_destination.isDatabaseFolder())
            return;
        const bool encrypt = m_ui->chkEncrypt->isChecked();
        // A box the user could not change says nothing about what they want once a passphrase is set.
        if (m_ui->chkEncrypt->isEnabled())
            NewItem::storeEncryptPreference(m_destination.mode, encrypt);
        // An unedited text is stored exactly as the clipboard held it, whatever the editor made of its line
        // ends.
        const QString shown = m_ui->txtPreview->toPlainText();
        const QString text = shown == platform::toSystemLineEnds(m_clipboardText)
                                 ? m_clipboardText
                                 : platform::toProgramLineEnds(shown);
        const NewItem::Outcome outcome =
            m_item.save(m_ui->txtUserDescription->text(), text, encrypt, m_destination);
        if (outcome != NewItem::Outcome::Saved) {
            // The window stays with everything typed, so the user can try again or copy it elsewhere.
            m_parts.messages.message(QStringLiteral("The item could not be saved."));
            return;
        }
        close();
    });
}

} // namespace mivora
