#include "app/Program.h"

#include "app/TerminationSignals.h"
#include "common/ErrorLog.h"
#include "common/Version.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/Dispatcher.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/Database.h"
#include "platform/HeapTrim.h"
#include "platform/SettingsStore.h"
#include "platform/TextEditor.h"
#include "platform/WaitEvent.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/QtClipboard.h"
#include "platform/host/HostAddress.h"
#include "platform/x11/GlobalHotKeys.h"
#include "platform/x11/KeyTyping.h"
#include "platform/x11/TopMost.h"
#include "platform/x11/X11WindowActivation.h"
#include "sharing/SharedRefresh.h"
#include "startup/StartUpFailure.h"
#include "startup/gui/frmStartUp.h"
#include "startup/gui/frmUserManagement.h"
#include "startup/login/UserDatabase.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommandRunner.h"
#include "text/gui/InputForm.h"
#include "text/gui/frmInput.h"

#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

namespace mivora {
namespace {

int setting(const char* key, int defaultValue) {
    return platform::SettingsStore::readInt(QStringLiteral("Mivora"), QStringLiteral("frmMainForm."),
                                            QString::fromLatin1(key), defaultValue);
}

/// Typing through the X server's test extension.
class XTextTyping : public TextTyping {
public:
    bool type(const QString& text, QString* error) override { return m_keys.type(text, error); }

private:
    platform::KeyTyping m_keys;
};

} // namespace

Program::Program() = default;

Program::~Program() {
    delete m_login;
}

bool Program::start() {
    if (frmStartUp::AnotherInstanceRunning(m_lock))
        return false;
    // Logout, shutdown and `kill` end the program through the same shutdown as its own Exit, so that its
    // login-register rows go with it.
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::terminationRequested, this, [this] { ExitProgram(); });
    m_login = new frmStartUp(
        m_session, m_messages, [this] { ExitProgram(); }, [this] { loggedIn(); });
    return m_login->load();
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
        m_hotKeyService = std::make_unique<platform::GlobalHotKeys>();
        m_keys = std::make_unique<clsKeyRegister>(*m_hotKeyService);
        if (m_keys->init(&m_messages) == clsKeyRegister::InitResult::MustExit)
            return false;
        step = 5;
        m_tables =
            std::make_unique<ItemTables>(setting("MemClipCount", 64000), setting("MemSearchCount", 190));
        m_database = std::make_unique<ItemDatabase>(m_session, *m_tables, m_keys.get());
        m_builder = std::make_unique<MenuBuilder>(m_session, *m_tables, *m_database, m_menuStore,
                                                  m_keys.get(), setting("ClipWindowHandle", 64000));
        m_database->setMenus(m_builder.get());
        step = 6; // the caption, the timers and top-most come with the window
        m_main = std::make_unique<frmMainForm>(m_session.options, [this] { ExitProgram(); });
        step = 7;
        const QString summary = m_keys->hotKeySummary(VersionText());
        step = 11;
        BuildBufferSpace(m_session.options.lMemoryAllocation);
        step = 12;
        // Menus built from a database that failed half-way would look complete and hide lost items; the
        // store has already refused writes to it, so end here as for a database that cannot be opened.
        if (!m_builder->LoadAllMenuDataAndCreate())
            throw platform::DbError(QStringLiteral("The items could not be read from the database."),
                                    platform::kGeneralFailure);
        step = 13;
        m_main->restoreAndShowSummary(summary);
        step = 15;
        // A shutdown asked for while the start-up waited (on a message box, say) has removed the rows
        // already.
        if (m_exited)
            return false;
        {
            // The main window's datagram socket only ever served to tell the host's address, so none is
            // opened: a bound port would be one more way in from the network for nothing.
            QString address = platform::GetIPAddress(&HandleError);
            if (address.isEmpty())
                address = QStringLiteral("127.0.0.1");
            DBInsertRegistry(m_session, m_session.dbModeInUse, m_session.user.Userid, address);
        }
        step = 16;
        if (!m_session.options.bSharedUse) {
            m_builder->disableSharedRoots();
        } else {
            m_refresh = std::make_unique<SharedRefresh>(m_session, *m_tables, *m_database, *m_builder);
            connect(m_main.get(), &frmMainForm::refreshTick, this, [this] {
                if (m_refresh->tick().ran)
                    m_main->startRefreshTimer();
            });
            m_main->startRefreshTimer();
        }
        step = 17;
        m_main->SystemTrayAddIcon();
        m_dialogWait = std::make_unique<platform::WaitEvent>();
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

void Program::Hook(const QString& hotKeySummary) {
    m_tracker = std::make_unique<platform::PopupMenuTracker>(m_menuStore);
    m_windows = std::make_unique<platform::X11WindowActivation>();
    m_topMost = std::make_unique<platform::TopMost>();
    m_front = std::make_unique<WindowFront>(*m_windows, *m_topMost);
    m_clipboard = std::make_unique<platform::QtClipboard>();
    m_typing = std::make_unique<XTextTyping>();
    m_editor = std::make_unique<platform::DesktopTextEditor>();
    m_execution = std::make_unique<ItemExecution>(
        *m_database, *m_clipboard, [this](const QString& text) { m_main->ShowText(text); },
        [this] { m_main->resetTickCounter(); });
    m_entries = entryPoints();
    m_dispatcher = std::make_unique<Dispatcher>(DispatcherParts{
        *m_builder,
        *m_tracker,
        *m_keys,
        *m_tables,
        *m_database,
        *m_execution,
        *m_clipboard,
        *m_typing,
        *m_windows,
        *m_front,
        *m_main,
        *m_editor,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        hotKeySummary,
        m_entries,
        {},
    });
    connect(m_hotKeyService.get(), &platform::HotKeyService::hotKeyPressed, m_dispatcher.get(),
            &Dispatcher::hotKeyPressed);
    connect(m_main.get(), &frmMainForm::trayRightButtonPressed, m_dispatcher.get(),
            &Dispatcher::trayRightButtonPressed);
    // What the deferred-action timer runs once a menu has closed.
    auto notAvailable = [this] { m_main->ShowText(Dispatcher::kNotAvailable); };
    connect(m_main.get(), &frmMainForm::openItemProperties, this,
            [this, notAvailable](qint32 key, qint32 mode) {
                m_entries.itemProperties ? m_entries.itemProperties(key, mode) : notAvailable();
            });
    connect(m_main.get(), &frmMainForm::runDataExport, this,
            [this, notAvailable] { m_entries.dataExport ? m_entries.dataExport() : notAvailable(); });
}

CommandEntryPoints Program::entryPoints() {
    // The Organizer, the item dialogs, search and exports, temporary storage, the text-command windows and
    // the template generator plug in here as they are built; until then their commands say that they are not
    // available yet. The Organizer also registers with `sharedRefresh()` while open.
    CommandEntryPoints entries;
    entries.userManagement.isOpen = [this] { return !m_userManagement.isNull(); };
    entries.userManagement.show = [this] {
        if (!m_userManagement) {
            m_userManagement = new frmUserManagement(m_session, m_messages);
            m_userManagement->setAttribute(Qt::WA_DeleteOnClose);
            m_userManagement->load();
        }
        m_userManagement->show();
        m_userManagement->raise();
        m_userManagement->activateWindow();
    };
    entries.userManagement.launch = entries.userManagement.show;

    InputFormHost formHost;
    // The notice window is hidden most of the time; only a shown one can be brought forward and kept on top.
    formHost.prepareMainWindow = [this] {
        if (const quint64 main = m_main->shownWindowId())
            m_front->PrepWindow(main);
    };
    formHost.wait = [this](platform::WaitEvent& closed) {
        if (const quint64 main = m_main->shownWindowId()) {
            m_front->FormWait(closed, main);
            return;
        }
        closed.reset();
        QEventLoop loop;
        connect(&closed, &platform::WaitEvent::signalled, &loop, &QEventLoop::quit);
        loop.exec();
    };
    formHost.timerEnabled = [this] { return m_main->deferredTimerActive(); };
    formHost.setTimerEnabled = [this](bool on) {
        on ? m_main->startDeferredTimer() : m_main->stopDeferredTimer();
    };
    formHost.exiting = [this] { return m_main->isExiting(); };
    m_inputForm = std::make_unique<InputForm>(*m_dialogWait, formHost);
    TextCommandHost textHost;
    textHost.ask = [this](InputFormRecords& records) { return m_inputForm->ask(records); };
    textHost.readSecondText = [this]() -> std::optional<QString> {
        const platform::ClipboardContent content = m_clipboard->read();
        if (content.kind != platform::ClipboardContent::Kind::Text)
            return std::nullopt;
        return content.text;
    };
    textHost.showNotice = [this](const QString& text) { m_main->ShowText(text); };
    textHost.delayedHide = [this] {
        m_main->setPendingAction(kPendingHideNotice);
        m_main->startDeferredTimer();
    };
    textHost.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_textCommands = std::make_unique<TextCommandRunner>(textHost);
    entries.textCommand = [this](qint32 key, QString& text) {
        switch (m_textCommands->run(key, text)) {
        case TextCommandRun::NotAvailable:
            return TextCommandOutcome::NotAvailable;
        case TextCommandRun::KeepClipboard:
            return TextCommandOutcome::DoneKeepClipboard;
        case TextCommandRun::Done:
            break;
        }
        return TextCommandOutcome::Done;
    };
    return entries;
}

void Program::UnHook() {
    if (!m_dispatcher)
        return;
    m_hotKeyService->disconnect(m_dispatcher.get());
    m_main->disconnect(m_dispatcher.get());
    m_tracker->disconnect(m_dispatcher.get());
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
    attempt([this] {
        if (m_tracker)
            m_tracker->close();
    });
    attempt([this] {
        if (m_builder)
            for (qint32 row = m_builder->MenuHandleCount; row >= 1; --row)
                m_menuStore.destroy(m_builder->MenuHandleTable[row].MnuHandle);
    });
    attempt([this] { UnHook(); });
    attempt([this] {
        if (m_keys)
            m_keys->unregisterhotkeys();
    });
    attempt([this] {
        if (m_inputForm)
            m_inputForm->closeOpenForm();
    });
    attempt([this] {
        // Whoever waits on the event is let go, so no nested loop outlives the program.
        if (m_dialogWait)
            m_dialogWait->set();
        m_dialogWait.reset();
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
