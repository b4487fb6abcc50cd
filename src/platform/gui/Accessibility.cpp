/*
 * Gives screen readers a view of the program's popup menus and names for controls without one.
 * installAccessibility registers a factory that answers PopupMenuWidget with PopupMenuAccessible,
 * whose children are PopupEntryAccessible objects read live from the widget by index. It also
 * installs an event filter that runs nameControls each time a window is shown.
 * notifyPopupHighlight reports a moved highlight to assistive tools.
 */
#include "platform/gui/Accessibility.h"

#include "platform/gui/PopupMenuWidget.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <vector>

namespace mivora::platform {
namespace {

/// The caption as a person reads it: no mnemonic marks, no shortcut column.
QString spokenCaption(const QString& text) {
    // Only the text before the first tab is kept, and each "&x" becomes "x": "Save &As\tCtrl+S" is
    // read as "Save As".
    QString caption = text.section(QLatin1Char('\t'), 0, 0);
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    return caption.replace(mnemonic, QStringLiteral("\\1")).trimmed();
}

/// One entry of a popup: a child without an object of its own, read live from the widget by its index.
class PopupEntryAccessible : public QAccessibleInterface {
public:
    PopupEntryAccessible(PopupMenuWidget* menu, int index) : m_menu(menu), m_index(index) {}

