#pragma once

#include "startup/login/StartUpLogin.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class frmStartUp;
}

namespace mivora {

namespace platform {
class InstanceLock;
} // namespace platform

/// The login window, the program's first window. `load` reads the options and picks the database; the user
/// then logs in to it, and the window hands over through `loggedIn` and closes. The decisions are
/// StartUpLogin's; the window shows them. Every other way out (Cancel,
/// the window's close button, no typing for 30 ticks, no options file, no database) calls `exitProgram` once,
/// after which the window does nothing more.
class frmStartUp : public QWidget {
    Q_OBJECT
public:
    frmStartUp(Session& session, platform::UserMessages& messages, std::function<void()> exitProgram,
               std::function<void()> loggedIn, QWidget* parent = nullptr);
    ~frmStartUp() override;

    /// Whether another copy of the program runs for this user. The entry point asks this before it builds the
    /// window and ends silently when it is true; it keeps `lock` for the life of the process, since releasing
    /// it lets the next copy start.
    static bool AnotherInstanceRunning(platform::InstanceLock& lock);

    /// The window's load: the stored login name, version text, background picture, centring, showing, reading
    /// the options and choosing the database, starting the timer. False when the program must end instead
    /// (`exitProgram` has then been called).
    bool load();

    /// The background picture's file, empty when none was found.
    const QString& pictureFile() const { return m_pictureFile; }

public slots:
    /// One tick of `Timer1`; tests call it to run the clock.
    void tick();
    /// The Login button and the Enter key in the password box.
    void login();
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void textEdited();
    void choosePicture();
    void centreOnScreen();
    /// Ends the window without a login: calls `exitProgram` once and closes.
    void exitProgram();

    std::unique_ptr<Ui::frmStartUp> m_ui;
    StartUpLogin m_login;
    std::function<void()> m_exitProgram;
    std::function<void()> m_loggedIn;
    QTimer* m_timer;
    bool m_finished = false;
    QString m_pictureFile;
    QPixmap m_picture;
};

} // namespace mivora
