/*
 * Builds every command subsystem of the running program, wires them to each other and to the
 * services made before them, and then has each one add its commands to the one registry. Members
 * are constructed in header order, so each reference handed to a constructor is to a member
 * already made. The lambdas that reach later members run only once construction is over. The class
 * is also the CommandHost the windows call back into: notices go to the main form, messages to the
 * input form, and delivered text goes through the working text to the clipboard.
 */
#include "app/ProgramCommands.h"

#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "menus/temporary/TemporaryCommands.h"
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "platform/gui/MessageBoxes.h"
#include "search/gui/SearchCommandRows.h"

#include <QEventLoop>

namespace mivora {

// Header order carries the dependencies here: m_buffers is sized before m_execution and
// m_textWindows take it, m_formClosed exists before m_inputForm waits on it, and m_registry exists
// before the dispatcher gets it.
ProgramCommands::ProgramCommands(Services services)
    : m_services(std::move(services)),
      m_buffers(WorkBuffers::textCapacityFor(m_services.session.options.lMemoryAllocation)),
      m_tracker(m_services.menus.menus()),
      m_front(m_services.desktop.windows(), m_services.desktop.stacking()),
      m_execution(
          m_services.database, m_services.desktop.clipboard(), m_buffers,
          [this](const QString& text) { showNotice(text); }, [this] { m_services.main.resetTickCounter(); }),
      m_inputForm(m_formClosed, inputFormHost()),
      m_temporary(m_services.tables, m_services.menus, m_services.database, m_execution,
                  m_services.desktop.clipboard(), m_services.messages,
                  [this](const QString& text) { showNotice(text); }),
      m_items(m_services.tables, m_services.database, m_execution,
              [this](qint32 key) { return m_temporary.GetTemporaryEntryText(key); }),
      m_dispatcher(DispatcherParts{m_services.menus, m_tracker, m_services.keys, m_registry, m_items,
                                   m_execution, m_services.desktop, m_front, m_services.main,
                                   m_services.documentsFolder, m_services.hotKeySummary}),
      m_search(SearchCommands::Parts{
          m_services.session, m_services.tables, m_services.database, m_services.menus, m_execution,
          m_services.desktop.clipboard(), m_services.messages, m_services.desktop.editor(),
          platform::Paths::dataFolder(), [this](const QString& text) { showNotice(text); },
          [this] { m_dispatcher.PopMenu(menukeys::kSearchResults); }}),
      m_itemWindows(ItemWindows::Parts{
          m_services.session, m_services.tables, m_services.database, m_services.menus, m_services.messages,
          m_services.desktop.clipboard(), *this, m_temporary, m_services.refresh,
          [this] { return m_services.main.refreshTimerActive(); },
          [this](bool on) { on ? m_services.main.startRefreshTimer() : m_services.main.stopRefreshTimer(); },
          [this](qint32 exportKey, const std::vector<ClipRecord>& rows) {
              // Item windows hand their exports through this callback, so they need no reference
              // to the search commands of their own.
              exportRowsAsResults(m_search, m_services.tables, exportKey, rows);
          }}),
      m_textWindows(*this, m_inputForm, m_services.desktop.clipboard(), m_services.documentsFolder,
                    m_buffers),
      m_password(m_services.session, m_services.messages), m_generator(m_services.messages) {
    // Registration runs only after every member exists, because the commands registered reach the
    // other subsystems.
    m_dispatcher.registerCommands(m_registry);
    registerTemporaryCommands(m_registry, m_temporary);
    m_itemWindows.registerCommands(m_registry);
    // Search commands are registered by a free function, which also gets this object as their host
    // and the session, tables, database and clipboard.
    registerSearchCommands(m_registry, m_search, *this, m_services.session, m_services.tables,
                           m_services.database, m_services.desktop.clipboard());
    m_textWindows.registerCommands(m_registry);
    m_password.registerCommands(m_registry);
    m_generator.registerCommands(m_registry);
    // A right click on an item asks for its properties, which open once the menu has closed.
    QObject::connect(&m_services.main, &frmMainForm::openItemProperties, &m_dispatcher,
                     [this](qint32 key, DbMode mode) { m_itemWindows.openItemProperties(key, mode); });
}

// Releasing the waits here keeps a nested event loop started by the input form from running past
// the members it uses.
ProgramCommands::~ProgramCommands() {
    releaseWaits();
}

void ProgramCommands::releaseWaits() {
    // The input form goes first, as it signals the event when it closes.
    m_inputForm.closeOpenForm();
    // Setting the event after the close also releases a wait when no open form was there to signal
    // it.
    m_formClosed.set();
    m_tracker.close();
}

// Callbacks through which the input form reaches the main window, its deferred timer and its exit
// state; main refers to the form held in m_services, which lives as long as this object.
InputFormHost ProgramCommands::inputFormHost() {
    frmMainForm& main = m_services.main;
    InputFormHost host;
    // The notice window is hidden most of the time; only a shown one can be brought forward and kept on top.
    host.prepareMainWindow = [this, &main] {
        if (const quint64 window = main.shownWindowId())
            m_front.PrepWindow(window);
    };
    // With a shown notice window, WindowFront does the waiting; otherwise a nested event loop runs
    // until the event signals, which a closing form or releaseWaits causes.
    host.wait = [this, &main](platform::WaitEvent& closed) {
        if (const quint64 window = main.shownWindowId()) {
            m_front.FormWait(closed, window);
            return;
        }
        // Cleared first, so the event's state belongs to this wait and not to an earlier form.
        closed.reset();
        QEventLoop loop;
        QObject::connect(&closed, &platform::WaitEvent::signalled, &loop, &QEventLoop::quit);
        loop.exec();
    };
    host.timerEnabled = [&main] { return main.deferredTimerActive(); };
    host.setTimerEnabled = [&main](bool on) { on ? main.startDeferredTimer() : main.stopDeferredTimer(); };
    host.exiting = [&main] { return main.isExiting(); };
    return host;
}

void ProgramCommands::showNotice(const QString& text) {
    m_services.main.ShowText(text);
}

void ProgramCommands::showMessage(const QString& text) {
    m_inputForm.ShowInputMessage(text);
}

// A reference, so callers edit the execution's working text in place.
QString& ProgramCommands::workingText() {
    return m_execution.workingText;
}

// The deferred timer starts only when the text reached the clipboard.
void ProgramCommands::deliverText(const QString& text) {
    m_execution.workingText = text;
    if (m_execution.SaveToClipboard())
        m_services.main.startDeferredTimer();
}

bool ProgramCommands::readClipboardText() {
    return m_execution.GetFromClip(false);
}

// The hide is only queued as the pending action; it happens when the deferred timer fires, not
// during this call.
void ProgramCommands::hideNoticeSoon() {
    m_services.main.setPendingAction(kPendingHideNotice);
    m_services.main.startDeferredTimer();
}

// The window is forced to the foreground first; only with onTop is it also made topmost.
void ProgramCommands::focusWindow(quint64 window, bool onTop) {
    m_front.ForceForeGroundWindow(window);
    if (onTop)
        m_front.SetTopMostWindow(window, true);
}

} // namespace mivora
