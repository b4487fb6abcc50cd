/*
 * Reads, checks and stores window placements in twips through SettingsStore, and keeps restored
 * windows fully visible on their screen. keepPlacement restores the stored placement and fits it
 * into the screen's available area with visiblePlacement. It then attaches one PlacementKeeper per
 * window, found again by object name. The keeper saves the placement when the window closes, or
 * when a dialog finishes, and on Wayland briefly fixes the window's size when it is shown. Every
 * read passes through checked, which resets an axis that reaches past the screen plus
 * kPlacementMargin to its default.
 */
#include "platform/gui/WindowPlacement.h"

#include "platform/SettingsStore.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace mivora::platform {
namespace {

// Falls back to the primary screen for a null window or one not yet on a screen; the result is
// still null when no screen exists.
const QScreen* screenOf(const QWidget* window) {
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

qreal dotsPerInch(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    // 96 stands in when there is no screen, so the twips conversions never divide by zero.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// keepPlacement looks up this name among the window's direct children to reuse an existing keeper.
const QString kKeeperName = QStringLiteral("mivoraPlacementKeeper");

// A window manager's frame as most draw it: a title bar above and thin borders.
constexpr QMargins kFrameAllowance(4, 30, 4, 4);

/// Lives as a child of its window and stores the window's placement when it closes.
class PlacementKeeper final : public QObject {
public:
    PlacementKeeper(QWidget& window, WindowPlacement placement)
        : QObject(&window), m_window(window), m_placement(std::move(placement)) {
        setObjectName(kKeeperName);
        // A dialog that is accepted or rejected is hidden without a close event.
        m_dialog = qobject_cast<QDialog*>(&window) != nullptr;
        // For a dialog the close event is ignored in eventFilter, so each ending is stored once,
        // through finished.
        if (m_dialog)
            connect(static_cast<QDialog*>(&window), &QDialog::finished, this, [this] { store(); });
        window.installEventFilter(this);
    }

    void setPlacement(WindowPlacement placement) { m_placement = std::move(placement); }

protected:
    // Always returns false, so the window still receives and handles every event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window)
            return false;
        if (event->type() == QEvent::Close && !m_dialog)
            store();
        else if (event->type() == QEvent::Show && compositorPlacesWindows())
            floatWhenMapped();
        return false;
    }

private:
    void store() const {
        // A minimized window's geometry is not the one to reopen at, so nothing is written then.
        if (!m_window.isMinimized())
            m_placement.save(m_window);
    }

    /// A tiling compositor decides once, when the window is mapped, whether it floats, and floats a window of
    /// one fixed size: fixed for that moment, the window opens at its own size as on any other desktop, and
    /// then may be resized again.
    void floatWhenMapped() {
        // Guards against a second Show within the interval, which would otherwise capture the
        // fixed size as the minimum and maximum to restore.
        if (m_floating)
            return;
        m_floating = true;
        const QSize minimum = m_window.minimumSize();
        const QSize maximum = m_window.maximumSize();
        // setFixedSize overwrites both limits, so the original ones were captured first and are
        // put back after kMappedWithinMs.
        m_window.setFixedSize(m_window.size());
        QTimer::singleShot(kMappedWithinMs, this, [this, minimum, maximum] {
            m_window.setMinimumSize(minimum);
            m_window.setMaximumSize(maximum);
            m_floating = false;
        });
    }

    static constexpr int kMappedWithinMs = 1000;
    QWidget& m_window;
    WindowPlacement m_placement;
    bool m_dialog = false;
    bool m_floating = false;
};

} // namespace

// Example: available (0,0,1920,1040), frame (4,30,4,4) and wanted (1500,700,800,600). The room is
// 1912 by 1006, so the size stays, and the framed size is 808 by 634. Left is clamped to
// 1919+1-808 = 1112 and top to 1039+1-634 = 406.
QRect visiblePlacement(const QRect& wanted, const QRect& available, const QMargins& frame) {
    const QRect room = available.marginsRemoved(frame);
    // When the frame leaves no room, for example on a tiny screen, the wanted rectangle is
    // returned unchanged.
    if (room.isEmpty())
        return wanted;
    // Width and height are shrunk separately, so a window too wide but not too tall keeps its
    // height.
    QRect result(wanted.topLeft(), wanted.size().boundedTo(room.size()));
    const int frameWidth = result.width() + frame.left() + frame.right();
    const int frameHeight = result.height() + frame.top() + frame.bottom();
    // Centred with its frame: with the numbers above and wanted (0,0,800,600), the window goes to
    // (556, 203).
    if (wanted.topLeft() == QPoint(0, 0)) {
        result.moveTo(available.left() + (available.width() - frameWidth) / 2,
                      available.top() + (available.height() - frameHeight) / 2);
        return result;
    }
    // Because the size is bounded to the room, the framed width never exceeds the available width,
    // so the upper bound is never below the lower one, as std::clamp requires.
    result.moveTo(std::clamp(result.left(), available.left(), available.right() + 1 - frameWidth),
                  std::clamp(result.top(), available.top(), available.bottom() + 1 - frameHeight));
    return result;
}

bool compositorPlacesWindows() {
    // Matches "wayland" and its variants such as "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void keepPlacement(QWidget& window, const WindowPlacement& placement) {
    placement.restore(window);
    if (const QScreen* screen = screenOf(&window)) {
        // Before the window first shows its frame is not known: room for a title bar is kept.
        const QRect inner = window.geometry();
        const QRect outer = window.frameGeometry();
        // The margins come from the difference between the two rectangles: an inner corner at
        // (104,130) and an outer one at (100,100) give a left margin of 4 and a top margin of 30.
        const QMargins frame = window.isVisible() && outer != inner
                                   ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                              outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                   : kFrameAllowance;
        const QRect placed =
            visiblePlacement(QRect(window.pos(), window.size().expandedTo(window.minimumSizeHint())),
                             screen->availableGeometry(), frame);
        window.move(placed.topLeft());
        window.resize(placed.size());
    }
    auto* keeper =
        dynamic_cast<PlacementKeeper*>(window.findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly));
    if (keeper)
        keeper->setPlacement(placement);
    else
        new PlacementKeeper(window, placement);
}

