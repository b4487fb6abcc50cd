#pragma once

#include "common/CommandRegistry.h"
#include "menus/execution/ItemExecution.h"
#include "menus/execution/MenuItems.h"
#include "menus/execution/WindowFront.h"
#include "menus/gui/Dispatcher.h"
#include "menus/temporary/TemporaryStorage.h"
#include "organizer/dialogs/gui/ItemWindows.h"
#include "platform/WaitEvent.h"
#include "platform/gui/PopupMenuTracker.h"
#include "search/gui/SearchCommands.h"
#include "startup/gui/PasswordCommand.h"
#include "templates/generator/gui/GeneratorCommand.h"
#include "text/gui/InputForm.h"
#include "text/gui/TextCommandWindows.h"

#include <memory>

namespace mivora {

class MenuBuilder;
class SharedRefresh;
class clsKeyRegister;
class frmMainForm;
namespace platform {
class Desktop;
class UserMessages;
} // namespace platform

/// Every command of the running program and what they run on: the registry each subsystem fills with its own
/// commands, the dispatcher that hot keys, menus and the tray reach, and the objects they share (the working
/// text, the input form, the windows kept open once). Made after the login, once the item tables are loaded.
class ProgramCommands : private CommandHost {
public:
    /// What the program has made before the commands.
    struct Services {
        Session& session;
        platform::UserMessages& messages;
        platform::Desktop& desktop;
        clsKeyRegister& keys;
        ItemTables& tables;
        ItemDatabase& database;
        MenuBuilder& menus;
        frmMainForm& main;
        /// The Shared refresh while the Shared database is in use, else null.
        SharedRefresh* refresh = nullptr;
        /// Where the text editor's file and the commands' reports are written.
        QString documentsFolder;
        QString hotKeySummary;
    };

    explicit ProgramCommands(Services services);
    ~ProgramCommands() override;

    const CommandRegistry& registry() const { return m_registry; }
    Dispatcher& dispatcher() { return m_dispatcher; }
    /// Lets whoever waits on the input form go, so no nested loop outlives the program.
    void releaseWaits();
    /// The work buffers every text command and template of the program writes in.
    WorkBuffers& buffers() { return m_buffers; }

private:
    void showNotice(const QString& text) override;
    void showMessage(const QString& text) override;
    QString& workingText() override;
    void deliverText(const QString& text) override;
    bool readClipboardText() override;
    void hideNoticeSoon() override;
    void focusWindow(quint64 window, bool onTop) override;

    InputFormHost inputFormHost();

    Services m_services;
    /// Sized once from the memory allocation option, as the program starts.
    WorkBuffers m_buffers;
    platform::PopupMenuTracker m_tracker;
    WindowFront m_front;
    /// What the program waits on while its input form is open.
    platform::WaitEvent m_formClosed;
    ItemExecution m_execution;
    InputForm m_inputForm;
    TemporaryStorage m_temporary;
    MenuItems m_items;
    CommandRegistry m_registry;
    Dispatcher m_dispatcher;
    SearchCommands m_search;
    ItemWindows m_itemWindows;
    TextCommandWindows m_textWindows;
    PasswordCommand m_password;
    GeneratorCommand m_generator;
};

} // namespace mivora
