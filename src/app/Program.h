#pragma once

#include "platform/gui/MessageBoxes.h"
#include "platform/host/InstanceLock.h"
#include "startup/Session.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTable.h"

#include <QObject>
#include <memory>

namespace mivora {

class frmStartUp;

/// The running program: owns the process-wide state (the session, the item tables and their statements) and the
/// windows, from the login to the end.
class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    /// Shows the login window; false when the program must end at once (another copy runs, or the login window
    /// ended it while loading).
    bool start();
    /// The exit status the event loop should end with.
    int exitCode() const { return m_exitCode; }

private:
    void loggedIn();
    /// The shutdown every way of ending the program goes through.
    void ExitProgram();

    platform::InstanceLock m_lock;
    platform::MessageBoxes m_messages;
    Session m_session;
    std::unique_ptr<ItemTables> m_tables;
    std::unique_ptr<ItemDatabase> m_database;
    frmStartUp* m_login = nullptr;
    bool m_loggedIn = false;
    int m_exitCode = 0;
};

} // namespace mivora
