/*
 * Shows UserManagement's answers for the chosen database. load fills the database list and looks
 * the user up once. Each change of database refills both boxes from UserManagement, and every edit
 * asks again whether OK may save.
 */
#include "startup/gui/frmUserManagement.h"

#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "ui_frmUserManagement.h"

namespace mivora {
namespace {

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmUserManagement"), 6540, 3720);
}

} // namespace

frmUserManagement::frmUserManagement(Session& session, platform::UserMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmUserManagement>()),
      m_users(session, messages) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdOK, m_ui->cmdCancel);
    m_ui->txtConnString->hide();
    connect(m_ui->Combo1, &QComboBox::currentTextChanged, this, &frmUserManagement::chooseDatabase);
    connect(m_ui->txtUser, &QLineEdit::textChanged, this, &frmUserManagement::updateSave);
    connect(m_ui->txtPassword, &QLineEdit::textChanged, this, &frmUserManagement::updateSave);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmUserManagement::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmUserManagement::cancel);
}

frmUserManagement::~frmUserManagement() = default;

void frmUserManagement::load() {
    m_ui->txtConnString->clear();
    m_ui->txtUser->clear();
    m_ui->txtPassword->clear();
    {
        // Blocked so that clearing and filling the list does not call chooseDatabase for each
        // change; it is called once below with the item left current.
        const QSignalBlocker quiet(m_ui->Combo1);
        m_ui->Combo1->clear();
        m_ui->Combo1->addItems(m_users.databases());
    }
    platform::keepPlacement(*this, placement());
    chooseDatabase(m_ui->Combo1->currentText());
}

void frmUserManagement::chooseDatabase(const QString& database) {
    // What the boxes held belongs to the database chosen before; it must not be saved into this one.
    m_ui->txtUser->clear();
    m_ui->txtPassword->clear();
    // The boxes take what UserManagement returns for the new database. updateSave runs after them
    // even when setText emitted nothing.
    const UserManagement::Shown shown = m_users.choose(database);
    m_ui->txtUser->setText(shown.user);
    m_ui->txtPassword->setText(shown.password);
    updateSave();
}

void frmUserManagement::updateSave() {
    // Called from both boxes' edits and after each database choice, so the button follows what the
    // boxes hold after either.
    m_ui->cmdOK->setEnabled(m_users.saveEnabled(m_ui->txtUser->text(), m_ui->txtPassword->text()));
}

void frmUserManagement::save() {
    // On a failure the window stays, so that what was typed can be saved again.
    if (m_users.save(m_ui->txtUser->text(), m_ui->txtPassword->text()))
        close();
}

void frmUserManagement::cancel() {
    close();
}

} // namespace mivora