    // The QPointer turns null when the widget is destroyed, and the index may pass the end once
    // the widget shows a shorter menu. Either makes the entry invalid, so its methods return empty
    // values.
    bool isValid() const override { return m_menu && m_index < m_menu->entryCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const QString& text = m_menu->entry(m_index).text;
        if (kind == QAccessible::Name)
            return spokenCaption(text);
        if (kind == QAccessible::Accelerator)
            return text.section(QLatin1Char('\t'), 1).trimmed();
        return {};
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = m_menu->entryRect(m_index);
        return QRect(m_menu->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override {
        return isValid() && m_menu->hasCaption(m_index) ? QAccessible::MenuItem : QAccessible::Separator;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = m_menu->entryRect(m_index).isEmpty();
        // Only captioned entries can be disabled, so separators are not announced as disabled
        // items.
        state.disabled = m_menu->hasCaption(m_index) && !m_menu->isSelectable(m_index);
        state.focusable = m_menu->isSelectable(m_index);
        state.selectable = state.focusable;
        // Only the current entry is focused, selected and hot-tracked, the state that
        // notifyPopupHighlight announces.
        state.focused = state.selected = state.hotTracked = m_menu->current() == m_index;
        state.hasPopup = m_menu->opensSubmenu(m_index);
        return state;
    }

private:
    QPointer<PopupMenuWidget> m_menu;
    const int m_index;
};

/// A popup level: a menu whose children are its entries in their order, columns read top to bottom.
class PopupMenuAccessible : public QAccessibleWidget {
public:
    explicit PopupMenuAccessible(PopupMenuWidget* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~PopupMenuAccessible() override {
        // The entry interfaces are registered with QAccessible, so they are deleted by their ids
        // along with the menu's interface.
        for (const QAccessible::Id id : m_entries)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return menu()->entryCount(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The entries are read live by their index, so one interface per index serves every menu the
        // widget shows in turn.
        while (static_cast<int>(m_entries.size()) <= index)
            m_entries.push_back(QAccessible::registerAccessibleInterface(
                new PopupEntryAccessible(menu(), static_cast<int>(m_entries.size()))));
        return QAccessible::accessibleInterface(m_entries[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (QAccessible::accessibleInterface(m_entries[i]) == child)
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // Screen coordinates from the accessibility layer are mapped into the widget. A negative
        // entryAt means no entry is there.
        const int index = menu()->entryAt(menu()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        return menu()->current() >= 0 ? child(menu()->current()) : nullptr;
    }

private:
    PopupMenuWidget* menu() const { return static_cast<PopupMenuWidget*>(widget()); }

    mutable std::vector<QAccessible::Id> m_entries;
};

QAccessibleInterface* programInterfaces(const QString& className, QObject* object) {
    // Any other class gets null, which leaves it to Qt's own interfaces.
    if (className == QLatin1String(PopupMenuWidget::staticMetaObject.className()))
        return new PopupMenuAccessible(static_cast<PopupMenuWidget*>(object));
    return nullptr;
}

/// Names a window's controls each time it is shown, so that controls a window adds later are named too.
class ControlNaming : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show reaches the filter for every widget, but only top-level windows are named.
        // Returning false lets the event go on.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                nameControls(*widget);
        }
        return false;
    }
};

bool isControl(const QWidget& widget) {
    // Qt's own parts of a composite control ("qt_spinbox_lineedit") speak for the control they belong to.
    if (widget.objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QLabel*>(&widget))
        return false;
    if ((widget.focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton*>(&widget))
        return true;
    // A field the keyboard skips (a read-only location, say) is still read out by a screen reader.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&widget));
    if (!known)
        return false;
    switch (known->role()) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

/// The caption a form puts before a control: a label of the same parent ending left of it on its row, or
/// standing just above it, the nearest one.
QString captionBeside(const QWidget& control) {
    // Geometry is in parent coordinates, which is why only labels of the same parent are compared.
    const QRect area = control.geometry();
    const QLabel* best = nullptr;
    int bestDistance = 0;
    for (QObject* sibling : control.parent() ? control.parent()->children() : QObjectList()) {
        const auto* label = qobject_cast<const QLabel*>(sibling);
        // A label that is another control's buddy is skipped. A buddy of this control, or a label
        // with no buddy, can serve.
        if (!label || label->text().trimmed().isEmpty() || label->isHidden() ||
            (label->buddy() && label->buddy() != &control))
            continue;
        const QRect caption = label->geometry();
        // On the row: the label ends at or left of the control's left edge and overlaps it
        // vertically.
        const bool onRow = caption.right() <= area.left() && caption.bottom() >= area.top() &&
                           caption.top() <= area.bottom();
        // Above: the gap is under twice the label's height, and the label overlaps the control
        // horizontally. A 20-pixel label ending 30 pixels above qualifies, since 30 < 40.
        const bool above = caption.bottom() <= area.top() &&
                           area.top() - caption.bottom() < 2 * caption.height() &&
                           caption.left() < area.right() && caption.right() > area.left();
        if (!onRow && !above)
            continue;
        const int distance = onRow ? area.left() - caption.right() : area.top() - caption.bottom();
        // A tie keeps the label found first, since only a strictly smaller distance replaces it.
        if (!best || distance < bestDistance) {
            best = label;
            bestDistance = distance;
        }
    }
    // A trailing colon goes too: "&User name:" is read as "User name".
    return best ? spokenCaption(best->text()).remove(QRegularExpression(QStringLiteral(":$"))) : QString();
}

/// "txtUserDescription" and "tvMenuNode_1": "User Description", "Menu Node".
QString wordsOfName(const QString& objectName) {
    // The lowercase prefix is removed only when an uppercase letter follows it, so "name" stays
    // whole while "txtName" loses "txt".
    static const QRegularExpression prefix(QStringLiteral("^[a-z]+(?=[A-Z])"));
    static const QRegularExpression index(QStringLiteral("_\\d+$"));
    // Breaks fall only after a lowercase letter or digit, so an uppercase run such as "URLField"
    // stays together.
    static const QRegularExpression wordStart(QStringLiteral("(?<=[a-z0-9])(?=[A-Z])"));
    QString name = objectName;
    name.remove(prefix).remove(index).replace(QLatin1Char('_'), QLatin1Char(' '));
    return name.replace(wordStart, QStringLiteral(" ")).trimmed();
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    // No second install; without a QApplication nothing is installed, and a later call can still
    // do it.
    if (installed || !qApp)
        return;
    installed = true;
    QAccessible::installFactory(programInterfaces);
    qApp->installEventFilter(new ControlNaming(qApp));
}

void nameControls(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // A name already set, by the form or by an earlier show, is never replaced, so a later
        // show names only controls added since.
        if (!isControl(*control) || !control->accessibleName().isEmpty())
            continue;
        // What Qt says by itself (a button's text, a buddy label's caption) stays as it is.
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(control);
            known && !known->text(QAccessible::Name).isEmpty())
            continue;
        QString name = captionBeside(*control);
        // The fallbacks run in this order: caption beside, tooltip, placeholder (line edits only),
        // then words of the object name. The last can still be empty.
        if (name.isEmpty())
            name = control->toolTip();
        if (const auto* edit = qobject_cast<const QLineEdit*>(control); name.isEmpty() && edit)
            name = edit->placeholderText();
        if (name.isEmpty())
            name = wordsOfName(control->objectName());
        control->setAccessibleName(name);
    }
}

void notifyPopupHighlight(PopupMenuWidget& popup, int previous, int current) {
    // The entry losing and the entry gaining the highlight each get a state-change event.
    // Out-of-range indexes are skipped, such as previous -1 at the first highlight.
    for (const int index : {previous, current}) {
        if (index < 0 || index >= popup.entryCount())
            continue;
        QAccessible::State changed;
        changed.focused = changed.selected = true;
        QAccessibleStateChangeEvent event(&popup, changed);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
    // Focus goes to the new entry alone, after both state changes.
    if (current >= 0 && current < popup.entryCount()) {
        QAccessibleEvent focus(&popup, QAccessible::Focus);
        focus.setChild(current);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace mivora::platform
