/*
 * Lays out and paints one open level of a popup menu for PopupMenuTracker, which receives every
 * mouse, key and hide event of the widget. setEntries rebuilds the layout in three passes:
 * measureEntries splits the entries into groups at their break styles and measures captions,
 * stackColumns stacks each group downwards and starts a continuation column when the screen height
 * runs out, and placeColumns sets the columns side by side and wraps them into bands below when
 * the screen width runs out. The query methods, the keyboard-navigation helpers and paintEvent
 * only read the m_items and m_columns that setEntries left behind. The navigation helpers only
 * return indices; moving the highlight is left to setCurrent.
 */
#include "platform/gui/PopupMenuWidget.h"

#include "platform/gui/Accessibility.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

namespace mivora::platform {

PopupMenuWidget::PopupMenuWidget(PopupMenuTracker& tracker, int level)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_tracker(tracker), m_level(level) {
    // Marks the window as a popup menu for X11 window managers; the attribute has no effect on
    // other platforms.
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    // Never shown on screen, but it lets window lists and scripts tell the program's menus from its other
    // windows.
    setWindowTitle(QStringLiteral("Mivora menu"));
    // The program runs with every ordinary window hidden; a closing popup must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    // A click that closes the menu belongs to the menu, as on the desktop's own menus.
    setAttribute(Qt::WA_NoMouseReplay);
    // Move events then arrive with no button held, so hovering alone can move the highlight.
    setMouseTracking(true);
    // The same font and colours as the style's own menus, which a platform theme may set apart.
    setFont(QApplication::font("QMenu"));
    setPalette(QApplication::palette("QMenu"));
}

// Common start for every style option: no check column, no icon column and no shortcut room, so
// sizes come from the caption unless a caller sets reservedShortcutWidth; menuRect is the widget's
// rect at the time of the call.
QStyleOptionMenuItem PopupMenuWidget::baseOption() const {
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.state = QStyle::State_None;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.menuHasCheckableItems = false;
    option.maxIconWidth = 0;
    option.reservedShortcutWidth = 0;
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.menuRect = rect();
    return option;
}

void PopupMenuWidget::setEntries(MenuHandle menu, std::vector<MenuEntry> entries, const QRect& screen) {
    // Polishing first makes the style, font and palette final before anything is measured with
    // them.
    ensurePolished();
    m_menu = menu;
    m_entries = std::move(entries);
    m_current = -1;
    // Items are rebuilt from nothing on every call and the highlight is dropped, so no index from
    // the previous menu survives.
    m_items.assign(m_entries.size(), Item{});
    m_columns.clear();
    m_groups.clear();

    QStyle* st = style();
    const Margins margins{st->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this),
                          st->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this),
                          st->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this),
                          st->pixelMetric(QStyle::PM_MenuDesktopFrameWidth, nullptr, this)};
    QStyleOptionMenuItem separator = baseOption();
    separator.menuItemType = QStyleOptionMenuItem::Separator;
    const QSize separatorSize = st->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(2, 2), this);
    // The dividing bar is the style's own separator stood on end.
    m_barWidth = std::max(1, separatorSize.height());

    const std::vector<GroupLook> looks = measureEntries();
    // Entries start below the frame and the vertical margin; the column limit is a bottom
    // coordinate in the same system that leaves room for the bottom margin and frame and keeps the
    // desktop frame width clear at each screen edge.
    m_contentTop = margins.frame + margins.vertical;
    stackColumns(looks, separatorSize,
                 screen.height() - 2 * margins.desktopFrame - (margins.vertical + margins.frame));
    const QSize covered =
        placeColumns(margins, screen.width() - 2 * margins.desktopFrame - margins.horizontal - margins.frame);

    QStyleOption frame;
    frame.initFrom(this);
    // The style decides the outer size from the area the entries cover.
    const QSize size = st->sizeFromContents(QStyle::CT_Menu, &frame, covered, this);
    // A menu opened with none of the program's windows under the user's hands is a window of its own to a
    // Wayland compositor, which tiles it unless its size is fixed.
    if (compositorPlacesWindows())
        setFixedSize(size);
    else
        resize(size);
    update();
}

