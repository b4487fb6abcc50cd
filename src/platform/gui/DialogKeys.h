#pragma once

class QAbstractButton;
class QWidget;

namespace mivora::platform {

/// Lets the keyboard alone finish a window, as in a dialog: Enter (or Ctrl+Enter, which also works inside a
/// multi-line text) presses `accept` while it is usable, Escape presses `cancel`, or closes the window
/// without one. Enter on a focused push button presses that button; Ctrl+Tab leaves a multi-line text, where
/// Tab is a tab character. Only keys that no control of the window
/// used reach these rules, so a list or a text keeps its own Enter.
void bindDialogKeys(QWidget& window, QAbstractButton* accept, QAbstractButton* cancel);

/// A box whose own Enter does something (a search, adding a name): Enter there stays the box's.
void keepOwnEnter(QWidget& control);

} // namespace mivora::platform
