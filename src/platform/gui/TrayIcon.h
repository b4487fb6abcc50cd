#pragma once

#include "platform/host/HostAddress.h"

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace mivora::platform {

/// The program's icon in the notification area (the X11 system tray, through `QSystemTrayIcon`).
///
/// The original registered the icon with a callback message and read the mouse event from the callback's
/// second parameter; only 516, the right button going down, did anything. Here that press is the tray's
/// `Context` activation, which Qt reports on the press itself, and it comes out as `rightButtonPressed()`.
/// Every other activation (left click, double click, middle click) is dropped, as the other mouse messages
/// were.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    /// Step numbers of the failure records, in place of the system's error code.
    enum FailureStep : qint16 {
        kNoSystemTray = 1, ///< adding failed twice: nothing hosts tray icons on this display
        kNoIcon = 2,       ///< deleting while no icon is shown
    };

    /// Failures go to `log` in the " DLL:" form with module "Win32." (the platform layer sits below the error
    /// log; the program passes `HandleError`).
    explicit TrayIcon(FailureLog log, QObject* parent = nullptr);
    ~TrayIcon() override;

    /// `SystemTrayAddIcon`: removes an icon already shown, then shows `icon` with `toolTip`. When no tray
    /// takes it, lets pending events run and tries once more; a second failure is logged (procedure
    /// "SystemTrayAddIcon") and the result is false.
    bool add(const QIcon& icon, const QString& toolTip);
    /// `SystemTrayDeleteIcon`: removes the icon. With no icon shown this only logs (procedure
    /// "SystemTrayDeleteIcon") and returns false.
    bool remove();

    bool isShown() const { return m_icon != nullptr; }
    QString toolTip() const;
    void setToolTip(const QString& toolTip);
    /// The icon's rectangle on the screen, in device-independent pixels; empty when it is not shown or the
    /// tray host does not tell.
    QRect geometry() const;

    /// The program's own icon, drawn in code: a clipboard with a sheet of text, at the usual tray sizes.
    static QIcon programIcon();

signals:
    void rightButtonPressed();

private:
    bool tryShow(const QIcon& icon, const QString& toolTip);
    void discard();

    FailureLog m_log;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace mivora::platform
