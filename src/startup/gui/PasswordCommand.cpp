/*
 * Registers the user-management command. Its handler reuses the window held in m_window or makes
 * one, then brings it to the front.
 */
#include "startup/gui/PasswordCommand.h"

#include "menus/construction/MenuKeys.h"
#include "platform/gui/WindowHome.h"
#include "startup/gui/frmUserManagement.h"

namespace mivora {

void PasswordCommand::registerCommands(CommandRegistry& registry) {
    registry.add({menukeys::kUserManagement, QStringLiteral("UserManagement"),
                  QStringLiteral("mnuUserManagement"), ClipboardUse::None, Opens::Window,
                  [this](CommandCall&) {
                      // Read before openOnce so that load runs only for a window this call made; a
                      // window already open keeps what its boxes hold.
                      const bool opened = !m_window;
                      frmUserManagement& window = platform::openOnce(
                          m_window, [this] { return new frmUserManagement(m_session, m_messages); });
                      if (opened)
                          window.load();
                      platform::bringToFront(window);
                      return CommandOutcome::Done;
                  }});
}

} // namespace mivora
