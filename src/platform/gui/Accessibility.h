#pragma once

class QWidget;

namespace mivora::platform {

class PopupMenuWidget;

/// Makes the program known to assistive technologies (screen readers, magnifiers): the popup menus, which are
/// drawn by the program itself, get interfaces of their own (a menu with its entries, their states and the
/// highlighted one), and every window's controls that Qt cannot name get a name when the window is shown.
/// Called once, after the application object exists.
void installAccessibility();

/// Gives every control of `window` that has no accessible name one: the caption beside or above it, its tool
/// tip or placeholder, else the words of its object name ("txtUserDescription": "User Description").
void nameControls(QWidget& window);

/// Tells assistive technologies that the highlight of an open popup moved from entry `previous` to `current`
/// (-1: none).
void notifyPopupHighlight(PopupMenuWidget& popup, int previous, int current);

} // namespace mivora::platform
