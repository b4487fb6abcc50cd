#include "app/Program.h"

#include "app/TerminationSignals.h"
#include "app/remote/RemoteCommands.h"
#include "common/ErrorLog.h"
#include "common/Version.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/Dispatcher.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "menus/temporary/TemporaryStorage.h"
#include "menus/temporary/gui/frmCopyItems.h"
#include "organizer/dialogs/gui/frmAddItem.h"
#include "organizer/dialogs/gui/frmDelete.h"
#include "organizer/dialogs/gui/frmUpdateClip.h"
#include "organizer/import/gui/frmImport.h"
#include "organizer/window/gui/frmOrganizer.h"
#include "platform/Database.h"
#include "platform/HeapTrim.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/TextEditor.h"
#include "platform/WaitEvent.h"
#include "platform/gui/PopupMenuTracker.h"
#include "platform/gui/QtClipboard.h"
#include "platform/host/HostAddress.h"
#include "platform/host/LocalCommandServer.h"
#include "platform/x11/GlobalHotKeys.h"
#include "platform/x11/KeyTyping.h"
#include "platform/x11/TopMost.h"
#include "platform/x11/X11WindowActivation.h"
#include "search/TermSearch.h"
#include "search/gui/SearchCommands.h"
#include "search/spreadsheet/SpreadsheetTools.h"
#include "sharing/SharedChangeListener.h"
#include "sharing/SharedRefresh.h"
#include "startup/StartUpFailure.h"
#include "startup/gui/frmStartUp.h"
#include "startup/gui/frmUserManagement.h"
#include "startup/login/UserDatabase.h"
#include "store/deletion/ItemDeletion.h"
#include "store/move/ItemMove.h"
#include "templates/generator/gui/frmTemplates.h"
#include "text/CommandKeys.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommandRunner.h"
#include "text/compare/gui/frmColumnCompare.h"
#include "text/compare/gui/frmReplace.h"
#include "text/gui/InputForm.h"
#include "text/gui/frmInput.h"
#include "text/source/ErrorHandling.h"
#include "text/source/gui/frmError.h"

