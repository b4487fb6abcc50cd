#pragma once

#include "common/Session.h"
#include "menus/gui/CommandEntryPoints.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"
#include "organizer/tree/PickerMemory.h"
#include "platform/MenuStore.h"
#include "platform/gui/MessageBoxes.h"
#include "platform/host/InstanceLock.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace mivora {

class Dispatcher;
class RemoteCommands;
class InputForm;
class ItemExecution;
class MenuBuilder;
class SharedChangeListener;
class SharedRefresh;
class TemporaryStorage;
class TerminationSignals;
class TextCommandRunner;
class TextTyping;
class WindowFront;
class clsKeyRegister;
class frmCopyItems;
class frmMainForm;
class frmStartUp;
class frmUserManagement;
class frmTemplates;
class frmAddItem;
class frmUpdateClip;
class ItemDeletion;
class ItemMove;
class frmOrganizer;
class RefreshListener;
class frmImport;
class frmError;
namespace platform {
class GlobalHotKeys;
class LocalCommandServer;
class QtClipboard;
class TextEditor;
class WaitEvent;
class TopMost;
class PopupMenuTracker;
class X11WindowActivation;
} // namespace platform

/// The running program: owns the process-wide state (the session, the hot keys, the item tables and their
/// statements, the menus) and the windows, from the login to the end.
class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    /// Shows the login window; false when the program must end at once (another copy runs, or the login
    /// window ended it while loading).
    bool start();

    // For the tests and tools that drive a running program.
    frmMainForm* mainWindow() const { return m_main.get(); }
    Dispatcher* dispatcher() const { return m_dispatcher.get(); }
    MenuBuilder* menuBuilder() const { return m_builder.get(); }
    /// The refresh from the Shared database while it is in use, else null; the Organizer listens to it while
    /// it is open.
    SharedRefresh* sharedRefresh() const { return m_refresh.get(); }

    /// Deletes an item the user chose to delete; a folder that still has children opens the folder-delete
    /// window, which asks what becomes of them.
    void deleteChosenItem(qint32 key, qint32 mode);
    /// The delete dialog for a folder that still has contents: delete them with it or move them elsewhere.
    void askAboutFolderContents(qint32 key, qint32 mode);

private:
    /// The main window's start-up work after a successful login.
    void loggedIn();
    bool startUp();
    /// Creates the dispatcher and lets the hot keys, the tray and the menus reach it; `UnHook` cuts them off.
    void Hook(const QString& hotKeySummary);
    /// The windows and procedures of the other parts that commands open, as far as they are built.
    CommandEntryPoints entryPoints();
    /// What the item dialogs work with.
    ItemDialogParts dialogParts();
    void UnHook();
    /// The shutdown every way of ending the program goes through; every step runs even after a failure.
    void ExitProgram();
    void quit(int code);
    /// Opens the command socket once this copy holds the instance lock; a failure is logged and the program
    /// runs on without it.
    void listenForCommands();

    platform::InstanceLock m_lock;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<RemoteCommands> m_remote;
    std::unique_ptr<platform::LocalCommandServer> m_commandServer;
    platform::MessageBoxes m_messages;
    Session m_session;
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeyService;
    std::unique_ptr<clsKeyRegister> m_keys;
    std::unique_ptr<ItemTables> m_tables;
    std::unique_ptr<ItemDatabase> m_database;
    platform::MenuStore m_menuStore;
    std::unique_ptr<MenuBuilder> m_builder;
    std::unique_ptr<platform::PopupMenuTracker> m_tracker;
    std::unique_ptr<platform::X11WindowActivation> m_windows;
    std::unique_ptr<platform::QtClipboard> m_clipboard;
    std::unique_ptr<TextTyping> m_typing;
    std::unique_ptr<platform::TopMost> m_topMost;
    std::unique_ptr<WindowFront> m_front;
    std::unique_ptr<platform::TextEditor> m_editor;
    /// What the program waits on while its input window is open.
    std::unique_ptr<platform::WaitEvent> m_dialogWait;
    std::unique_ptr<ItemExecution> m_execution;
    /// The one input form the commands ask their parameters in, and the commands' road through it.
    std::unique_ptr<InputForm> m_inputForm;
    std::unique_ptr<TextCommandRunner> m_textCommands;
    std::unique_ptr<frmMainForm> m_main;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<SharedRefresh> m_refresh;
    /// Runs `m_refresh` when a teammate's change is announced; goes before it.
    std::unique_ptr<SharedChangeListener> m_changes;
    CommandEntryPoints m_entries;
    /// What every folder picker opens on: the database, category and folder picked last.
    tree::PickerMemory m_pickerMemory;
    std::unique_ptr<TemporaryStorage> m_temporary;
    QPointer<frmUserManagement> m_userManagement;
    QPointer<frmTemplates> m_templates;
    std::unique_ptr<ItemDeletion> m_deletion;
    std::unique_ptr<ItemMove> m_move;
    QPointer<frmAddItem> m_addItem;
    QPointer<frmUpdateClip> m_updateClip;
    QPointer<frmCopyItems> m_copyItems;
    QPointer<frmOrganizer> m_organizer;
    /// Passes the Shared refresh's news to the Organizer while it is open.
    std::unique_ptr<RefreshListener> m_organizerListener;
    QPointer<frmImport> m_import;
    QPointer<frmError> m_error;
    frmStartUp* m_login = nullptr;
    bool m_loggedIn = false;
    bool m_exited = false;
};

} // namespace mivora
