#pragma once

#include "common/DbMode.h"

#include <QtGlobal>
#include <functional>

class QObject;
class QWidget;

namespace mivora {
class ctlItemSelect;
}

namespace mivora {

struct Session;
class ItemTables;
class ItemDatabase;
class MenuSync;
class ItemMove;
class ItemDeletion;
namespace tree {
struct PickerMemory;
}
namespace platform {
class UserMessages;
class Clipboard;
} // namespace platform

/// What the item dialogs work with; the program owns all of it and outlives every dialog.
struct ItemDialogParts {
    Session& session;
    ItemTables& tables;
    ItemDatabase& database;
    MenuSync* menus;
    tree::PickerMemory& pickerMemory;
    ItemMove& move;
    ItemDeletion& deletion;
    platform::UserMessages& messages;
    platform::Clipboard& clipboard;
    /// Shows a dialog in front with the focus, although the program's main window is hidden. Empty: shown,
    /// raised and activated by Qt alone.
    std::function<void(QWidget&)> bringToFront;
    /// Deletes a chosen item; a folder with children opens the folder-delete window instead.
    std::function<void(qint32 key, DbMode mode)> deleteItem;
};

/// Shows a dialog in front as `parts` says.
void showInFront(const ItemDialogParts& parts, QWidget& window);

/// Attaches a dialog's folder picker to the program's item tables and hands each pick (database mode, folder
/// key, its level, its category) to `picked`, as long as `receiver` lives.
void attachPicker(ctlItemSelect& picker, QObject* receiver, const ItemDialogParts& parts,
                  std::function<void(DbMode mode, qint32 key, qint16 level, qint16 category)> picked);

} // namespace mivora
