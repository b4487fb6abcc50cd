#pragma once

#include "common/CommandRegistry.h"

#include <QPointer>

namespace mivora {

class Session;
class frmUserManagement;
namespace platform {
class UserMessages;
}

/// "Change Password": the user-management window, open at most once.
class PasswordCommand {
public:
    PasswordCommand(Session& session, platform::UserMessages& messages)
        : m_session(session), m_messages(messages) {}
    void registerCommands(CommandRegistry& registry);

private:
    Session& m_session;
    platform::UserMessages& m_messages;
    QPointer<frmUserManagement> m_window;
};

} // namespace mivora
