#include "app/Program.h"

#include "app/ProgramCommands.h"
#include "app/TerminationSignals.h"
#include "app/remote/RemoteCommands.h"
#include "common/ErrorLog.h"
#include "common/Version.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Database.h"
#include "platform/Desktop.h"
#include "platform/HeapTrim.h"
#include "platform/HotKeyService.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/gui/DesktopChoice.h"
#include "platform/host/HostAddress.h"
#include "platform/host/LocalCommandServer.h"
#include "sharing/SharedChangeListener.h"
#include "sharing/SharedRefresh.h"
#include "startup/StartUpFailure.h"
#include "startup/gui/frmStartUp.h"
#include "startup/login/UserDatabase.h"
#include "store/ItemDatabase.h"
#include "store/move/MoveJournal.h"
#include "store/table/ItemTables.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

namespace mivora {
namespace {

int setting(const char* key, int defaultValue) {
    return platform::SettingsStore::readInt(QStringLiteral("Mivora"), QStringLiteral("frmMainForm."),
                                            QString::fromLatin1(key), defaultValue);
}

} // namespace

Program::Program() = default;

Program::~Program() {
    delete m_login;
}

bool Program::start() {
    // First of all, so that even the lock file is made private; what older copies left open is closed.
    const QStringList closed = platform::Paths::makePrivate(ErrorLog::path());
    if (!closed.isEmpty())
        logFailure({QStringLiteral("Program."), QStringLiteral("makePrivate")},
                   QStringLiteral("Closed to other users (they could read these before): ") +
                       closed.join(QStringLiteral(", ")),
                   0, 0);
    if (frmStartUp::AnotherInstanceRunning(m_lock))
        return false;
    // Logout, shutdown and `kill` end the program through the same shutdown as its own Exit, so that its
    // login-register rows go with it.
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::terminationRequested, this, [this] { ExitProgram(); });
    listenForCommands();
    m_login = new frmStartUp(
        m_session, m_messages, [this] { ExitProgram(); }, [this] { loggedIn(); });
    return m_login->load();
}

void Program::listenForCommands() {
    m_remote = std::make_unique<RemoteCommands>();
    m_commandServer = std::make_unique<platform::LocalCommandServer>(
        [this](const QJsonObject& request) { return m_remote->handle(request); });
    QString error;
    if (!m_commandServer->listen(platform::LocalCommandServer::defaultPath(), &error))
        logFailure({QStringLiteral("Remote."), QStringLiteral("listenForCommands")}, error, 0, 1);
}

void Program::loggedIn() {
    m_loggedIn = true;
    QTimer::singleShot(0, this, [this] {
        if (m_login)
            m_login->hide();
        if (!startUp())
            ExitProgram();
    });
}

bool Program::startUp() {
    // The step numbers go into the error log, so a failure says how far the start-up came.
    qint16 step = 1;
    try {
        m_desktop = platform::openDesktop();
        m_keys = std::make_unique<clsKeyRegister>(m_desktop->hotKeys());
        if (m_keys->init(&m_messages) == clsKeyRegister::InitResult::MustExit)
            return false;
        step = 6; // the caption, the timers and top-most come with the window
        m_main = std::make_unique<frmMainForm>(m_session.options, [this] { ExitProgram(); });
        step = 7;
        const QString summary = m_keys->hotKeySummary(VersionText());
        step = 12;
        loadItems();
        step = 13;
        m_main->restoreAndShowSummary(summary);
        step = 15;
        // A shutdown asked for while the start-up waited (on a message box, say) has removed the rows
        // already.
        if (m_exited)
            return false;
        // The main window's datagram socket only ever served to tell the host's address, so none is opened: a
        // bound port would be one more way in from the network for nothing.
        QString address = platform::GetIPAddress(&HandleError);
        if (address.isEmpty())
            address = QStringLiteral("127.0.0.1");
        DBInsertRegistry(m_session, m_session.dbModeInUse, m_session.user.Userid, address);
        step = 16;
        startSharedRefresh();
        step = 17;
        m_main->SystemTrayAddIcon();
        Hook(summary);
        step = 18;
        m_main->startDeferredTimer();
        // The load's record sets and temporary texts are gone now; the program idles for hours after this.
        platform::trimFreeHeap();
        return true;
    } catch (const std::exception& error) {
        reportStartUpFailure(error, step, m_session.options, m_messages);
        return false;
    }
}

void Program::loadItems() {
    m_tables = std::make_unique<ItemTables>(setting("MemClipCount", 64000), setting("MemSearchCount", 190));
    m_database = std::make_unique<ItemDatabase>(m_session, *m_tables, m_keys.get());
    m_builder = std::make_unique<MenuBuilder>(m_session, *m_tables, *m_database, m_menuStore, m_keys.get(),
                                              setting("ClipWindowHandle", 64000));
    m_database->setMenus(m_builder.get());
    // Before the items are read, so that the table shows every item of an interrupted move in one place.
    finishInterruptedMove(m_session, *m_database, MoveJournal());
    // Menus built from a database that failed half-way would look complete and hide lost items; the store
    // has already refused writes to it, so end here as for a database that cannot be opened.
    if (!m_builder->LoadAllMenuDataAndCreate())
        throw platform::DbError(QStringLiteral("The items could not be read from the database."),
                                platform::kGeneralFailure);
}

