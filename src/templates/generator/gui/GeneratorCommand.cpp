#include "templates/generator/gui/GeneratorCommand.h"

#include "platform/gui/WindowHome.h"
#include "templates/generator/gui/frmTemplates.h"
#include "text/CommandKeys.h"

namespace mivora {

void GeneratorCommand::registerCommands(CommandRegistry& registry) {
    // The generator reads the clipboard's text as it opens and writes its files itself, so the clipboard
    // keeps what it holds.
    registry.add({textkeys::kTemplateGenerator,
                  {},
                  QStringLiteral("mnuTemplateGenerator"),
                  ClipboardUse::ReadsText,
                  Opens::Window,
                  [this](CommandCall&) {
                      const bool opened = !m_window;
                      frmTemplates& window =
                          platform::openOnce(m_window, [this] { return new frmTemplates(m_messages); });
                      if (opened)
                          window.load();
                      platform::bringToFront(window);
                      return CommandOutcome::KeepClipboard;
                  }});
}

} // namespace mivora