// For entries "Open\tCtrl+O", "Save", an uncaptioned BarColumn entry and "Quit", the result is
// groups {0,2} and {2,4}, looks[1].bar true, entry 2 Hidden, and looks[0].tabWidth the width of
// "Ctrl+O".
std::vector<PopupMenuWidget::GroupLook> PopupMenuWidget::measureEntries() {
    // The break styles make the groups; the caption widths are measured once per show.
    const QFontMetrics fm = fontMetrics();
    const int count = static_cast<int>(m_entries.size());
    std::vector<GroupLook> looks;
    for (int i = 0; i < count; ++i) {
        const MenuEntry& e = m_entries[static_cast<std::size_t>(i)];
        Item& item = m_items[static_cast<std::size_t>(i)];
        if (i == 0 || e.breakKind != EntryBreak::None) {
            if (!m_groups.empty())
                m_groups.back().end = i;
            // A break on the very first entry has no column before it to end.
            m_groups.push_back(Group{i, count});
            // Each group's end starts as the entry count, so only the last group keeps it; the
            // rest are cut off at the next break.
            looks.push_back(GroupLook{0, i > 0 && e.breakKind == EntryBreak::BarColumn});
        }
        item.group = static_cast<int>(m_groups.size()) - 1;
        // An uncaptioned entry shows nothing when it carries a break and is a separator otherwise;
        // neither gets a label or a width.
        if (e.text.isEmpty()) {
            item.kind = e.breakKind == EntryBreak::None ? Kind::Separator : Kind::Hidden;
            continue;
        }
        item.kind = e.submenu != 0 ? Kind::Submenu : Kind::Normal;
        // Captions show "&" as it is; the style would take it for a mnemonic.
        item.label = e.text.contains(u'&') ? QString(e.text).replace(u'&', QStringLiteral("&&")) : e.text;
        // Only the part before the tab counts as caption width; the widest part after it is kept
        // per group so that the shortcut texts of a group line up.
        const qsizetype tab = e.text.indexOf(u'\t');
        if (tab >= 0) {
            item.textWidth = fm.horizontalAdvance(e.text.left(tab));
            int& tabWidth = looks.back().tabWidth;
            tabWidth = std::max(tabWidth, fm.horizontalAdvance(e.text.mid(tab + 1)));
        } else {
            item.textWidth = fm.horizontalAdvance(e.text);
        }
    }
    return looks;
}

// Example: with m_contentTop 4, a limit of 300 and 22-pixel entries, the entry at y 268 ends at
// 290 and fits, while the next at y 290 would end at 312, so each column holds 13 entries before
// the group continues in a new column.
void PopupMenuWidget::stackColumns(const std::vector<GroupLook>& looks, QSize separatorSize,
                                   int columnLimit) {
    // Stack each group's entries; a group too tall for the screen goes on in a further column.
    QStyle* st = style();
    const QFontMetrics fm = fontMetrics();
    QStyleOptionMenuItem option = baseOption();
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        Column column;
        column.bar = looks[g].bar;
        column.tabWidth = looks[g].tabWidth;
        column.first = m_groups[g].first;
        option.reservedShortcutWidth = column.tabWidth;
        int y = m_contentTop;
        for (int i = m_groups[g].first; i < m_groups[g].end; ++i) {
            Item& item = m_items[static_cast<std::size_t>(i)];
            QSize size(0, 0);
            if (item.kind == Kind::Separator) {
                size = separatorSize;
            } else if (item.kind != Kind::Hidden) {
                option.menuItemType =
                    item.kind == Kind::Submenu ? QStyleOptionMenuItem::SubMenu : QStyleOptionMenuItem::Normal;
                option.text = item.label;
                size = st->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(item.textWidth, fm.height()),
                                            this);
            }
            // A zero-size entry never starts a column, and a column that is still empty always
            // takes its entry, even one taller than the limit, so no column is left empty.
            if (!size.isEmpty() && y > m_contentTop && y + size.height() > columnLimit) {
                column.end = i;
                m_columns.push_back(column);
                column = Column{};
                // A continuation column has no bar before it but keeps its group's shortcut width.
                column.tabWidth = looks[g].tabWidth;
                column.first = i;
                y = m_contentTop;
            }
            // The column being filled is not pushed yet, so its index is the current count.
            item.column = static_cast<int>(m_columns.size());
            // Every rect starts at x 0; placeColumns moves it to its column.
            item.rect = QRect(0, y, size.width(), size.height());
            column.width = std::max(column.width, size.width());
            y += size.height();
        }
        column.end = m_groups[g].end;
        m_columns.push_back(column);
    }
}

