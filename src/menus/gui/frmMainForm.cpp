#include "menus/gui/frmMainForm.h"

#include "common/ErrorLog.h"
#include "common/Version.h"
#include "common/clsOptionsRead.h"
#include "platform/SettingsStore.h"
#include "platform/gui/TrayIcon.h"
#include "platform/gui/WindowPlacement.h"
#include "ui_frmMainForm.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace mivora {
namespace {

const QString kApplication = QStringLiteral("Mivora");
const QString kSection = QStringLiteral("frmMainForm.");
const QString kModule = QStringLiteral("frmMainForm.");
constexpr int kDefaultTimerMaster = 1000;
constexpr int kDefaultTimerOnlineUserCheck = 15000;
constexpr qreal kFallbackDotsPerInch = 96.0;
using errors::kOverflow;

qreal dotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : kFallbackDotsPerInch;
}

QFont noticeFont() {
    QFont font(QStringLiteral("Courier New"));
    if (!QFontDatabase::families().contains(font.family(), Qt::CaseInsensitive))
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(8.5);
    return font;
}

// The program's texts end lines in CR LF; the text box breaks paragraphs on LF only.
QString withLineFeeds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool validAlpha(int alpha) {
    return alpha >= 0 && alpha <= 255;
}

} // namespace

frmMainForm::frmMainForm(const clsOptionsRead& options, std::function<void()> exitProgram, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::frmMainForm>()), m_exitProgram(std::move(exitProgram)),
      m_iopacity(options.iopacity), m_timer1(new QTimer(this)), m_timer2(new QTimer(this)),
      m_tray(std::make_unique<platform::TrayIcon>(&HandleError)),
      m_fade(new QPropertyAnimation(this, "windowOpacity", this)),
      m_geometryAnimation(new QPropertyAnimation(this, "geometry", this)) {
    m_ui->setupUi(this);
    // No minimise button: a notice the user minimised would have nowhere to come back from, there being no
    // task bar entry for a tool window.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // A notice must not pull the focus away from the window the user is about to paste into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(VersionText());
    setWindowIcon(platform::TrayIcon::programIcon());
    m_ui->RichTextBox1->setFont(noticeFont());
    m_ui->RichTextBox1->installEventFilter(this);
    m_ui->RichTextBox1->viewport()->installEventFilter(this);

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(platform::SettingsStore::readInt(
        kApplication, kSection, QStringLiteral("Timer Master"), kDefaultTimerMaster));
    connect(m_timer1, &QTimer::timeout, this, &frmMainForm::deferredTick);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(platform::SettingsStore::readInt(
        kApplication, kSection, QStringLiteral("Timer Online User Check"), kDefaultTimerOnlineUserCheck));
    connect(m_timer2, &QTimer::timeout, this, [this] {
        m_timer2->stop();
        emit refreshTick();
    });

    connect(m_tray.get(), &platform::TrayIcon::rightButtonPressed, this,
            &frmMainForm::trayRightButtonPressed);

    connect(m_geometryAnimation, &QPropertyAnimation::finished, this, [this] {
        if (m_hiding) {
            // The resting geometry goes back when the window is next shown: the window system may still
            // report sizes of the shrinking steps, which would overwrite it if it were put back now.
            m_hiding = false;
            m_restoreOnShow = true;
            hide();
            return;
        }
        m_restingGeometry = QRect();
    });

    m_screenSize = GetScreenCoordinates();
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
        watchScreen(screen);
        displayChanged();
    });
    watchScreen(QGuiApplication::primaryScreen());
}

frmMainForm::~frmMainForm() = default;

// --- Notices

