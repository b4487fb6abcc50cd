#pragma once

#include "common/DbMode.h"
#include "menus/gui/DispatcherParts.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QPropertyAnimation;
class QScreen;
class QTimer;

namespace Ui {
class frmMainForm;
}

namespace mivora {

class clsOptionsRead;

namespace platform {
class TrayIcon;
class WindowPlacement;
} // namespace platform

/// The full screen's size in twips (pixels × 1440 / the screen's logical dots per inch).
struct ScreenSize {
    qint32 width = 0;
    qint32 height = 0;
};

/// What the deferred-action timer does at its next tick. The code stays set after its action.
enum PendingAction : qint16 {
    kPendingNone = 0,
    kPendingItemProperties = 7,  ///< emit `openItemProperties` for the remembered request, then stop
    kPendingResized = 9,         ///< on tick counter 1 save the placement and go on as 10; else stop
    kPendingHideNotice = 10,     ///< hide the window when the tick counter is 5; keep ticking until then
    kPendingDisplayChanged = 11, ///< hide the window at once, then stop
};

/// The program's main window: hidden most of the time, it fades in at its saved place to show a notice in
/// `RichTextBox1` and hides itself again six deferred-action ticks later. It also carries the deferred-action
/// timer `Timer1`, the refresh timer `Timer2` and the tray icon. It opens no socket: the one the window
/// always had never sent or received, and the address it was asked for is the host's own.
///
/// The start-up work uses it in this order: construction (caption, top-most, timers stopped with their
/// intervals), `restoreAndShowSummary`, `startRefreshTimer` when the Shared database is in use,
/// `SystemTrayAddIcon`, `startDeferredTimer`. The window is a top-most tool window, so it stays off the task
/// bar, and showing it never takes the focus from the window the user works in (clicking into the text still
/// does).
class frmMainForm : public QWidget, public NoticeWindow {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxShownCharacters = 10000;
    /// The tick counter runs 0..kLastTick and then wraps; a notice hides on the tick that finds it at 5.
    static constexpr qint16 kLastTick = 5;
    static constexpr int kShowMilliseconds = 250;
    static constexpr int kHideMilliseconds = 600;
    /// Placement defaults in twips: a wide strip of about 80 columns of the notice font (the reasoning is
    /// beside `restorePlacement`).
    static constexpr qint32 kDefaultWidthTwips = 9420;
    static constexpr qint32 kDefaultHeightTwips = 3675;

    /// Takes `iopacity` from the options. `exitProgram` is the shutdown routine that the tick
    /// after `setExiting` runs before the window closes; ending the process is its owner's business (it may
    /// quit the event loop or schedule the window's deletion, but must not delete the window at once).
    explicit frmMainForm(const clsOptionsRead& options, std::function<void()> exitProgram = {},
                         QWidget* parent = nullptr);
    ~frmMainForm() override;

    // --- Notices

    /// Shows the first 10,000 characters of `text` (plain text; CR LF and lone CR break lines), fades the
    /// window in and arms the deferred-action timer to hide it again on the sixth tick.
    void ShowText(const QString& text) override;
    /// Brings the window into view with an effect: 0 just shows it; 1 grows from the top-left corner, 2 from
    /// the centre, 3 fades in from transparent, 4 grows from the bottom-right corner, 5 from the bottom edge,
    /// 6 from the top edge; each over 250 ms, ending at the opacity `iopacity`. A window already in view only
    /// gets its opacity back. Failures are ignored.
    void MainWindowShow(int effect);
    /// Shrinks the window to its centre over 600 ms and hides it; its size and place are back afterwards.
    void MainWindowHide();
    /// 0: no transparency at all; 1: opacity `iopacity`; 2: the window's background colour transparent.
    void SetWindowEffects(int effect);
    /// Window opacity = alpha / 255. An alpha outside 0..255 is logged (module "Win32.", procedure
    /// "SetOpacity", number 6) and leaves the window fully opaque; the result is then false.
    bool SetOpacity(int alpha);

    // --- The deferred-action timer `Timer1`