// Example: with a horizontal margin of 3 and a bar width of 2, a column after a bar starts 2 + 2 *
// 3 = 8 pixels after the previous one, and any other column starts 3 pixels after it; the first
// column of each band starts at the left margin.
QSize PopupMenuWidget::placeColumns(const Margins& margins, int rightLimit) {
    // Columns stand side by side; when they would run past the screen's right edge the rest continue in a
    // further band below, so that every entry stays visible and reachable with the pointer.
    const int left = margins.frame + margins.horizontal;
    // bottom() + 1 is y + height for a sized rect and just y for a zero-size one, so hidden
    // entries never lengthen a column.
    std::vector<int> columnBottom(m_columns.size(), m_contentTop);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        for (int i = m_columns[c].first; i < m_columns[c].end; ++i)
            columnBottom[c] =
                std::max(columnBottom[c], m_items[static_cast<std::size_t>(i)].rect.bottom() + 1);
    int x = left;
    int widest = left;
    int bandTop = 0;    // offset of the current band below the first
    int bandHeight = 0; // tallest column of the current band, measured from m_contentTop
    std::size_t bandStart = 0;
    // All columns of a band get the band's bottom, so their bars and hit areas span the band's
    // full height, not just their entries.
    auto closeBand = [&](std::size_t end) {
        for (std::size_t b = bandStart; b < end; ++b)
            m_columns[b].bottom = m_contentTop + bandTop + bandHeight;
    };
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        Column& column = m_columns[c];
        int gap = column.bar ? m_barWidth + 2 * margins.horizontal : margins.horizontal;
        // The first column of a band always stays in it, even when it alone is wider than the
        // limit.
        if (c > bandStart && x + gap + column.width > rightLimit) {
            closeBand(c);
            // The next band starts one vertical margin below the tallest column of this one.
            bandTop += bandHeight + margins.vertical;
            bandHeight = 0;
            bandStart = c;
            x = left;
            gap = 0;
            column.bar = false; // nothing stands before the first column of a band
        } else if (c == 0) {
            gap = 0;
        }
        x += gap;
        column.x = x;
        column.top = m_contentTop + bandTop;
        bandHeight = std::max(bandHeight, columnBottom[c] - m_contentTop);
        for (int i = column.first; i < column.end; ++i) {
            QRect& rect = m_items[static_cast<std::size_t>(i)].rect;
            rect.moveLeft(x);
            rect.translate(0, bandTop);
            // Shown entries are widened to the column so the highlight fills it; hidden ones keep
            // their zero size.
            if (!rect.isEmpty())
                rect.setWidth(column.width);
        }
        x += column.width;
        widest = std::max(widest, x);
    }
    closeBand(m_columns.size());
    m_contentBottom = m_contentTop + bandTop + bandHeight;
    return QSize(widest + margins.horizontal + margins.frame,
                 m_contentBottom + margins.vertical + margins.frame);
}

// A hidden entry keeps a positioned zero-size rect internally but reports an empty QRect here, so
// callers see nothing drawn.
QRect PopupMenuWidget::entryRect(int index) const {
    if (index < 0 || index >= entryCount())
        return {};
    const Item& item = m_items[static_cast<std::size_t>(index)];
    return item.kind == Kind::Hidden ? QRect() : item.rect;
}

int PopupMenuWidget::columnOf(int index) const {
    return index < 0 || index >= entryCount() ? -1 : m_items[static_cast<std::size_t>(index)].column;
}

bool PopupMenuWidget::barBefore(int column) const {
    return column >= 0 && column < columnCount() && m_columns[static_cast<std::size_t>(column)].bar;
}

// The search follows the band layout: the first column whose x-range and band contain the point
// decides.
int PopupMenuWidget::entryAt(const QPoint& pos) const {
    // Columns of different bands share x-ranges, so a column is only found by its band as well.
    for (const Column& column : m_columns) {
        if (pos.x() < column.x || pos.x() >= column.x + column.width || pos.y() < column.top ||
            pos.y() >= column.bottom)
            continue;
        for (int i = column.first; i < column.end; ++i) {
            const Item& item = m_items[static_cast<std::size_t>(i)];
            if (item.kind != Kind::Hidden && item.rect.contains(pos))
                return i;
        }
        // Inside a column but on no entry, as below its last entry or on a hidden one, the answer
        // is -1 without looking at other columns.
        return -1;
    }
    return -1;
}

bool PopupMenuWidget::hasCaption(int index) const {
    if (index < 0 || index >= entryCount())
        return false;
    const Kind kind = m_items[static_cast<std::size_t>(index)].kind;
    return kind == Kind::Normal || kind == Kind::Submenu;
}

