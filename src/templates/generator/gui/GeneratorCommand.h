#pragma once

#include "common/CommandRegistry.h"

#include <QPointer>

namespace mivora {

class frmTemplates;
namespace platform {
class UserMessages;
}

/// The template code generator's window, open at most once.
class GeneratorCommand {
public:
    explicit GeneratorCommand(platform::UserMessages& messages) : m_messages(messages) {}
    void registerCommands(CommandRegistry& registry);

private:
    platform::UserMessages& m_messages;
    QPointer<frmTemplates> m_window;
};

} // namespace mivora
