/*
 * Owns the windows that edit the item tree and registers the menu commands that open them. Each
 * kept window is held through a QPointer, so a window that was deleted reads as null and the next
 * command builds a new one. The dialogs share one picker memory, one deletion object and one move
 * object owned here, handed to them through dialogParts. While the Organizer exists, it receives
 * the Shared refresh's notices of new and changed items through a listener installed when it first
 * opens.
 */
#include "organizer/dialogs/gui/ItemWindows.h"

#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "organizer/dialogs/gui/frmAddItem.h"
#include "organizer/dialogs/gui/frmCopyItems.h"
#include "organizer/dialogs/gui/frmDelete.h"
#include "organizer/dialogs/gui/frmUpdateClip.h"
#include "organizer/import/gui/frmImport.h"
#include "organizer/window/gui/frmOrganizer.h"
#include "platform/UserMessages.h"
#include "platform/gui/WindowHome.h"
#include "sharing/SharedRefresh.h"

namespace mivora {

/// Passes the Shared refresh's news to the Organizer while it is open.
class ItemWindows::OrganizerListener : public RefreshListener {
public:
    explicit OrganizerListener(frmOrganizer* window) : m_window(window) {}
    void NotifiedOfNewItem(qint32 row, DbMode mode) override {
        // The guarded pointer and isOpen are both checked, so a notice that arrives after the
        // Organizer is gone or closed is dropped.
        if (m_window && frmOrganizer::isOpen())
            m_window->NotifiedOfNewItem(row, mode);
    }
    void NotifiedOfChangedItem(qint32 row, DbMode mode) override {
        if (m_window && frmOrganizer::isOpen())
            m_window->NotifiedOfChangedItem(row, mode);
    }

private:
    QPointer<frmOrganizer> m_window;
};

// m_deletion and m_move are built from m_parts after it is moved in; this works because m_parts is
// declared before them.
ItemWindows::ItemWindows(Parts parts)
    : m_parts(std::move(parts)), m_deletion(m_parts.tables, m_parts.database, m_parts.menus),
      m_move(m_parts.tables, m_parts.database, m_parts.menus, m_parts.messages) {
}

ItemWindows::~ItemWindows() {
    // The refresh is cleared only when a listener was installed, so it keeps no pointer to the
    // listener freed with this object.
    if (m_parts.refresh && m_organizerListener)
        m_parts.refresh->setListener(nullptr);
}

ItemDialogParts ItemWindows::dialogParts() {
    // Built anew for each dialog. The two hooks capture this, so they reach this object's members.
    return ItemDialogParts{
        m_parts.session,
        m_parts.tables,
        m_parts.database,
        &m_parts.menus,
        m_pickerMemory,
        m_move,
        m_deletion,
        m_parts.messages,
        m_parts.clipboard,
        [this](QWidget& window) { m_parts.host.focusWindow(window.winId()); },
        [this](qint32 key, DbMode mode) { deleteChosenItem(key, mode); },
    };
}

template <typename Window, typename Launch>
CommandOutcome ItemWindows::openOrShow(QPointer<Window>& slot, bool isOpen, Trigger trigger,
                                       Launch&& launch) {
    if (!isOpen) {
        launch();
        return CommandOutcome::Done;
    }
    // An open window comes forward only when a hot key gave the command; from a menu it is left
    // where it is. Either way the command counts as done.
    if (trigger == Trigger::HotKey && slot) {
        slot->show();
        m_parts.host.focusWindow(slot->winId());
    }
    return CommandOutcome::Done;
}

void ItemWindows::registerCommands(CommandRegistry& registry) {
    using namespace menukeys;
    // The same action is registered under two keys; the second has no caption.
    const auto organizer = doing([this] { showOrganizer(); });
    registry.add({kOrganizer, QStringLiteral("Organizer"), QStringLiteral("mnuOrganizer"), ClipboardUse::None,
                  Opens::Window, organizer});
    registry.add({kOrganizerCommand,
                  {},
                  QStringLiteral("mnuOrganizer"),
                  ClipboardUse::None,
                  Opens::Window,
                  organizer});
    registry.add({kAddItem, QStringLiteral("Add"), QStringLiteral("mnuAdd"), ClipboardUse::None,
                  Opens::Window, [this](CommandCall& call) {
                      // frmAddItem deletes itself on close, which clears m_addItem and lets the
                      // next Add build a new window.
                      return openOrShow(m_addItem, !m_addItem.isNull(), call.trigger, [this] {
                          m_addItem = new frmAddItem(dialogParts());
                          m_addItem->launch();
                      });
                  }});
    registry.add({kDataImport, QStringLiteral("Import"), QStringLiteral("mnuImport"), ClipboardUse::None,
                  Opens::Window, [this](CommandCall& call) {
                      // Import counts as open only once loaded; otherwise a new window is built
                      // and assigned to m_import.
                      return openOrShow(m_import, m_import && m_import->isLoaded(), call.trigger, [this] {
                          m_import = new frmImport(ImportWindowParts{
                              m_parts.session, m_parts.tables, m_parts.database, &m_parts.menus,
                              m_pickerMemory, m_parts.messages, m_parts.clipboard,
                              [this](const QString& text) { m_parts.host.showMessage(text); },
                              m_parts.refreshRunning, m_parts.setRefreshRunning,
                              [this](QWidget& window) { m_parts.host.focusWindow(window.winId()); }});
                          m_import->setAttribute(Qt::WA_DeleteOnClose);
                          m_import->launch();
                      });
                  }});
    registry.add({kTemporarySave,
                  {},
                  QStringLiteral("mnuSaveTemporary"),
                  ClipboardUse::None,
                  Opens::Window,
                  doing([this] { showCopyItems(); })});
}

void ItemWindows::openItemProperties(qint32 key, DbMode mode) {
    // An open properties window is closed before the new one shows the item.
    if (m_updateClip)
        m_updateClip->close();
    m_updateClip = new frmUpdateClip(dialogParts());
    m_updateClip->ShowItem(key, false, mode);
}

void ItemWindows::deleteChosenItem(qint32 key, DbMode mode) {
    // Only two outcomes get a follow-up: a failure is reported to the user, and a folder with
    // children opens the folder-delete window.
    const DeleteOutcome outcome = m_deletion.DeleteClipboardItem(key, mode);
    if (outcome == DeleteOutcome::Failed)
        m_parts.messages.message(QStringLiteral("The item could not be deleted; it is still there."));
    if (outcome == DeleteOutcome::FolderHasChildren)
        askAboutFolderContents(key, mode);
}

void ItemWindows::askAboutFolderContents(qint32 key, DbMode mode) {
    // The folder-delete window is not kept in any member; each request builds a new one.
    auto* window = new frmDelete(dialogParts());
    window->launch(key, mode);
}

void ItemWindows::showOrganizer() {
    // This is read before openOnce is given m_organizer, so the setup below runs only for a newly
    // built window.
    const bool opened = !m_organizer;
    frmOrganizer& window = platform::openOnce(m_organizer, [this] {
        return new frmOrganizer(m_parts.session, m_parts.tables, m_parts.database, m_parts.menus,
                                m_parts.messages,
                                [this](qint32 key, DbMode mode) { askAboutFolderContents(key, mode); });
    });
    if (opened) {
        window.setExport(m_parts.exportRows);
        if (m_parts.refresh) {
            m_organizerListener = std::make_unique<OrganizerListener>(&window);
            m_parts.refresh->setListener(m_organizerListener.get());
            // Once the window is destroyed, the refresh stops calling the listener; the listener
            // object stays until it is replaced or this object goes.
            QObject::connect(&window, &QObject::destroyed, [this] {
                if (m_parts.refresh)
                    m_parts.refresh->setListener(nullptr);
            });
        }
        window.Form_Load();
    }
    platform::bringToFront(window);
}

void ItemWindows::showCopyItems() {
    // A newly built copy window only loads and returns early; an existing one is brought to the
    // front.
    const bool opened = !m_copyItems;
    frmCopyItems& window = platform::openOnce(m_copyItems, [this] {
        return new frmCopyItems(m_parts.temporary, m_parts.session, m_parts.tables, m_parts.database,
                                &m_parts.menus, m_pickerMemory, m_parts.messages,
                                [this](const QString& text) { m_parts.host.showMessage(text); });
    });
    if (opened) {
        window.load();
        return;
    }
    platform::bringToFront(window);
}

} // namespace mivora
