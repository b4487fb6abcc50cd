#pragma once

#include "common/CommandRegistry.h"
#include "common/DbMode.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"
#include "organizer/tree/PickerMemory.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace mivora {

class MenuBuilder;
class SharedRefresh;
class TemporaryStorage;
class frmAddItem;
class frmCopyItems;
class frmImport;
class frmOrganizer;
class frmUpdateClip;
struct ClipRecord;

/// The windows that change the item tree, each open at most once: the Organizer, adding an item, an item's
/// properties, deleting a folder with its contents, the spreadsheet import and saving temporary entries.
class ItemWindows {
public:
    /// What the windows reach beyond the item store.
    struct Parts {
        Session& session;
        ItemTables& tables;
        ItemDatabase& database;
        MenuBuilder& menus;
        platform::UserMessages& messages;
        platform::Clipboard& clipboard;
        CommandHost& host;
        TemporaryStorage& temporary;
        /// The Shared refresh while the Shared database is in use, else null; the Organizer listens to it.
        SharedRefresh* refresh = nullptr;
        /// The refresh's timer: whether it runs, and starting or stopping it (off while an import runs).
        std::function<bool()> refreshRunning;
        std::function<void(bool)> setRefreshRunning;
        /// The Organizer's exports of chosen rows, as the search-results exports write them.
        std::function<void(qint32 exportKey, const std::vector<ClipRecord>& rows)> exportRows;
    };

    explicit ItemWindows(Parts parts);
    ~ItemWindows();

    void registerCommands(CommandRegistry& registry);

    /// The properties window of an item (closed first when open).
    void openItemProperties(qint32 key, DbMode mode);
    /// Deletes an item the user chose to delete; a folder that still has children opens the folder-delete
    /// window, which asks what becomes of them.
    void deleteChosenItem(qint32 key, DbMode mode);

private:
    class OrganizerListener;

    ItemDialogParts dialogParts();
    void askAboutFolderContents(qint32 key, DbMode mode);
    void showOrganizer();
    void showCopyItems();
    /// Opens the window of `slot` with `launch` when none is open; an open one comes to the front when a hot
    /// key asked for it.
    template <typename Window, typename Launch>
    CommandOutcome openOrShow(QPointer<Window>& slot, bool isOpen, Trigger trigger, Launch&& launch);

    Parts m_parts;
    tree::PickerMemory m_pickerMemory;
    ItemDeletion m_deletion;
    ItemMove m_move;
    QPointer<frmAddItem> m_addItem;
    QPointer<frmUpdateClip> m_updateClip;
    QPointer<frmOrganizer> m_organizer;
    QPointer<frmImport> m_import;
    QPointer<frmCopyItems> m_copyItems;
    std::unique_ptr<OrganizerListener> m_organizerListener;
};

} // namespace mivora