void frmMainForm::ShowText(const QString& text) {
    QString shown = text.left(kMaxShownCharacters);
    // Never leave half of a character that needs two code units.
    if (!shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    m_ui->RichTextBox1->setPlainText(withLineFeeds(shown));
    m_tickCounter = 0;
    MainWindowShow(3);
    m_pendingAction = kPendingHideNotice;
    m_timer1->start();
}

void frmMainForm::MainWindowShow(int effect) {
    stopAnimations();
    // A minimised window still counts as visible, yet nobody sees it; the window manager may minimise it
    // even without a button for it.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Where the compositor places windows, a client can neither move its window nor change its size or
    // opacity for an effect: the notice simply appears.
    if (effect == 0 || platform::compositorPlacesWindows()) {
        show();
        return;
    }
    if (isVisible()) {
        // Already in view (a notice replacing a notice, as when browsing a menu): no new entrance.
        show();
        applyOpacity(m_iopacity);
        raise();
        return;
    }

    if (effect == 3) {
        const qreal target = validAlpha(m_iopacity) ? m_iopacity / 255.0 : 1.0;
        setWindowOpacity(0.0);
        show();
        raise();
        m_fade->setDuration(kShowMilliseconds);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(target);
        m_fade->start();
        return;
    }

    // Shown (still transparent) before the effect's rectangles are taken: only a shown window's geometry
    // allows for the frame that the window system puts around it.
    setWindowOpacity(0.0);
    show();
    raise();
    const QRect rest = geometry();
    QRect from;
    switch (effect) {
    case 1:
        from = QRect(rest.topLeft(), QSize(1, 1));
        break;
    case 2:
        from = QRect(rest.center(), QSize(1, 1));
        break;
    case 4:
        from = QRect(rest.bottomRight(), QSize(1, 1));
        break;
    case 5:
        from = QRect(rest.left(), rest.bottom(), rest.width(), 1);
        break;
    case 6:
        from = QRect(rest.left(), rest.top(), rest.width(), 1);
        break;
    default:
        break;
    }
    if (from.isValid()) {
        m_restingGeometry = rest;
        animateGeometry(from, rest, kShowMilliseconds);
        setOwnGeometry(from);
    }
    applyOpacity(m_iopacity);
}

void frmMainForm::MainWindowHide() {
    stopAnimations();
    if (!isVisible() || isMinimized() || platform::compositorPlacesWindows()) {
        hide();
        return;
    }
    // The opacity stays as it is while the window shrinks, so a translucent notice does not flash opaque.
    const QRect rest = geometry();
    m_restingGeometry = rest;
    m_hiding = true;
    animateGeometry(rest, QRect(rest.center(), QSize(1, 1)), kHideMilliseconds);
}

void frmMainForm::SetWindowEffects(int effect) {
    switch (effect) {
    case 0:
        setAttribute(Qt::WA_TranslucentBackground, false);
        setWindowOpacity(1.0);
        break;
    case 1:
        SetOpacity(m_iopacity);
        break;
    case 2:
        // The counterpart of a colour key on the window's background colour: the background is not painted,
        // the text box keeps its own.
        setAttribute(Qt::WA_TranslucentBackground, true);
        break;
    default:
        break;
    }
}

bool frmMainForm::SetOpacity(int alpha) {
    if (applyOpacity(alpha))
        return true;
    logFailure({QStringLiteral("Win32."), QStringLiteral("SetOpacity")},
               QStringLiteral("Overflow: opacity %1 is outside 0 to 255").arg(alpha), kOverflow, 1);
    return false;
}

bool frmMainForm::applyOpacity(int alpha) {
    const bool valid = validAlpha(alpha);
    if (!platform::compositorPlacesWindows())
        setWindowOpacity(valid ? alpha / 255.0 : 1.0);
    return valid;
}

void frmMainForm::stopAnimations() {
    m_fade->stop();
    if (m_geometryAnimation->state() != QAbstractAnimation::Stopped) {
        m_geometryAnimation->stop();
        setOwnGeometry(m_restingGeometry);
        m_restingGeometry = QRect();
    }
    m_hiding = false;
}

void frmMainForm::animateGeometry(const QRect& from, const QRect& to, int milliseconds) {
    m_geometryAnimation->setDuration(milliseconds);
    m_geometryAnimation->setStartValue(from);
    m_geometryAnimation->setEndValue(to);
    m_geometryAnimation->start();
}

void frmMainForm::setOwnGeometry(const QRect& geometry) {
    m_ownGeometryChange = true;
    setGeometry(geometry);
    m_ownGeometryChange = false;
}

QRect frmMainForm::restingGeometry() const {
    return m_restingGeometry.isValid() ? m_restingGeometry : geometry();
}

// --- The deferred-action timer

void frmMainForm::startDeferredTimer() {
    m_timer1->start();
}

void frmMainForm::stopDeferredTimer() {
    m_timer1->stop();
}

bool frmMainForm::deferredTimerActive() const {
    return m_timer1->isActive();
}

void frmMainForm::requestItemProperties(qint32 key, DbMode mode) {
    m_propertiesKey = key;
    m_propertiesMode = mode;
    m_pendingAction = kPendingItemProperties;
    m_timer1->start();
}

void frmMainForm::requestExit() {
    m_exiting = true;
    m_timer1->start();
}

quint64 frmMainForm::shownWindowId() const {
    return isVisible() ? quint64(internalWinId()) : 0;
}

void frmMainForm::deferredTick() {
    m_timer1->stop();
    if (m_pendingAction == kPendingNone && !m_exiting)
        return;
    try {
        if (m_exiting) {
            if (m_exitProgram)
                m_exitProgram();
            close();
            return;
        }
        bool keepTicking = false;
        switch (m_pendingAction) {
        case kPendingItemProperties:
            // The preview of the right-clicked item belongs to the menu that has closed, and this action
            // takes the place of the one that would have hidden it: left up, it would stay on top of the
            // properties for good.
            if (isVisible())
                MainWindowHide();
            emit openItemProperties(m_propertiesKey, m_propertiesMode);
            break;
        case kPendingResized:
            // Only a resize that arrives just after a notice started stands for the user's own sizing.
            if (m_tickCounter == 1) {
                savePlacement();
                m_pendingAction = kPendingHideNotice;
                keepTicking = true;
            }
            break;
        case kPendingHideNotice:
            if (m_tickCounter == kLastTick)
                MainWindowHide();
            else
                keepTicking = true;
            break;
        case kPendingDisplayChanged:
            stopAnimations();
            hide();
            break;
        default:
            break;
        }
        m_tickCounter = m_tickCounter >= kLastTick ? 0 : m_tickCounter + 1;
        if (keepTicking)
            m_timer1->start();
    } catch (const std::exception& error) {
        logFailure({kModule, QStringLiteral("Timer1_Timer")}, error);
    }
}

// --- The refresh timer

void frmMainForm::startRefreshTimer() {
    m_timer2->start();
}

void frmMainForm::stopRefreshTimer() {
    m_timer2->stop();
}

bool frmMainForm::refreshTimerActive() const {
    return m_timer2->isActive();
}

// --- Screen and placement

void frmMainForm::watchScreen(QScreen* screen) {
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::geometryChanged, this, &frmMainForm::displayChanged);
}

