/*
 * Holds two helpers shared by the item dialogs. One raises a window through the platform and then
 * through the program's own focus hook. The other ties a dialog's folder picker to the program's
 * tables and forwards each pick.
 */
#include "organizer/dialogs/gui/ItemDialogParts.h"

#include "organizer/gui/ctlItemSelect.h"
#include "platform/gui/WindowHome.h"

#include <QWidget>

namespace mivora {

void showInFront(const ItemDialogParts& parts, QWidget& window) {
    platform::bringToFront(window);
    if (parts.bringToFront)
        parts.bringToFront(window);
}

void attachPicker(ctlItemSelect& picker, QObject* receiver, const ItemDialogParts& parts,
                  std::function<void(DbMode mode, qint32 key, qint16 level, qint16 category)> picked) {
    picker.attach(parts.session, parts.tables, parts.database, parts.menus, parts.pickerMemory);
    // The signal's fifth argument is dropped. Because receiver is the context, the connection ends
    // when receiver is destroyed.
    QObject::connect(&picker, &ctlItemSelect::itemselected, receiver,
                     [picked = std::move(picked)](DbMode mode, qint32 key, qint16 level, qint16 category,
                                                  qint32) { picked(mode, key, level, category); });
}

} // namespace mivora
