#pragma once

#include "platform/MenuStore.h"

#include <QRect>
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <vector>

class QPainter;

namespace mivora::platform {

class PopupMenuTracker;

/// One open level of a tracked menu: lays out and draws the entries of one menu in its columns. All input
/// goes to the tracker, which knows the whole chain of open menus; this class only answers where things are.
class PopupMenuWidget : public QWidget {
    Q_OBJECT

public:
    PopupMenuWidget(PopupMenuTracker& tracker, int level);

    /// Takes the entries of `menu` and lays them out for `screen` (a column that would run past its bottom
    /// continues in a new column); resizes the widget but does not move or show it.
    void setEntries(MenuHandle menu, std::vector<MenuEntry> entries, const QRect& screen);

    MenuHandle menu() const { return m_menu; }
    int level() const { return m_level; }
    int entryCount() const { return static_cast<int>(m_items.size()); }
    const MenuEntry& entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }

    /// Where an entry is drawn, in widget coordinates; empty for an entry that shows nothing.
    QRect entryRect(int index) const;
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    /// Column of an entry; an entry that shows nothing belongs to the column it starts or stands in.
    int columnOf(int index) const;
    /// Whether a dividing bar stands before the column.
    bool barBefore(int column) const;
    /// The entry under a point in widget coordinates, or -1.
    int entryAt(const QPoint& pos) const;
    /// Whether an entry can be highlighted and chosen: shown with a caption and enabled.
    bool isSelectable(int index) const;
    bool opensSubmenu(int index) const;
    /// Whether an entry shows a caption (a separator or an empty column start does not).
    bool hasCaption(int index) const;

    /// The highlighted entry, or -1.
    int current() const { return m_current; }
    void setCurrent(int index);

    /// The selectable entry `step` (+1 or -1) away from `from` in its column, wrapping round the column; with
    /// nothing highlighted, the first (or last) selectable entry of the first column that has one. -1: none.
    int stepInColumn(int from, int step) const;
    /// The selectable entry nearest in height to `from` in the next column in direction `step` that has one.
    int stepColumn(int from, int step) const;
    /// The next selectable entry after `from` (wrapping) whose caption starts with `letter`, or -1.
    int nextStartingWith(int from, QChar letter) const;
    int firstSelectable() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Kind { Hidden, Separator, Normal, Submenu };
    struct Item {
        Kind kind = Kind::Normal;
        QRect rect;
        int column = 0;
        int group = 0; // the column its break style made; a long one continues in further columns
        int textWidth = 0;
        QString label; // caption as the style draws it
    };
    struct Group {
        int first = 0;
        int end = 0;
    };
    struct Column {
        int x = 0;
        int width = 0;
        int tabWidth = 0;
        bool bar = false;
        int first = 0; // first item index
        int end = 0;   // one past the last item index
        int top = 0;   // the band the column stands in: columns wider than the screen wrap into bands
        int bottom = 0;
    };
    /// What a group's entries share: the width of the widest shortcut text, and a bar before the group.
    struct GroupLook {
        int tabWidth = 0;
        bool bar = false;
    };
    /// The style's frame and margins around the entries.
    struct Margins {
        int frame = 0;
        int horizontal = 0;
        int vertical = 0;
        int desktopFrame = 0;
    };

    QStyleOptionMenuItem baseOption() const;
    /// Sorts the entries into the groups their break styles make and measures their captions.
    std::vector<GroupLook> measureEntries();
    /// Stacks each group's entries from the top, going on in a further column below `columnLimit`.
    void stackColumns(const std::vector<GroupLook>& looks, QSize separatorSize, int columnLimit);
    /// Places the columns side by side in bands no wider than `rightLimit`; the size of what they cover.
    QSize placeColumns(const Margins& margins, int rightLimit);
    void initItemOption(QStyleOptionMenuItem& option, int index) const;
    void drawBar(QPainter& painter, const Column& column) const;

    PopupMenuTracker& m_tracker;
    const int m_level;
    MenuHandle m_menu = 0;
    std::vector<MenuEntry> m_entries;
    std::vector<Item> m_items;
    std::vector<Column> m_columns;
    std::vector<Group> m_groups;
    int m_current = -1;
    int m_barWidth = 0;
    int m_contentTop = 0;
    int m_contentBottom = 0;
};

} // namespace mivora::platform
