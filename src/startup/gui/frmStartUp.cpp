/*
 * Runs the login window on StartUpLogin's answers. load shows the window and starts the timer only
 * when the options and a database were found. Each tick asks StartUpLogin whether to show the
 * frame or end. login and the exit paths hand over through the two callbacks. Whichever of them
 * runs first sets m_finished, and from then on every slot and the close event do nothing more.
 */
#include "startup/gui/frmStartUp.h"

#include "common/Version.h"
#include "platform/Paths.h"
#include "platform/host/InstanceLock.h"
#include "ui_frmStartUp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>

namespace mivora {

frmStartUp::frmStartUp(Session& session, platform::UserMessages& messages, std::function<void()> exitProgram,
                       std::function<void()> loggedIn, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::frmStartUp>()), m_login(session, messages),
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
    m_ui->txtLogin->setText(StartUpLogin::storedLoginName());
    // setText emits textChanged only when the text changes, so this call sets the Login button for
    // the stored name either way.
    textEdited();

    m_ui->lblStatus->hide();
    m_ui->StatusBar1->showMessage(VersionText());

    choosePicture();
    // A tiling compositor floats a window whose size cannot change; otherwise it stretches the login over the
    // whole screen.
    setFixedSize(size());
    centreOnScreen();
    show();
    // Lets the window paint before m_login.load, which reads the options and tries the databases
    // while the window waits.
    QCoreApplication::processEvents();

    const QString caption = m_login.load();
    if (caption.isEmpty()) {
        exitProgram();
        return false;
    }
    m_ui->frameLogin->setTitle(caption);
    m_ui->lblStatus->setText(m_login.notice());
    m_ui->lblStatus->setVisible(!m_login.notice().isEmpty());
    m_timer->setInterval(StartUpLogin::tickInterval());
    m_timer->start();
    return true;
}

void frmStartUp::choosePicture() {
    // bounded(1, 6) gives 1 to 5, so n = 3 names images/mivora3.jpg under the resource folder. A
    // missing or unreadable file leaves the picture null and pictureFile empty, and paintEvent
    // then draws nothing.
    const int n = QRandomGenerator::global()->bounded(1, 6);
    const QString file = platform::Paths::resourceFolder() + QStringLiteral("/images/mivora") +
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
    // The timer is stopped while StartUpLogin decides and started again after, so the next
    // interval counts from the end of this tick; on Exit it stays stopped. With the default 1000
    // ms and no typing, the frame shows at the second tick and the window ends at the 31st.
    m_timer->stop();
    switch (m_login.tick()) {
    case StartUpLogin::Tick::Exit:
        exitProgram();
        return;
    case StartUpLogin::Tick::ShowFrame:
        m_ui->frameLogin->show();
        m_ui->txtPassword->setFocus();
        break;
    case StartUpLogin::Tick::KeepTicking:
        break;
    }
    m_timer->start();
}

void frmStartUp::textEdited() {
    m_login.textEdited();
    m_ui->cmdLogin->setEnabled(StartUpLogin::loginEnabled(m_ui->txtLogin->text()));
}

void frmStartUp::login() {
    if (m_finished)
        return;
    const StartUpLogin::Attempt attempt = m_login.login(m_ui->txtLogin->text(), m_ui->txtPassword->text());
    if (attempt.result != StartUpLogin::Attempt::Result::LoggedIn) {
        m_ui->lblStatus->setText(attempt.status);
        m_ui->lblStatus->show();
        // A name that is not found keeps both boxes for correcting; a wrong password clears only
        // the password box.
        if (attempt.result == StartUpLogin::Attempt::Result::WrongPassword) {
            m_ui->txtPassword->clear();
            m_ui->txtPassword->setFocus();
        }
        return;
    }
    // Set before close so that closeEvent does not take this close for an exit without a login.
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
    // Lets the hidden frame leave the screen before the exit callback runs.
    QCoreApplication::processEvents();
    exitProgram();
}

void frmStartUp::exitProgram() {
    if (m_finished)
        return;
    // Set before close, so the closeEvent that close triggers finds m_finished and does not call
    // this again.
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
    // A click shows the login frame at once instead of waiting for the second tick.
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
