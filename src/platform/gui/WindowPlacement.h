#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace mivora::platform {

/// Sizes and positions in twips, the unit the stored placements use: 1440 to the logical inch.
namespace twips {
inline constexpr qint32 kPerInch = 1440;
/// How far a stored placement may reach past the full screen before it counts as off the screen.
inline constexpr qint32 kPlacementMargin = 300;
qint32 fromPixels(int pixels, qreal dotsPerInch);
int toPixels(qint32 twips, qreal dotsPerInch);
} // namespace twips

struct TwipSize {
    qint32 width = 0;
    qint32 height = 0;
};

struct TwipRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    bool operator==(const TwipRect&) const = default;
};

/// A window's saved placement: "Left", "Top", "Height" and "Width" in twips in the settings store, under the
/// window's own section. A placement saved on a larger screen (another monitor, another resolution) would put
/// the window where nobody sees it, so what is read is checked against the screen first.
class WindowPlacement {
public:
    /// `section` is the window's name ("frmAddItem") or its module section ("frmMainForm."); the defaults are
    /// the window's size in twips when nothing usable is stored.
    WindowPlacement(QString section, qint32 defaultWidth, qint32 defaultHeight,
                    QString application = QStringLiteral("Mivora"));

    /// The rule every window applies: the stored left and width are used only when left + width is at most
    /// the screen's width + 300, otherwise left 0 and the default width; top and height likewise, on their
    /// own.
    static TwipRect checked(const TwipRect& stored, const TwipSize& screen, qint32 defaultWidth,
                            qint32 defaultHeight);

    /// The stored placement (left 0, top 0 and the default size for what is missing), checked against
    /// `screen`.
    TwipRect read(const TwipSize& screen) const;
    void write(const TwipRect& placement) const;

    /// Moves and sizes the window to its stored placement, checked against the full screen it is on.
    void restore(QWidget& window) const;
    /// Stores where the window is now and its size.
    void save(const QWidget& window) const;

    /// Keys with a prefix ("ErrLeft", "ErrTop", ...) for a placement kept among other settings in a shared
    /// section, and the corner to use when nothing is stored.
    WindowPlacement withKeyPrefix(QString prefix) const;
    WindowPlacement withDefaultCorner(qint32 left, qint32 top) const;

    /// The full screen a window is on (the primary one without a window) in twips; empty without a screen.
    static TwipSize screenSize(const QWidget* window = nullptr);

private:
    QString m_section;
    QString m_application;
    qint32 m_defaultWidth;
    qint32 m_defaultHeight;
    QString m_keyPrefix;
    qint32 m_defaultLeft = 0;
    qint32 m_defaultTop = 0;
};

/// Where a window opens so that all of it, its frame included, lies in `available` (the screen without its
/// panels): a size too large for it shrinks, a position that would put a part outside moves in, and a window
/// at the screen's corner, where nothing was stored, is centred instead, as the notice stands in that corner
/// above everything. `wanted` is the frame's corner and the window's own size, as `move` and `resize` take
/// them.
QRect visiblePlacement(const QRect& wanted, const QRect& available, const QMargins& frame);

/// True when the program is a Wayland client. The compositor then decides where windows go, and a tiling one
/// (sway) stretches every window whose size may change over its part of the screen; a window of one fixed
/// size floats as on any other desktop.
bool compositorPlacesWindows();

/// Puts `window` where its placement was stored and stores it again each time the window closes (a dialog:
/// when it is finished), except while it is minimized, as that placement is not the one to come back to. The
/// window opens fully visible on its screen (`visiblePlacement`). Where the compositor places windows the
/// window floats at its own size, as a dialog does, rather than being tiled.
/// Called again on the same window (a window loaded anew each time it opens) it restores again and keeps
/// storing once, with the placement of the last call.
void keepPlacement(QWidget& window, const WindowPlacement& placement);

} // namespace mivora::platform