// hasCaption checks the bounds before m_entries is indexed.
bool PopupMenuWidget::isSelectable(int index) const {
    return hasCaption(index) && m_entries[static_cast<std::size_t>(index)].enabled;
}

bool PopupMenuWidget::opensSubmenu(int index) const {
    return index >= 0 && index < entryCount() &&
           m_items[static_cast<std::size_t>(index)].kind == Kind::Submenu;
}

// Setting the entry already current does nothing, so repeated moves over the same entry repaint
// nothing.
void PopupMenuWidget::setCurrent(int index) {
    if (index == m_current)
        return;
    const int previous = m_current;
    m_current = index;
    // While the widget is hidden only the index is recorded; nothing is repainted and
    // notifyPopupHighlight is not called.
    if (!isVisible())
        return;
    // For -1 entryRect is empty, so only the entries that changed are repainted.
    update(entryRect(previous));
    update(entryRect(index));
    notifyPopupHighlight(*this, previous, index);
}

int PopupMenuWidget::firstSelectable() const {
    for (int i = 0; i < entryCount(); ++i)
        if (isSelectable(i))
            return i;
    return -1;
}

// Wrapping runs over the whole group, continuation columns included; with nothing highlighted,
// step -1 picks the last selectable entry of the group that holds the first selectable one.
int PopupMenuWidget::stepInColumn(int from, int step) const {
    if (from < 0 || from >= entryCount()) {
        const int first = firstSelectable();
        if (first < 0 || step > 0)
            return first;
        const Group& group =
            m_groups[static_cast<std::size_t>(m_items[static_cast<std::size_t>(first)].group)];
        for (int i = group.end - 1; i >= group.first; --i)
            if (isSelectable(i))
                return i;
        return first;
    }
    const Group& group = m_groups[static_cast<std::size_t>(m_items[static_cast<std::size_t>(from)].group)];
    const int size = group.end - group.first;
    for (int k = 1; k <= size; ++k) {
        // Example: group {5,9} (size 4), from 5, step -1: k = 1 gives (-1 % 4 + 4) % 4 = 3, so
        // entry 8; the second modulo undoes the negative remainder of C++ %. At k = size the
        // search reaches `from` itself, so it is returned when nothing else in the group is
        // selectable.
        const int i = group.first + (((from - group.first + step * k) % size) + size) % size;
        if (isSelectable(i))
            return i;
    }
    return -1;
}

