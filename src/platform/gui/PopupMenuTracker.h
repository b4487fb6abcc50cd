#pragma once

#include "platform/MenuStore.h"

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <memory>
#include <vector>

class QEventLoop;
class QKeyEvent;
class QMouseEvent;

namespace mivora::platform {

class PopupMenuWidget;

/// Shows a menu of a MenuStore as a desktop popup menu and runs a modal loop until it closes.
///
/// The popup takes the keyboard and the pointer while it is open. Entries are laid out in the columns their
/// break styles ask for and drawn with the current widget style's menu primitives. Only the menus actually
/// opened become widgets, and the widgets are kept for the next time. How entries show: a caption as it is
/// ("&" included; text after a tab stands right-aligned), a disabled entry grayed and never highlighted, an
/// entry with a submenu with the style's arrow; an entry without caption shows nothing when it starts a
/// column and a separator line when it does not.
///
/// Notifications, in the order they arrive: `highlighted` while the user moves through the entries (also for
/// the entry that is finally chosen), `rightButtonUp` whenever the right button is released over an entry,
/// `menuLoopEnded` once the whole menu has closed, then - queued, so after `track()` has returned -
/// `commandChosen` when an enabled entry without submenu was chosen.
class PopupMenuTracker : public QObject {
    Q_OBJECT

public:
    /// Needs the QApplication: the first popup window is created here. The store must outlive the
    /// tracker. Entries are read when a menu opens, so the store may change between (and even during) tracks.
    explicit PopupMenuTracker(const MenuStore& store, QObject* parent = nullptr);
    ~PopupMenuTracker() override;

    /// Shows `menu` with its top-left corner at `globalPos` (moved where needed to stay on screen) and
    /// returns when it has closed: the chosen entry's identifier, or 0 when nothing was chosen. Returns 0 at
    /// once, without any notification, while another track is running or when `menu` is not a menu; a menu
    /// without entries to show closes at once (`menuLoopEnded` only).
    qint32 track(MenuHandle menu, const QPoint& globalPos);
    /// Ends a running track as if the user had pressed Escape on every level.
    void close();
    bool isTracking() const { return m_loop != nullptr; }

    /// How many levels are open: 0 when not tracking, 1 for the tracked menu, 2 with one submenu open, ...
    int openLevels() const { return m_open; }
    /// The widget of an open level (0 = the tracked menu), or nullptr: for tests and diagnostics.
    PopupMenuWidget* popup(int level) const;

signals:
    /// The highlight moved to entry `id` of `menu`; id 0 when it left the entries of `menu`.
    void highlighted(mivora::platform::MenuHandle menu, qint32 id);
    void rightButtonUp(mivora::platform::MenuHandle menu, qint32 id);
    void menuLoopEnded();
    void commandChosen(qint32 id);
    /// A level was shown; on a real display it is mapped a moment later.
    void popupShown(mivora::platform::MenuHandle menu, int level);

private:
    friend class PopupMenuWidget;

    void handleMouse(QMouseEvent* event);
    void handleKey(QKeyEvent* event);
    void popupHidden(int level);

    void mouseMoved(const QPoint& global);
    void mousePressed(const QPoint& global, Qt::MouseButton button);
    void mouseReleased(const QPoint& global, Qt::MouseButton button);
    /// The deepest open level whose window contains the point, or -1.
    int levelAt(const QPoint& global) const;

    void highlight(int level, int index);
    bool openSubmenu(int level, bool highlightFirst);
    void scheduleSubmenu(int level);
    void cancelPendingSubmenu();
    void openPendingSubmenu();
    void closeAbove(int level);
    /// Closes a submenu by keyboard; the parent's entry is highlighted again.
    void closeLevel(int level);
    void closeAll(qint32 result, bool chosen);
    bool showLevel(int level, MenuHandle menu, const QPoint& origin, const QRect& besideEntry);
    PopupMenuWidget& widgetFor(int level);

    const MenuStore& m_store;
    std::vector<std::unique_ptr<PopupMenuWidget>> m_widgets;
    std::vector<int> m_openedFrom; // per level: the parent's entry that opened it
    int m_open = 0;
    QEventLoop* m_loop = nullptr;
    qint32 m_result = 0;
    bool m_chosen = false;
    bool m_closing = false;
    bool m_hidingOurselves = false;
    bool m_pressed = false;
    QTimer m_submenuTimer;
    int m_pendingLevel = -1;
};

} // namespace mivora::platform
