#include "platform/gui/DialogKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace mivora::platform {
namespace {

const char* const kOwnEnter = "mivoraOwnEnter";
const QString kFilterName = QStringLiteral("mivoraDialogKeys");

// A button hidden on purpose is no choice; one on a page of the window not shown now still is (Start of a
// window whose first page is for picking).
bool usable(const QAbstractButton* button) {
    return button && !button->isHidden() && button->isEnabled();
}

bool isText(const QObject& control) {
    return control.inherits("QPlainTextEdit") || control.inherits("QTextEdit");
}

/// A child of its window that sees the keys its controls let pass up to the window, and those of the few
/// controls whose keys decide what the window does with them: texts, buttons and boxes with their own Enter.
class DialogKeyFilter final : public QObject {
public:
    DialogKeyFilter(QWidget& window, QAbstractButton* accept, QAbstractButton* cancel)
        : QObject(&window), m_window(window), m_accept(accept), m_cancel(cancel) {
        setObjectName(kFilterName);
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>())
            if (isText(*child) || qobject_cast<QPushButton*>(child) || child->property(kOwnEnter).toBool())
                child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (watched != &m_window)
            return controlKey(*watched, *key, enter, modifiers);
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            if (usable(m_cancel))
                m_cancel->click();
            else
                m_window.close();
            return true;
        }
        if (!enter || (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier))
            return false;
        // A box's own Enter, on its way up after the box has acted on it, is not OK as well.
        if (m_ownEnter)
            return false;
        pressAccept();
        return true;
    }

private:
    /// A key as a control receives it, before the control itself.
    bool controlKey(QObject& control, const QKeyEvent& key, bool enter, Qt::KeyboardModifiers modifiers) {
        if (isText(control)) {
            if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
                return (modifiers & Qt::ControlModifier) && leaveText(control, key);
            return enter && modifiers == Qt::ControlModifier && pressAccept();
        }
        if (!enter || modifiers != Qt::NoModifier)
            return false;
        if (auto* button = qobject_cast<QPushButton*>(&control)) {
            // Enter on a button presses that button, as a dialog's buttons do.
            if (!usable(button))
                return false;
            button->click();
            return true;
        }
        if (m_ownEnter)
            return false;
        // The box gets the key once more, marked, and the original goes no further.
        m_ownEnter = true;
        QKeyEvent again(key.type(), key.key(), key.modifiers(), key.text());
        QApplication::sendEvent(&control, &again);
        m_ownEnter = false;
        return true;
    }

    /// Ctrl+Tab moves on from a text, whose own Tab is a tab character: the plain Tab once more, while the
    /// text lets Tab move the focus.
    static bool leaveText(QObject& text, const QKeyEvent& key) {
        const QVariant before = text.property("tabChangesFocus");
        text.setProperty("tabChangesFocus", true);
        QKeyEvent plain(QEvent::KeyPress, key.key(), key.modifiers() & ~Qt::ControlModifier);
        QApplication::sendEvent(&text, &plain);
        text.setProperty("tabChangesFocus", before);
        return true;
    }

    bool pressAccept() {
        if (!usable(m_accept))
            return false;
        m_accept->click();
        return true;
    }

    QWidget& m_window;
    QPointer<QAbstractButton> m_accept;
    QPointer<QAbstractButton> m_cancel;
    bool m_ownEnter = false; ///< a box with its own Enter is acting on it
};

} // namespace

void keepOwnEnter(QWidget& control) {
    control.setProperty(kOwnEnter, true);
    // A window bound before the box was marked learns of it now.
    if (QObject* filter = control.window()->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly))
        control.installEventFilter(filter);
}

void bindDialogKeys(QWidget& window, QAbstractButton* accept, QAbstractButton* cancel) {
    new DialogKeyFilter(window, accept, cancel);
}

} // namespace mivora::platform
