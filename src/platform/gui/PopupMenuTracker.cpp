#include "platform/gui/PopupMenuTracker.h"

#include "platform/gui/PopupMenuWidget.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace mivora::platform {
namespace {

bool showsSomething(const std::vector<MenuEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const MenuEntry& e) {
        return !e.text.isEmpty() || e.breakKind == EntryBreak::None;
    });
}

QRect screenGeometryAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

PopupMenuTracker::PopupMenuTracker(const MenuStore& store, QObject* parent)
    : QObject(parent), m_store(store) {
    m_submenuTimer.setSingleShot(true);
    connect(&m_submenuTimer, &QTimer::timeout, this, &PopupMenuTracker::openPendingSubmenu);
    // Creating the native window costs more than showing it; the first menu should not pay for it.
    widgetFor(0).winId();
}

PopupMenuTracker::~PopupMenuTracker() {
    m_closing = true;
    m_hidingOurselves = true;
    if (m_loop)
        m_loop->exit();
    for (auto& widget : m_widgets)
        widget->hide();
}

PopupMenuWidget* PopupMenuTracker::popup(int level) const {
    return level >= 0 && level < m_open ? m_widgets[static_cast<std::size_t>(level)].get() : nullptr;
}

PopupMenuWidget& PopupMenuTracker::widgetFor(int level) {
    while (static_cast<int>(m_widgets.size()) <= level) {
        m_widgets.push_back(std::make_unique<PopupMenuWidget>(*this, static_cast<int>(m_widgets.size())));
        m_openedFrom.push_back(-1);
    }
    return *m_widgets[static_cast<std::size_t>(level)];
}

qint32 PopupMenuTracker::track(MenuHandle menu, const QPoint& globalPos) {
    if (m_loop || !m_store.isMenu(menu))
        return 0;
    QEventLoop loop;
    m_loop = &loop;
    m_result = 0;
    m_chosen = false;
    m_closing = false;
    m_pressed = false;
    m_open = 0;
    m_pendingLevel = -1;
    QPointer<PopupMenuTracker> guard(this);
    // Whoever handles popupShown may already have closed the menu; then there is no loop to run.
    if (showLevel(0, menu, globalPos, QRect()) && !m_closing)
        loop.exec();
    if (!guard)
        return 0;
    m_loop = nullptr;
    // The loop also ends when the application quits; the popups must not outlive it.
    if (!m_closing)
        closeAll(0, false);
    const qint32 result = m_result;
    const bool chosen = m_chosen;
    emit menuLoopEnded();
    if (chosen && guard) {
        // As on the original platform the command arrives after the loop, when the caller is back in its own.
        QMetaObject::invokeMethod(
            this, [this, result] { emit commandChosen(result); }, Qt::QueuedConnection);
    }
    return result;
}

void PopupMenuTracker::close() {
    if (m_loop && !m_closing)
        closeAll(0, false);
}

bool PopupMenuTracker::showLevel(int level, MenuHandle menu, const QPoint& origin, const QRect& besideEntry) {
    std::vector<MenuEntry> entries = m_store.entries(menu);
    if (!showsSomething(entries))
        return false;
    const QRect screen = screenGeometryAt(origin);
    PopupMenuWidget& widget = widgetFor(level);
    widget.setEntries(menu, std::move(entries), screen);
    const QSize size = widget.size();
    const int frame = widget.style()->pixelMetric(QStyle::PM_MenuDesktopFrameWidth, nullptr, &widget);
    const int left = screen.left() + frame;
    const int top = screen.top() + frame;
    const int right = screen.right() + 1 - frame; // one past
    const int bottom = screen.bottom() + 1 - frame;
    QPoint pos = origin;
    if (besideEntry.isNull()) {
        // The tracked menu: shifted left at the right edge, flipped above the point at the bottom.
        if (pos.x() + size.width() > right)
            pos.setX(right - size.width());
        if (pos.y() + size.height() > bottom) {
            pos.setY(origin.y() - size.height());
            if (pos.y() < top)
                pos.setY(bottom - size.height());
        }
    } else {
        // A submenu: beside its entry with its first entry level with it, else on the entry's left.
        const int overlap = widget.style()->pixelMetric(QStyle::PM_SubMenuOverlap, nullptr, &widget);
        const int first = widget.firstSelectable() >= 0 ? widget.firstSelectable() : 0;
        const int firstTop = widget.entryRect(first).isNull() ? 0 : widget.entryRect(first).top();
        pos = QPoint(besideEntry.right() + 1 + overlap, besideEntry.top() - firstTop);
        if (pos.x() + size.width() > right) {
            pos.setX(besideEntry.left() - size.width());
            if (pos.x() < left)
                pos.setX(right - size.width());
        }
        if (pos.y() + size.height() > bottom)
            pos.setY(bottom - size.height());
    }
    pos.setX(std::max(pos.x(), left));
    pos.setY(std::max(pos.y(), top));
    widget.move(pos);
    m_open = level + 1;
    widget.show();
    emit popupShown(menu, level);
    return true;
}