// Columns are walked by index, so a step can cross into the next band; an empty or unselectable
// column is skipped for the next one in the same direction.
int PopupMenuWidget::stepColumn(int from, int step) const {
    if (from < 0 || from >= entryCount())
        return firstSelectable();
    const int y = entryRect(from).center().y();
    for (int c = columnOf(from) + step; c >= 0 && c < columnCount(); c += step) {
        const Column& column = m_columns[static_cast<std::size_t>(c)];
        int best = -1;
        for (int i = column.first; i < column.end; ++i) {
            if (!isSelectable(i))
                continue;
            // The strict comparison keeps the upper entry when two are equally near.
            if (best < 0 ||
                std::abs(entryRect(i).center().y() - y) < std::abs(entryRect(best).center().y() - y))
                best = i;
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

// The search starts just after `from` (at 0 when from is -1) and ends with `from` itself; with no
// entries the loop never runs, so there is no modulo by zero. The raw text is tested, so "&"
// counts as a character.
int PopupMenuWidget::nextStartingWith(int from, QChar letter) const {
    const int count = entryCount();
    for (int k = 1; k <= count; ++k) {
        const int i = ((from < 0 ? -1 : from) + k) % count;
        if (!isSelectable(i))
            continue;
        const QString& text = m_entries[static_cast<std::size_t>(i)].text;
        qsizetype at = 0;
        while (at < text.size() && text[at].isSpace())
            ++at;
        if (at < text.size() && text[at].toCaseFolded() == letter.toCaseFolded())
            return i;
    }
    return -1;
}

void PopupMenuWidget::initItemOption(QStyleOptionMenuItem& option, int index) const {
    const Item& item = m_items[static_cast<std::size_t>(index)];
    const MenuEntry& e = m_entries[static_cast<std::size_t>(index)];
    option.rect = item.rect;
    option.text = item.label;
    // Continuation columns copy their group's shortcut width, so shortcut texts line up across all
    // columns of a group.
    option.reservedShortcutWidth = m_columns[static_cast<std::size_t>(item.column)].tabWidth;
    option.state = QStyle::State_None;
    if (isActiveWindow())
        option.state |= QStyle::State_Active;
    // Separators are always drawn with the disabled colour group, whatever their entry's enabled
    // flag.
    if (e.enabled && item.kind != Kind::Separator)
        option.state |= QStyle::State_Enabled;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    if (index == m_current)
        option.state |= QStyle::State_Selected;
    switch (item.kind) {
    case Kind::Separator:
        option.menuItemType = QStyleOptionMenuItem::Separator;
        break;
    case Kind::Submenu:
        option.menuItemType = QStyleOptionMenuItem::SubMenu;
        break;
    default:
        option.menuItemType = QStyleOptionMenuItem::Normal;
        break;
    }
}

// Example: with hmargin 3 and bar width 2, the turned rect (0, 0, length, 2) covers x from
// column.x - 5 to column.x - 3 and y from column.top over the band's height, leaving 3 pixels on
// each side within the 8-pixel gap.
void PopupMenuWidget::drawBar(QPainter& painter, const Column& column) const {
    const int hmargin = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    QStyleOptionMenuItem option = baseOption();
    option.menuItemType = QStyleOptionMenuItem::Separator;
    option.state = QStyle::State_None;
    const int length = column.bottom - column.top;
    option.rect = QRect(0, 0, length, m_barWidth);
    painter.save();
    // A quarter turn clockwise maps the separator's x onto our y and its y onto our -x.
    painter.translate(column.x - hmargin, column.top);
    painter.rotate(90);
    style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    painter.restore();
}

void PopupMenuWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QStyle* st = style();
    QStyleOptionMenuItem panel = baseOption();
    st->drawPrimitive(QStyle::PE_PanelMenu, &panel, &painter, this);

    // What no entry covers gets the style's empty-area look; per column, not per entry, to stay cheap.
    QRegion emptyArea(rect());
    QStyleOptionMenuItem option = baseOption();
    const QRect dirty = event->rect();
    for (const Column& column : m_columns) {
        // Every column is taken out of the empty area, even outside the dirty rect, so the empty
        // area stays right on partial repaints.
        emptyArea -= QRect(column.x, column.top, column.width, column.bottom - column.top);
        if (column.x > dirty.right() || column.x + column.width <= dirty.left())
            continue;
        for (int i = column.first; i < column.end; ++i) {
            const Item& item = m_items[static_cast<std::size_t>(i)];
            if (item.kind == Kind::Hidden || !item.rect.intersects(dirty))
                continue;
            QStyleOptionMenuItem itemOption = option;
            initItemOption(itemOption, i);
            // Clipping to the entry keeps a style that draws beyond its rect off the neighbouring
            // entries.
            painter.setClipRect(item.rect);
            st->drawControl(QStyle::CE_MenuItem, &itemOption, &painter, this);
        }
    }
    painter.setClipping(false);
    // Bars go in unclipped after the entries, since they lie in the gaps between columns.
    for (const Column& column : m_columns)
        if (column.bar)
            drawBar(painter, column);

    const int fw = st->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    // The border strips are taken from the empty area and the frame is drawn only inside them.
    if (fw > 0) {
        QRegion border;
        border += QRect(0, 0, fw, height());
        border += QRect(width() - fw, 0, fw, height());
        border += QRect(0, 0, width(), fw);
        border += QRect(0, height() - fw, width(), fw);
        emptyArea -= border;
        painter.setClipRegion(border);
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = fw;
        frame.midLineWidth = 0;
        st->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
    }
    // The empty-area look goes last, clipped to what neither columns nor frame cover.
    painter.setClipRegion(emptyArea);
    panel.menuItemType = QStyleOptionMenuItem::EmptyArea;
    panel.rect = rect();
    st->drawControl(QStyle::CE_MenuEmptyArea, &panel, &painter, this);
}

// PopupMenuTracker befriends this class, so its private handlers receive the events unchanged.
void PopupMenuWidget::mouseMoveEvent(QMouseEvent* event) {
    m_tracker.handleMouse(event);
}

void PopupMenuWidget::mousePressEvent(QMouseEvent* event) {
    m_tracker.handleMouse(event);
}

void PopupMenuWidget::mouseReleaseEvent(QMouseEvent* event) {
    m_tracker.handleMouse(event);
}

void PopupMenuWidget::keyPressEvent(QKeyEvent* event) {
    m_tracker.handleKey(event);
}

// Every hide reaches the tracker with this level, including one Qt makes when a popup closes on a
// click outside it.
void PopupMenuWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_tracker.popupHidden(m_level);
}

} // namespace mivora::platform