#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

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
        HandleError(QStringLiteral("Remote."), QStringLiteral("listenForCommands"), 1, error, 0);
}
namespace {

class OrganizerListener : public RefreshListener {
public:
    explicit OrganizerListener(frmOrganizer* window) : m_window(window) {}
    void NotifiedOfNewItem(qint32 row, qint32 mode) override {
        if (m_window && frmOrganizer::isOpen())
            m_window->NotifiedOfNewItem(row, mode);
    }
    void NotifiedOfChangedItem(qint32 row, qint32 mode) override {
        if (m_window && frmOrganizer::isOpen())
            m_window->NotifiedOfChangedItem(row, mode);
    }

private:
    QPointer<frmOrganizer> m_window;
};

} // namespace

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
        m_deletion = std::make_unique<ItemDeletion>(*m_tables, *m_database, *m_builder);
        m_move = std::make_unique<ItemMove>(*m_tables, *m_database, *m_builder, m_messages);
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
            // On a server the refresh also runs as soon as a teammate's change is announced; the timer
            // above stays for the time the listening connection is down.
            m_changes = std::make_unique<SharedChangeListener>(m_session.connectionString(kModeShared),
                                                               [this] { m_refresh->tick(); });
            m_changes->start();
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
    if (m_remote)
        m_remote->attach(RemoteCommands::Parts{
            m_tables.get(),
            m_database.get(),
            [this] { return m_dispatcher->isTracking(); },
            [this](const QString& function) {
                QTimer::singleShot(0, m_dispatcher.get(), [this, function] {
                    // A shutdown may have begun between the reply and now.
                    if (!m_exited)
                        m_dispatcher->functionRequested(function);
                });
            },
        });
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
    entries.templateGenerator.isOpen = [this] { return !m_templates.isNull(); };
    entries.templateGenerator.show = [this] {
        if (!m_templates) {
            m_templates = new frmTemplates(m_messages);
            m_templates->setAttribute(Qt::WA_DeleteOnClose);
            m_templates->load();
        }
        m_templates->show();
        m_templates->raise();
        m_templates->activateWindow();
    };
    entries.templateGenerator.launch = entries.templateGenerator.show;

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
    auto search = std::make_shared<SearchCommands>(SearchCommands::Parts{
        m_session, *m_tables, *m_database, *m_builder, *m_execution, *m_clipboard, m_messages, *m_editor,
        platform::Paths::dataFolder(), [this](const QString& text) { m_main->ShowText(text); },
        [this] {
            if (m_dispatcher)
                m_dispatcher->PopMenu(kModeBuiltIn, menukeys::kSearchResults);
        }});
    entries.search = [search] { search->mnuSearch(); };
    entries.exportSearchResults = [search](qint32 key) { search->exportSearchResults(key); };
    entries.dataExport = [search] { search->ExportToCSVFile(); };

    entries.addItem.isOpen = [this] { return !m_addItem.isNull(); };
    entries.addItem.show = [this] {
        if (m_addItem)
            showInFront(dialogParts(), *m_addItem);
    };
    entries.addItem.launch = [this] {
        m_addItem = new frmAddItem(dialogParts());
        m_addItem->launch();
    };
    entries.itemProperties = [this](qint32 key, qint32 mode) {
        if (m_updateClip)
            m_updateClip->close();
        m_updateClip = new frmUpdateClip(dialogParts());
        m_updateClip->ShowItem(key, false, mode);
    };

    m_temporary = std::make_unique<TemporaryStorage>(*m_tables, *m_builder, *m_database, *m_execution,
                                                     *m_clipboard, m_messages,
                                                     [this](const QString& text) { m_main->ShowText(text); });
    entries.addTemporary = [this](qint32 category) { m_temporary->AddToTemporaryFromClipboard(category); };
    entries.mergeTemporary = [this] { m_temporary->MergeTemporaryEntries(); };
    entries.clearTemporary = [this] { m_temporary->ClearTemporaryEntries(); };
    entries.temporaryPreview = [this](qint32 key) { return m_temporary->GetTemporaryEntryText(key); };
    entries.copyItems.isOpen = [this] { return !m_copyItems.isNull(); };
    entries.copyItems.show = [this] {
        if (m_copyItems) {
            m_copyItems->show();
            m_copyItems->raise();
            m_copyItems->activateWindow();
            return;
        }
        m_copyItems = new frmCopyItems(*m_temporary, m_session, *m_tables, *m_database, m_builder.get(),
                                       m_pickerMemory, m_messages,
                                       [this](const QString& text) { m_inputForm->ShowInputMessage(text); });
        m_copyItems->setAttribute(Qt::WA_DeleteOnClose);
        m_copyItems->load();
    };
    entries.copyItems.launch = entries.copyItems.show;
    entries.organizer.isOpen = [this] { return !m_organizer.isNull(); };
    entries.organizer.show = [this, search] {
        if (!m_organizer) {
            m_organizer =
                new frmOrganizer(m_session, *m_tables, *m_database, *m_builder, m_messages,
                                 [this](qint32 key, qint32 mode) { askAboutFolderContents(key, mode); });
            m_organizer->setAttribute(Qt::WA_DeleteOnClose);
            // The exports read the search-results table from its first result row; the last search's results
            // are put back afterwards, so its menu still finds them.
            m_organizer->setExport([this, search](qint32 exportKey, const std::vector<ClipRecord>& rows) {
                std::vector<ClipRecord> results(static_cast<std::size_t>(search::kFirstResultRow));
                results.insert(results.end(), rows.begin(), rows.end());
                std::swap(m_tables->SearchTable, results);
                const qint32 count = std::exchange(
                    m_tables->SearchCount, search::kFirstResultRow + static_cast<qint32>(rows.size()) - 1);
                search->exportSearchResults(exportKey);
                std::swap(m_tables->SearchTable, results);
                m_tables->SearchCount = count;
            });
            if (m_refresh) {
                m_organizerListener = std::make_unique<OrganizerListener>(m_organizer);
                m_refresh->setListener(m_organizerListener.get());
                connect(m_organizer, &QObject::destroyed, this, [this] {
                    if (m_refresh)
                        m_refresh->setListener(nullptr);
                });
            }
            m_organizer->Form_Load();
        }
        m_organizer->show();
        m_organizer->raise();
        m_organizer->activateWindow();
    };
    entries.organizer.launch = entries.organizer.show;

    auto showInputMessage = [this](const QString& text) { m_inputForm->ShowInputMessage(text); };
    entries.import.isOpen = [this] { return m_import && m_import->isLoaded(); };
    entries.import.show = [this] {
        if (!m_import)
            return;
        m_import->show();
        m_front->ForceForeGroundWindow(m_import->winId());
    };
    entries.import.launch = [this, showInputMessage] {
        m_import = new frmImport(ImportWindowParts{
            m_session, *m_tables, *m_database, m_builder.get(), m_pickerMemory, m_messages, *m_clipboard,
            showInputMessage, [this] { return m_main->refreshTimerActive(); },
            [this](bool on) { on ? m_main->startRefreshTimer() : m_main->stopRefreshTimer(); },
            [this](QWidget& window) { m_front->ForceForeGroundWindow(window.winId()); }});
        m_import->setAttribute(Qt::WA_DeleteOnClose);
        m_import->launch();
    };
    entries.spreadsheetTool = [this, showInputMessage](qint32 key) {
        search::SpreadsheetTools(m_session, *m_tables, *m_database, *m_clipboard, showInputMessage)
            .run(key, m_execution->workingText);
    };

    entries.addErrorHandling.isOpen = [this] { return !m_error.isNull(); };
    auto errorWindowInFront = [this] {
        m_error->show();
        m_error->raise();
        m_error->activateWindow();
        m_front->ForceForeGroundWindow(m_error->winId());
    };
    entries.addErrorHandling.show = [this, errorWindowInFront] {
        if (m_error)
            errorWindowInFront();
    };
    entries.addErrorHandling.launch = [this, showInputMessage, errorWindowInFront] {
        ErrorHandling::mnuAddErrorHandling(
            m_execution->workingText, showInputMessage,
            [this, showInputMessage, errorWindowInFront](const QStringList& lines, qint32 count) {
                if (!m_error) {
                    m_error = new frmError({showInputMessage, [this](const QString& text) {
                                                m_execution->workingText = text;
                                                m_execution->SaveToClipboard();
                                            }});
                    m_error->setAttribute(Qt::WA_DeleteOnClose);
                }
                m_error->launch(lines, count);
                errorWindowInFront();
            });
    };

    // The list compare and replace windows hand their result over as a text command would: it becomes the
    // working text and goes to the clipboard.
    auto deliverText = [this](const QString& text) {
        m_execution->workingText = text;
        m_execution->SaveToClipboard();
    };
    auto columnCompare = std::make_shared<QPointer<frmColumnCompare>>();
    entries.columnCompare.isOpen = [columnCompare] { return !columnCompare->isNull(); };
    entries.columnCompare.show = [this, columnCompare, deliverText] {
        if (!*columnCompare) {
            *columnCompare = new frmColumnCompare(
                ColumnCompareParts{[this]() -> std::optional<QString> {
                                       if (!m_execution->GetFromClipFor(textkeys::kCompareLists))
                                           return std::nullopt;
                                       return m_execution->workingText;
                                   },
                                   [this, deliverText](const QString& text) {
                                       deliverText(text);
                                       m_main->startDeferredTimer();
                                   },
                                   nullptr});
            (*columnCompare)->setAttribute(Qt::WA_DeleteOnClose);
        }
        frmColumnCompare* window = *columnCompare;
        window->show();
        m_front->ForceForeGroundWindow(window->winId());
        m_front->SetTopMostWindow(window->winId(), true);
    };
    entries.columnCompare.launch = entries.columnCompare.show;
    auto replace = std::make_shared<QPointer<frmReplace>>();
    entries.replace.isOpen = [replace] { return !replace->isNull(); };
    entries.replace.show = [this, replace] {
        if (*replace)
            m_front->ForceForeGroundWindow((*replace)->winId());
    };
    entries.replace.launch = [this, replace, showInputMessage, deliverText] {
        *replace = new frmReplace(ReplaceParts{*m_clipboard, showInputMessage, deliverText});
        (*replace)->setAttribute(Qt::WA_DeleteOnClose);
        (*replace)->launch();
        if (*replace && (*replace)->isVisible())
            m_front->ForceForeGroundWindow((*replace)->winId());
    };

    TextCommandHost textHost;
    textHost.ask = [this](InputFormRecords& records) { return m_inputForm->ask(records); };
    textHost.readSecondText = [this]() -> std::optional<QString> {
        const platform::ClipboardContent content = m_clipboard->read();
        if (content.kind != platform::ClipboardContent::Kind::Text)
            return std::nullopt;
        return content.text;
    };
    textHost.copiedFiles = [this]() -> std::optional<QStringList> {
        const platform::ClipboardContent content = m_clipboard->read();
        if (content.kind != platform::ClipboardContent::Kind::Files)
            return std::nullopt;
        return content.files;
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

ItemDialogParts Program::dialogParts() {
    return ItemDialogParts{
        m_session,
        *m_tables,
        *m_database,
        m_builder.get(),
        m_pickerMemory,
        *m_move,
        *m_deletion,
        m_messages,
        *m_clipboard,
        [this](QWidget& window) {
            if (m_front)
                m_front->ForceForeGroundWindow(window.winId());
        },
        [this](qint32 key, qint32 mode) { deleteChosenItem(key, mode); },
    };
}

void Program::deleteChosenItem(qint32 key, qint32 mode) {
    if (!m_deletion)
        return;
    const DeleteOutcome outcome = m_deletion->DeleteClipboardItem(key, mode);
    if (outcome == DeleteOutcome::Failed)
        m_messages.message(QStringLiteral("The item could not be deleted; it is still there."));
    if (outcome == DeleteOutcome::FolderHasChildren)
        askAboutFolderContents(key, mode);
}

void Program::askAboutFolderContents(qint32 key, qint32 mode) {
    auto* window = new frmDelete(dialogParts());
    qint16 result = 0;
    window->launch(key, mode, result);
}

void Program::UnHook() {
    if (m_remote)
        m_remote->detach();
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
    attempt([this] { m_changes.reset(); });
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
        if (m_commandServer)
            m_commandServer->close();
    });
    attempt([this] {
        if (m_keys)
            m_keys->unregisterhotkeys();
    });
    attempt([this] {
        // Whoever waits on the event is let go, so no nested loop outlives the program; the input form goes
        // first, as it signals the event when it closes.
        if (m_inputForm)
            m_inputForm->closeOpenForm();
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
