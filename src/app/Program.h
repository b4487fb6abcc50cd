#pragma once

#include "common/Session.h"
#include "platform/MenuStore.h"
#include "platform/gui/MessageBoxes.h"
#include "platform/host/InstanceLock.h"

#include <QObject>
#include <memory>

namespace mivora {

class ItemDatabase;
class ItemTables;
class MenuBuilder;
class ProgramCommands;
class RemoteCommands;
class SharedChangeListener;
class SharedRefresh;
class TerminationSignals;
class clsKeyRegister;
class frmMainForm;
class frmStartUp;
namespace platform {
class Desktop;
class LocalCommandServer;
} // namespace platform

/// The running program: owns the process-wide state (the session, the desktop's services, the hot keys, the
/// item tables and their statements, the menus, the commands) from the login to the end.
class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    /// Shows the login window; false when the program must end at once (another copy runs, or the login
    /// window ended it while loading).
    bool start();

private:
    /// The main window's start-up work after a successful login.
    void loggedIn();
    bool startUp();
    /// Loads the item tables and builds the menus from them; throws when they cannot be read whole.
    void loadItems();
    /// Keeps the menus up to date with the Shared database while it is in use.
    void startSharedRefresh();
    /// Makes the commands and lets the hot keys, the tray, the menus and `mivora run` reach them; `UnHook`
    /// cuts them off.
    void Hook(const QString& hotKeySummary);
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
    std::unique_ptr<platform::Desktop> m_desktop;
    std::unique_ptr<clsKeyRegister> m_keys;
    std::unique_ptr<ItemTables> m_tables;
    std::unique_ptr<ItemDatabase> m_database;
    platform::MenuStore m_menuStore;
    std::unique_ptr<MenuBuilder> m_builder;
    std::unique_ptr<frmMainForm> m_main;
    std::unique_ptr<SharedRefresh> m_refresh;
    /// Runs `m_refresh` when a teammate's change is announced; goes before it.
    std::unique_ptr<SharedChangeListener> m_changes;
    std::unique_ptr<ProgramCommands> m_commands;
    frmStartUp* m_login = nullptr;
    bool m_loggedIn = false;
    bool m_exited = false;
};

} // namespace mivora