qint32 twips::fromPixels(int pixels, qreal dotsPerInch) {
    // Example: 800 pixels at 96 dpi give 800 × 1440 / 96 = 12000 twips; at 144 dpi they give 8000.
    return qRound(pixels * kPerInch / dotsPerInch);
}

int twips::toPixels(qint32 twips, qreal dotsPerInch) {
    return qRound(twips * dotsPerInch / kPerInch);
}

WindowPlacement::WindowPlacement(QString section, qint32 defaultWidth, qint32 defaultHeight,
                                 QString application)
    : m_section(std::move(section)), m_application(std::move(application)), m_defaultWidth(defaultWidth),
      m_defaultHeight(defaultHeight) {
}

TwipRect WindowPlacement::checked(const TwipRect& stored, const TwipSize& screen, qint32 defaultWidth,
                                  qint32 defaultHeight) {
    TwipRect result = stored;
    // In 64 bits: a stored value near the limit must not wrap round into a placement that looks fine.
    if (qint64(stored.left) + stored.width > qint64(screen.width) + twips::kPlacementMargin) {
        result.left = 0;
        result.width = defaultWidth;
    }
    if (qint64(stored.top) + stored.height > qint64(screen.height) + twips::kPlacementMargin) {
        result.top = 0;
        result.height = defaultHeight;
    }
    return result;
}

WindowPlacement WindowPlacement::withKeyPrefix(QString prefix) const {
    WindowPlacement changed = *this;
    changed.m_keyPrefix = std::move(prefix);
    return changed;
}

WindowPlacement WindowPlacement::withDefaultCorner(qint32 left, qint32 top) const {
    WindowPlacement changed = *this;
    changed.m_defaultLeft = left;
    changed.m_defaultTop = top;
    return changed;
}

TwipRect WindowPlacement::read(const TwipSize& screen) const {
    auto value = [this](const char* key, qint32 fallback) {
        return SettingsStore::readInt(m_application, m_section, m_keyPrefix + QLatin1String(key), fallback);
    };
    // A missing key yields the default corner or size, which then passes the same check.
    const TwipRect stored{value("Left", m_defaultLeft), value("Top", m_defaultTop),
                          value("Width", m_defaultWidth), value("Height", m_defaultHeight)};
    return checked(stored, screen, m_defaultWidth, m_defaultHeight);
}

void WindowPlacement::write(const TwipRect& placement) const {
    auto value = [this](const char* key, qint32 twips) {
        SettingsStore::write(m_application, m_section, m_keyPrefix + QLatin1String(key),
                             QString::number(twips));
    };
    value("Left", placement.left);
    value("Top", placement.top);
    value("Height", placement.height);
    value("Width", placement.width);
}

void WindowPlacement::restore(QWidget& window) const {
    // The check uses the full screen size; the panels in the available area are handled later, by
    // visiblePlacement in keepPlacement.
    const TwipRect placement = read(screenSize(&window));
    const qreal dpi = dotsPerInch(&window);
    // Left and top are the frame's corner, as `pos` gives them back when saving; the size is the window's
    // own.
    window.move(twips::toPixels(placement.left, dpi), twips::toPixels(placement.top, dpi));
    window.resize(twips::toPixels(placement.width, dpi), twips::toPixels(placement.height, dpi));
}

void WindowPlacement::save(const QWidget& window) const {
    const qreal dpi = dotsPerInch(&window);
    write({twips::fromPixels(window.x(), dpi), twips::fromPixels(window.y(), dpi),
           twips::fromPixels(window.width(), dpi), twips::fromPixels(window.height(), dpi)});
}

TwipSize WindowPlacement::screenSize(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    // A zero size makes checked reset any axis whose end lies past 300 twips.
    if (!screen)
        return {};
    const QSize size = screen->geometry().size();
    const qreal dpi = screen->logicalDotsPerInch();
    return {twips::fromPixels(size.width(), dpi), twips::fromPixels(size.height(), dpi)};
}

} // namespace mivora::platform
