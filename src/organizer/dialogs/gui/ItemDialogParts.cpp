#include "organizer/dialogs/gui/ItemDialogParts.h"

#include <QWidget>

namespace mivora {

void showInFront(const ItemDialogParts& parts, QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    if (parts.bringToFront)
        parts.bringToFront(window);
}

} // namespace mivora
