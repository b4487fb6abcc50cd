#include "startup/gui/frmStartUp.h"

#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/UserMessages.h"
#include "platform/host/HostAddress.h"
#include "platform/host/InstanceLock.h"
#include "common/ErrorLog.h"
#include "common/Session.h"
#include "common/Version.h"
#include "startup/login/UserDatabase.h"
#include "ui_frmStartUp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>

namespace mivora {
namespace {

const QString kApplication = QStringLiteral("Mivora");
constexpr int kTickShowingTheFrame = 2;
constexpr int kTickAfterTyping = 3;
constexpr int kLastTick = 30;

// Passwords are compared without surrounding blanks; a blank is the space character only, so a tab or a line
// break stays part of the password.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

frmStartUp::frmStartUp(Session& session, platform::UserMessages& messages, std::function<void()> exitProgram,
                       std::function<void()> loggedIn, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::frmStartUp>()), m_session(session), m_messages(messages),
      m_exitProgram(std::move(exitProgram)), m_loggedIn(std::move(loggedIn)), m_timer(new QTimer(this)) {
    m_ui->setupUi(this);
    m_ui->frameLogin->hide();
    m_timer->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer, &QTimer::timeout, this, &frmStartUp::tick);
    connect(m_ui->txtLogin, &QLineEdit::textChanged, this, &frmStartUp::textEdited);
    connect(m_ui->txtPassword, &QLineEdit::textChanged, this, &frmStartUp::textEdited);
    connect(m_ui->txtPassword, &QLineEdit::returnPressed, this, &frmStartUp::login);
    connect(m_ui->cmdLogin, &QPushButton::clicked, this, &frmStartUp::login);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmStartUp::cancel);
}

frmStartUp::~frmStartUp() = default;

bool frmStartUp::AnotherInstanceRunning(platform::InstanceLock& lock) {
    return !lock.tryLock();
}

bool frmStartUp::load() {
    m_timer->stop();
    m_ui->txtLogin->setText(platform::SettingsStore::read(
        kApplication, QStringLiteral("Login"), QStringLiteral("LoginName"), QStringLiteral("admin")));
    textEdited();

    m_ui->lblStatus->hide();
    m_ui->StatusBar1->showMessage(VersionText());

    choosePicture();
    centreOnScreen();
    show();
    QCoreApplication::processEvents();

    m_ticks = 0;
    m_session.options = clsOptionsRead();
    if (m_session.options.init(&m_messages) == clsOptionsRead::InitResult::MustExit) {
        exitProgram();
        return false;
    }

    if (m_session.options.bSharedUse) {
        m_ui->frameLogin->setTitle(QStringLiteral("Login credentials (Shared)"));
    } else if (!m_session.options.verifypersonalconnection()) {
        const QString lineBreak = QStringLiteral("\n");
        m_messages.message(
            QStringLiteral("Neither the Shared or the Personal databases can be opened.  ") + lineBreak +
            lineBreak + QStringLiteral("Please ensure that the options.dat file is located at [") +
            platform::Paths::profileFolder() + QStringLiteral("/My Documents/mivora/options.dat") +
            QStringLiteral("] and in working order.") + lineBreak +
            QStringLiteral("Also ensure that the databases are located at [") +
            m_session.options.sPersonalDataSource + QStringLiteral("]"));
        exitProgram();
        return false;
    } else {
        m_ui->frameLogin->setTitle(QStringLiteral("Login credentials (Personal)"));
    }

    m_timer->setInterval(platform::SettingsStore::readInt(kApplication, QStringLiteral("Win32."),
                                                          QStringLiteral("Timer Master"), 1000));
    m_timer->start();
    return true;
}

void frmStartUp::choosePicture() {
    const int n = QRandomGenerator::global()->bounded(1, 6);
    const QString file = platform::Paths::programFolder() + QStringLiteral("/images/mivora") +
                         QString::number(n) + QStringLiteral(".jpg");
    m_pictureFile.clear();
    m_picture = QPixmap();
    if (QFileInfo::exists(file) && m_picture.load(file))
        m_pictureFile = file;
    update();
}

void frmStartUp::centreOnScreen() {
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmStartUp::tick() {
    if (m_finished)
        return;
    m_timer->stop();
    ++m_ticks;
    if (m_ticks == kTickShowingTheFrame) {
        m_ui->frameLogin->show();
        m_ui->txtPassword->setFocus();
    }
    if (m_ticks > kLastTick) {
        // Nobody logged in: the program does not linger at its login.
        exitProgram();
        return;
    }
    m_timer->start();
}

void frmStartUp::textEdited() {
    // Typing keeps the window alive, and the frame, already shown, is not shown again by the clock.
    m_ticks = kTickAfterTyping;
    m_ui->cmdLogin->setEnabled(!m_ui->txtLogin->text().isEmpty());
}

void frmStartUp::showStatus(const QString& text) {
    m_ui->lblStatus->setText(text);
    m_ui->lblStatus->show();
}

void frmStartUp::login() {
    if (m_finished)
        return;
    m_session.encryption = clsEncryption();
    const qint32 mode = m_session.options.bSharedUse ? kModeShared : kModePersonal;
    const QString name = m_ui->txtLogin->text();
    const std::optional<clsMivoUsers> user = GetPassword(m_session, mode, name, &m_messages);
    m_session.encryption.Password = m_session.passphrase(mode);
    if (!user) {
        showStatus(QStringLiteral("User Not Found. Also check settings."));
        return;
    }

    QString expected;
    if (!user->userpassword.isEmpty()) {
        m_session.encryption.InBuffer = user->userpassword;
        m_session.encryption.Decrypt();
        expected = m_session.encryption.OutBuffer();
    }
    if (trimBlanks(m_ui->txtPassword->text()) != trimBlanks(expected)) {
        showStatus(QStringLiteral("Invalid Password. Also check passphrase."));
        m_ui->txtPassword->clear();
        m_ui->txtPassword->setFocus();
        return;
    }

    platform::SettingsStore::write(kApplication, QStringLiteral("Login"), QStringLiteral("LoginName"), name);
    DBDeleteRegistry(m_session, mode, user->Userid);
    DBInsertRegistry(m_session, mode, user->Userid, platform::GetIPAddress(&HandleError));
    m_session.dbModeInUse = mode;
    m_session.user = *user;

    m_finished = true;
    m_timer->stop();
    if (m_loggedIn)
        m_loggedIn();
    close();
}

void frmStartUp::cancel() {
    if (m_finished)
        return;
    m_ui->frameLogin->hide();
    QCoreApplication::processEvents();
    exitProgram();
}

void frmStartUp::exitProgram() {
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    if (m_exitProgram)
        m_exitProgram();
    close();
}

void frmStartUp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_picture.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }
}

void frmStartUp::mousePressEvent(QMouseEvent* event) {
    m_ui->frameLogin->show();
    QWidget::mousePressEvent(event);
}

void frmStartUp::mouseDoubleClickEvent(QMouseEvent* event) {
    m_ui->frameLogin->show();
    QWidget::mouseDoubleClickEvent(event);
}

void frmStartUp::closeEvent(QCloseEvent* event) {
    // Closing the window without a login is one more way of leaving it, and ends the program like the others.
    if (!m_finished)
        exitProgram();
    event->accept();
}

} // namespace mivora