void PopupMenuTracker::highlight(int level, int index) {
    PopupMenuWidget& widget = *m_widgets[static_cast<std::size_t>(level)];
    if (widget.current() == index)
        return;
    widget.setCurrent(index);
    if (!m_closing)
        emit highlighted(widget.menu(), index >= 0 ? widget.entry(index).id : 0);
}

bool PopupMenuTracker::openSubmenu(int level, bool highlightFirst) {
    PopupMenuWidget& parent = *m_widgets[static_cast<std::size_t>(level)];
    const int index = parent.current();
    if (!parent.isSelectable(index) || !parent.opensSubmenu(index))
        return false;
    m_submenuTimer.stop();
    m_pendingLevel = -1;
    const int child = level + 1;
    if (!(m_open > child && m_openedFrom[static_cast<std::size_t>(child)] == index)) {
        // An open submenu of another entry is filled anew rather than hidden and shown: unmapping and mapping
        // the same window at once is slower and confuses the X platform plugin.
        closeAbove(child);
        const QRect local = parent.entryRect(index);
        const QRect global(parent.mapToGlobal(local.topLeft()), local.size());
        widgetFor(child);
        m_openedFrom[static_cast<std::size_t>(child)] = index;
        if (!showLevel(child, parent.entry(index).submenu, global.topRight(), global)) {
            closeAbove(level);
            return false;
        }
    }
    PopupMenuWidget& submenu = *m_widgets[static_cast<std::size_t>(child)];
    if (highlightFirst && submenu.current() < 0 && submenu.firstSelectable() >= 0)
        highlight(child, submenu.firstSelectable());
    return true;
}

void PopupMenuTracker::scheduleSubmenu(int level) {
    m_pendingLevel = level;
    const PopupMenuWidget& widget = *m_widgets[static_cast<std::size_t>(level)];
    const int delay = widget.style()->styleHint(QStyle::SH_Menu_SubMenuPopupDelay, nullptr, &widget);
    if (delay <= 0)
        openPendingSubmenu();
    else
        m_submenuTimer.start(delay);
}

void PopupMenuTracker::cancelPendingSubmenu() {
    m_submenuTimer.stop();
    m_pendingLevel = -1;
}

void PopupMenuTracker::openPendingSubmenu() {
    const int level = m_pendingLevel;
    m_pendingLevel = -1;
    if (level < 0 || level >= m_open || m_closing)
        return;
    if (!openSubmenu(level, false))
        closeAbove(level);
}

void PopupMenuTracker::closeAbove(int level) {
    m_hidingOurselves = true;
    for (int l = m_open - 1; l > level; --l)
        m_widgets[static_cast<std::size_t>(l)]->hide();
    m_hidingOurselves = false;
    m_open = std::min(m_open, level + 1);
}

void PopupMenuTracker::closeLevel(int level) {
    closeAbove(level - 1);
    const PopupMenuWidget& parent = *m_widgets[static_cast<std::size_t>(level - 1)];
    // The highlight is back on the entry that opened the submenu, in the parent menu.
    if (!m_closing)
        emit highlighted(parent.menu(), parent.current() >= 0 ? parent.entry(parent.current()).id : 0);
}

void PopupMenuTracker::closeAll(qint32 result, bool chosen) {
    m_result = result;
    m_chosen = chosen;
    m_closing = true;
    cancelPendingSubmenu();
    closeAbove(-1);
    if (m_loop)
        m_loop->exit();
}

void PopupMenuTracker::popupHidden(int level) {
    // Hidden by someone else, e.g. Qt closing every popup: the whole menu is gone.
    if (m_hidingOurselves || m_closing || level >= m_open)
        return;
    closeAll(0, false);
}

int PopupMenuTracker::levelAt(const QPoint& global) const {
    for (int level = m_open - 1; level >= 0; --level)
        if (m_widgets[static_cast<std::size_t>(level)]->geometry().contains(global))
            return level;
    return -1;
}

void PopupMenuTracker::handleMouse(QMouseEvent* event) {
    event->accept();
    if (m_open == 0 || m_closing)
        return;
    // Qt hands every pointer event to the newest popup; which open menu is under the pointer is ours to find.
    const QPoint global = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseMove:
        mouseMoved(global);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        mousePressed(global, event->button());
        break;
    case QEvent::MouseButtonRelease:
        mouseReleased(global, event->button());
        break;
    default:
        break;
    }
}