    qint16 pendingAction() const { return m_pendingAction; }
    void setPendingAction(qint16 code) { m_pendingAction = code; }
    qint16 tickCounter() const { return m_tickCounter; }
    /// Keeps a shown notice up for its full time again.
    void resetTickCounter() { m_tickCounter = 0; }
    void startDeferredTimer();
    void stopDeferredTimer() override;
    bool deferredTimerActive() const;
    /// Remembers the item, sets action 7 and starts the timer: the properties open once the menu has closed.
    void requestItemProperties(qint32 key, DbMode mode) override;
    bool isExiting() const override { return m_exiting; }
    /// The exiting flag; once set it stays set. The next tick then runs the shutdown.
    void setExiting() { m_exiting = true; }
    /// The "Exit" command: sets the exiting flag and starts the timer.
    void requestExit() override;
    quint64 shownWindowId() const override;

    // --- The refresh timer `Timer2`: each tick stops it and emits `refreshTick`; the receiver restarts it.

    void startRefreshTimer();
    void stopRefreshTimer();
    bool refreshTimerActive() const;

    // --- Screen and placement

    /// The screen size record as last computed (at construction and after each display change).
    ScreenSize screenSize() const { return m_screenSize; }
    /// The primary screen's full size in twips; zero when there is no screen (logged).
    static ScreenSize GetScreenCoordinates();
    /// Moves the window to the placement saved under "Mivora"/"frmMainForm." ("Left", "Top", "Height",
    /// "Width", twips), falling back per axis to the top-left corner and the default size when the saved
    /// rectangle would reach more than 300 twips past the screen.
    void restorePlacement();
    /// Writes the four placement values.
    void savePlacement();
    /// Where the placement is kept, with the window's default size.
    static platform::WindowPlacement placement();
    /// The start-up's look: hidden, opacity from `iopacity`, saved placement, then the hot-key summary shown.
    void restoreAndShowSummary(const QString& hotKeySummary);

    // --- Tray icon

    /// Shows the tray icon with the window's icon and the tooltip from
    /// "Mivora"/"SystemMessages"/"Options.Dat".
    bool SystemTrayAddIcon();
    /// Removes it; without an icon this only logs (module "Win32.", procedure "SystemTrayDeleteIcon").
    bool SystemTrayDeleteIcon();
    const platform::TrayIcon& trayIcon() const { return *m_tray; }

public slots:
    /// One tick of `Timer1`. Tests call it to run the clock.
    void deferredTick();
    /// The display changed: recompute the screen size and set action 11. The timer is not started here; a
    /// notice on screen, whose timer runs, goes away at its next tick.
    void displayChanged();

signals:
    /// Action 7: close the item-properties window if open and open it for this item.
    void openItemProperties(qint32 key, DbMode mode);
    void refreshTick();
    /// The right mouse button went down on the tray icon (the dispatcher opens the root menu).
    void trayRightButtonPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScreen(QScreen* screen);
    /// Sets the opacity from `alpha` without logging; false (and fully opaque) when out of range.
    bool applyOpacity(int alpha);
    void stopAnimations();
    void animateGeometry(const QRect& from, const QRect& to, int milliseconds);
    /// Sets a geometry of the effects' making, which is no user resize.
    void setOwnGeometry(const QRect& geometry);
    /// Where the window rests: its geometry, or the one it returns to after a geometry animation.
    QRect restingGeometry() const;

    std::unique_ptr<Ui::frmMainForm> m_ui;
    std::function<void()> m_exitProgram;
    int m_iopacity = 0;

    QTimer* m_timer1;
    QTimer* m_timer2;
    std::unique_ptr<platform::TrayIcon> m_tray;
    QPropertyAnimation* m_fade;
    QPropertyAnimation* m_geometryAnimation;
    QRect m_restingGeometry;
    bool m_hiding = false;
    bool m_restoreOnShow = false;
    bool m_ownGeometryChange = false;
    QPointer<QScreen> m_watchedScreen;

    qint16 m_pendingAction = kPendingNone;
    qint16 m_tickCounter = 0;
    bool m_exiting = false;
    qint32 m_propertiesKey = 0;
    DbMode m_propertiesMode = kModeBuiltIn;
    ScreenSize m_screenSize;
};

} // namespace mivora