void frmMainForm::displayChanged() {
    m_screenSize = GetScreenCoordinates();
    m_pendingAction = kPendingDisplayChanged;
}

ScreenSize frmMainForm::GetScreenCoordinates() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        logFailure({QStringLiteral("Win32."), QStringLiteral("GetScreenCoordinates")},
                   QStringLiteral("No screen is attached DLL:"), 0, 1);
        return {};
    }
    const QSize size = screen->geometry().size();
    const qreal dpi = screen->logicalDotsPerInch();
    return {platform::twips::fromPixels(size.width(), dpi), platform::twips::fromPixels(size.height(), dpi)};
}

// The saved placement's defaults are given as Height 9420 and Width 3675 (the fallbacks say the same: width
// 3675, height 9420), which makes a strip about 245 pixels wide and 630 high. For a notice that shows lines
// of text that is the wrong way round; both numbers read as a swapped pair, so the window defaults to 9420
// twips wide (about 80 columns of the notice font) and 3675 high, and the fallbacks use the same size.
platform::WindowPlacement frmMainForm::placement() {
    return platform::WindowPlacement(kSection, kDefaultWidthTwips, kDefaultHeightTwips, kApplication);
}

void frmMainForm::restorePlacement() {
    const platform::TwipRect rect = placement().read({m_screenSize.width, m_screenSize.height});
    const qreal dpi = dotsPerInch();
    stopAnimations();
    m_restoreOnShow = false;
    m_restingGeometry = QRect();
    move(platform::twips::toPixels(rect.left, dpi), platform::twips::toPixels(rect.top, dpi));
    resize(platform::twips::toPixels(rect.width, dpi), platform::twips::toPixels(rect.height, dpi));
    // A tiling compositor would stretch the notice over the screen, and that size would be saved as the
    // user's; a notice of one size floats.
    if (platform::compositorPlacesWindows())
        setFixedSize(size());
}

void frmMainForm::savePlacement() {
    const QRect rest = restingGeometry();
    // The saved left and top are the frame's corner, as `move` takes them back.
    const QPoint corner = rest.topLeft() - (geometry().topLeft() - pos());
    const qreal dpi = dotsPerInch();
    placement().write(
        {platform::twips::fromPixels(corner.x(), dpi), platform::twips::fromPixels(corner.y(), dpi),
         platform::twips::fromPixels(rest.width(), dpi), platform::twips::fromPixels(rest.height(), dpi)});
}

void frmMainForm::restoreAndShowSummary(const QString& hotKeySummary) {
    hide();
    SetWindowEffects(1);
    restorePlacement();
    ShowText(hotKeySummary);
}

// --- Tray icon

bool frmMainForm::SystemTrayAddIcon() {
    // The original padded the tooltip with a NUL for a fixed-size field; a tooltip here is just text.
    const QString toolTip = platform::SettingsStore::read(kApplication, QStringLiteral("SystemMessages"),
                                                          QStringLiteral("Options.Dat"),
                                                          QStringLiteral("Right click Mivora icon for Menu"));
    return m_tray->add(windowIcon(), toolTip);
}

bool frmMainForm::SystemTrayDeleteIcon() {
    return m_tray->remove();
}

// --- Window events

void frmMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes that the show and hide effects step through are not the user's, nor is the size of a hidden
    // window, which the hide effect puts back.
    if (!isVisible() || isMinimized() || m_ownGeometryChange ||
        m_geometryAnimation->state() != QAbstractAnimation::Stopped)
        return;
    m_pendingAction = kPendingResized;
    m_timer1->start();
}

void frmMainForm::showEvent(QShowEvent* event) {
    // Sent before the window is mapped, so the resting geometry is in place before anything is seen.
    if (m_restoreOnShow) {
        m_restoreOnShow = false;
        setOwnGeometry(m_restingGeometry);
        m_restingGeometry = QRect();
    }
    QWidget::showEvent(event);
}

void frmMainForm::closeEvent(QCloseEvent* event) {
    if (m_exiting) {
        savePlacement();
        event->accept();
        return;
    }
    event->ignore();
    stopAnimations();
    hide();
}

bool frmMainForm::eventFilter(QObject* watched, QEvent* event) {
    const bool inText = watched == m_ui->RichTextBox1 || watched == m_ui->RichTextBox1->viewport();
    if (inText) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::FocusIn:
            // The user is reading: give the notice another six ticks.
            m_tickCounter = 0;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mivora