void PopupMenuTracker::mouseMoved(const QPoint& global) {
    const int level = levelAt(global);
    const int deepest = m_open - 1;
    if (level < 0) {
        highlight(deepest, -1);
        return;
    }
    PopupMenuWidget& widget = *m_widgets[static_cast<std::size_t>(level)];
    int index = widget.entryAt(widget.mapFromGlobal(global));
    if (!widget.isSelectable(index))
        index = -1;
    if (level < deepest) {
        // Over a menu whose submenu is open: back on the entry that opened it, or on to another one.
        if (index == m_openedFrom[static_cast<std::size_t>(level + 1)]) {
            if (m_pendingLevel == level)
                cancelPendingSubmenu();
            highlight(level, index);
        } else if (index != widget.current()) {
            highlight(level, index);
            scheduleSubmenu(level);
        }
        return;
    }
    if (level > 0) {
        // Inside a submenu: whatever the pointer crossed on its way, the parent shows the entry that opened
        // it.
        if (m_pendingLevel == level - 1)
            cancelPendingSubmenu();
        highlight(level - 1, m_openedFrom[static_cast<std::size_t>(level)]);
    }
    if (index == widget.current())
        return;
    highlight(level, index);
    if (index >= 0 && widget.opensSubmenu(index))
        scheduleSubmenu(level);
    else if (m_pendingLevel == level)
        cancelPendingSubmenu();
}

void PopupMenuTracker::mousePressed(const QPoint& global, Qt::MouseButton button) {
    const int level = levelAt(global);
    if (level < 0) {
        closeAll(0, false);
        return;
    }
    m_pressed = true;
    if (button != Qt::LeftButton)
        return;
    PopupMenuWidget& widget = *m_widgets[static_cast<std::size_t>(level)];
    const int index = widget.entryAt(widget.mapFromGlobal(global));
    if (!widget.isSelectable(index))
        return;
    highlight(level, index);
    if (widget.opensSubmenu(index))
        openSubmenu(level, false);
}

void PopupMenuTracker::mouseReleased(const QPoint& global, Qt::MouseButton button) {
    const int level = levelAt(global);
    PopupMenuWidget* widget = level >= 0 ? m_widgets[static_cast<std::size_t>(level)].get() : nullptr;
    const int index = widget ? widget->entryAt(widget->mapFromGlobal(global)) : -1;
    if (button == Qt::RightButton) {
        // The menu stays open; the owner may act on the entry once it has closed.
        if (widget && widget->hasCaption(index))
            emit rightButtonUp(widget->menu(), widget->entry(index).id);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // Only a click that began inside the menu chooses, not the release of the press that opened it.
    const bool pressed = m_pressed;
    m_pressed = false;
    if (!pressed || !widget || !widget->isSelectable(index) || widget->opensSubmenu(index))
        return;
    highlight(level, index);
    closeAll(widget->entry(index).id, true);
}

void PopupMenuTracker::handleKey(QKeyEvent* event) {
    event->accept();
    if (m_open == 0 || m_closing)
        return;
    // The pointer may have moved on to another entry of a parent menu whose open submenu is waiting to close;
    // the keys belong where the highlight is, so that close happens now rather than never.
    const int pending = m_pendingLevel;
    cancelPendingSubmenu();
    if (pending >= 0 && pending < m_open - 1 &&
        m_widgets[static_cast<std::size_t>(pending)]->current() !=
            m_openedFrom[static_cast<std::size_t>(pending + 1)])
        closeAbove(pending);
    const int level = m_open - 1;
    PopupMenuWidget& widget = *m_widgets[static_cast<std::size_t>(level)];
    const int current = widget.current();
    auto moveTo = [&](int index) {
        if (index >= 0)
            highlight(level, index);
    };
    switch (event->key()) {
    case Qt::Key_Up:
        moveTo(widget.stepInColumn(current, -1));
        return;
    case Qt::Key_Down:
        moveTo(widget.stepInColumn(current, +1));
        return;
    case Qt::Key_Right:
        if (widget.isSelectable(current) && widget.opensSubmenu(current))
            openSubmenu(level, true);
        else
            moveTo(widget.stepColumn(current, +1));
        return;
    case Qt::Key_Left: {
        const int index = current >= 0 ? widget.stepColumn(current, -1) : -1;
        if (index >= 0)
            highlight(level, index);
        else if (level > 0)
            closeLevel(level);
        return;
    }
    case Qt::Key_Escape:
        if (level > 0)
            closeLevel(level);
        else
            closeAll(0, false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!widget.isSelectable(current))
            return;
        if (widget.opensSubmenu(current))
            openSubmenu(level, true);
        else
            closeAll(widget.entry(current).id, true);
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text[0].isPrint() && !text[0].isSpace())
        moveTo(widget.nextStartingWith(current, text[0]));
}

} // namespace mivora::platform