void Program::startSharedRefresh() {
    if (!m_session.options.bSharedUse) {
        m_builder->disableSharedRoots();
        return;
    }
    m_refresh = std::make_unique<SharedRefresh>(m_session, *m_tables, *m_database, *m_builder);
    // On a server the refresh runs as soon as a teammate's change is announced, and its reads go through
    // the listening connection on that connection's thread; the timer stays for the time the listening
    // connection is down. A database file has no announcements and cannot freeze: the timer refreshes here.
    m_changes = std::make_unique<SharedChangeListener>(m_session.connectionString(kModeShared),
                                                       [this] { return m_refresh->work(); });
    m_changes->start();
    connect(m_main.get(), &frmMainForm::refreshTick, this, [this] {
        if (m_changes->isStarted())
            m_changes->refreshSoon();
        else if (!m_refresh->tick().ran)
            return;
        // A refresh reads a window of rows and lets most of it go again; without this the heap keeps its
        // largest moment (3 MB more at 15,000 Shared items) for as long as the program runs. On a server the
        // refreshes ran on their own since the last tick.
        platform::trimFreeHeap();
        m_main->startRefreshTimer();
    });
    m_main->startRefreshTimer();
}

void Program::Hook(const QString& hotKeySummary) {
    m_commands = std::make_unique<ProgramCommands>(ProgramCommands::Services{
        m_session, m_messages, *m_desktop, *m_keys, *m_tables, *m_database, *m_builder, *m_main,
        m_refresh.get(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), hotKeySummary});
    Dispatcher& dispatcher = m_commands->dispatcher();
    connect(&m_desktop->hotKeys(), &platform::HotKeyService::hotKeyPressed, &dispatcher,
            &Dispatcher::hotKeyPressed);
    // A desktop that binds keys by name (the portal) runs the function itself; it answers after the start-up
    // notice was shown, so the notice and the overview follow what it assigned.
    connect(&m_desktop->hotKeys(), &platform::HotKeyService::functionActivated, &dispatcher,
            &Dispatcher::functionRequested);
    connect(&m_desktop->hotKeys(), &platform::HotKeyService::triggersChanged, &dispatcher, [this] {
        const QString summary = m_keys->hotKeySummary(VersionText());
        m_commands->dispatcher().setHotKeySummary(summary);
        m_main->ShowText(summary);
    });
    connect(m_main.get(), &frmMainForm::trayRightButtonPressed, &dispatcher,
            &Dispatcher::trayRightButtonPressed);
    if (m_remote)
        m_remote->attach(RemoteCommands::Parts{
            m_tables.get(),
            m_database.get(),
            &m_commands->registry(),
            [this] { return m_commands->dispatcher().isTracking(); },
            [this](const QString& function) {
                QTimer::singleShot(0, &m_commands->dispatcher(), [this, function] {
                    // A shutdown may have begun between the reply and now.
                    if (!m_exited)
                        m_commands->dispatcher().functionRequested(function);
                });
            },
            &m_commands->buffers(),
            // The tray's Exit: the main window's deferred tick runs the one shutdown, settings saved.
            [this] {
                QTimer::singleShot(0, m_main.get(), [this] {
                    if (!m_exited)
                        m_main->requestExit();
                });
            },
        });
}

void Program::UnHook() {
    if (m_remote)
        m_remote->detach();
    if (!m_commands)
        return;
    m_desktop->hotKeys().disconnect(&m_commands->dispatcher());
    m_main->disconnect(&m_commands->dispatcher());
}

void Program::ExitProgram() {
    if (m_exited)
        return;
    m_exited = true;
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
            // Every step of the shutdown runs, whatever an earlier one did.
        }
    };
    attempt([this] {
        if (m_main)
            m_main->setExiting();
    });
    attempt([this] { m_changes.reset(); });
    attempt([this] {
        // Whoever waits on the input form or a menu is let go, so no nested loop outlives the program.
        if (m_commands)
            m_commands->releaseWaits();
    });
    attempt([this] {
        if (m_builder)
            for (qint32 row = m_builder->MenuHandleCount; row >= 1; --row)
                m_menuStore.destroy(m_builder->MenuHandleTable[row].MnuHandle);
    });
    attempt([this] { UnHook(); });
    attempt([this] {
        if (m_commandServer)
            m_commandServer->close();
    });
    attempt([this] {
        if (m_keys)
            m_keys->unregisterhotkeys();
    });

    attempt([this] {
        if (m_main)
            m_main->SystemTrayDeleteIcon();
    });
    attempt([this] {
        if (m_loggedIn)
            DBDeleteRegistry(m_session, m_session.options.bSharedUse ? kModeShared : kModePersonal,
                             m_session.user.Userid);
    });
    attempt([this] {
        if (m_login)
            m_login->hide();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != m_main.get() && window->isVisible())
                window->close();
    });
    quit(0);
}

void Program::quit(int code) {
    QTimer::singleShot(0, qApp, [code] { QApplication::exit(code); });
}

} // namespace mivora
