/*
 * Connects the text commands and three tool windows to the program's command registry. The
 * constructor builds the runner's host from the input form, the clipboard readers and the host's
 * notice calls. registerCommands adds, by key, one entry per table row that has a compute step,
 * plus entries for the list compare, replace and error-handling windows. Each window is made
 * through openOnce into a QPointer member, so a later call reuses it while it exists, and each
 * hands its result to the host's deliverText.
 */
#include "text/gui/TextCommandWindows.h"

#include "platform/Clipboard.h"
#include "platform/gui/WindowHome.h"
#include "text/CommandKeys.h"
#include "text/compare/gui/frmColumnCompare.h"
#include "text/compare/gui/frmReplace.h"
#include "text/gui/InputForm.h"
#include "text/source/ErrorHandling.h"
#include "text/source/gui/frmError.h"

namespace mivora {

namespace {

// Yields the text only when the clipboard holds text; any other kind, a file list included, gives
// none.
std::optional<QString> clipboardText(const platform::Clipboard& clipboard) {
    const platform::ClipboardContent content = clipboard.read();
    if (content.kind != platform::ClipboardContent::Kind::Text)
        return std::nullopt;
    return content.text;
}

} // namespace

TextCommandWindows::TextCommandWindows(CommandHost& host, InputForm& form, platform::Clipboard& clipboard,
                                       QString documentsFolder, WorkBuffers& buffers)
    : m_host(host), m_form(form), m_clipboard(clipboard), m_buffers(buffers),
      m_runner(TextCommandHost{
                   [&form](InputFormRecords& records) { return form.ask(records); },
                   [&clipboard] { return clipboardText(clipboard); },
                   [&clipboard]() -> std::optional<QStringList> {
                       // The counterpart for file commands: only a file list yields a value.
                       const platform::ClipboardContent content = clipboard.read();
                       if (content.kind != platform::ClipboardContent::Kind::Files)
                           return std::nullopt;
                       return content.files;
                   },
                   [&host](const QString& text) { host.showNotice(text); },
                   [&host] { host.hideNoticeSoon(); },
                   std::move(documentsFolder),
               },
               buffers) {
}

TextCommandWindows::~TextCommandWindows() = default;

void TextCommandWindows::registerCommands(CommandRegistry& registry) {
    // Rows without a compute step are skipped. A row that takes files is marked as reading the
    // clipboard's files, and every other row as writing back. A row with a prepare step is marked
    // as opening a window.
    for (const TextCommand& command : textCommands()) {
        if (!command.compute)
            continue;
        // The key is captured by value, so each entry runs its own row through the shared runner.
        registry.add({command.key,
                      {},
                      command.procedure,
                      command.takesFiles ? ClipboardUse::ReadsFiles : ClipboardUse::WritesBack,
                      command.prepare ? Opens::Window : Opens::Nothing,
                      [this, key = command.key](CommandCall& call) { return m_runner.run(key, call.text); }});
    }
    // These windows deliver their result themselves when their work is done. Writing the unchanged text back
    // on opening them would only show it in the notice, over the new window and with the focus taken from it.
    const CommandOutcome keep = CommandOutcome::KeepClipboard;
    registry.add({textkeys::kCompareLists,
                  {},
                  QStringLiteral("mnuCompareColumns"),
                  ClipboardUse::ReadsText,
                  Opens::Window,
                  doing([this] { showColumnCompare(); }, keep)});
    registry.add({textkeys::kFindAndReplace,
                  {},
                  QStringLiteral("mnuReplace"),
                  ClipboardUse::ReadsText,
                  Opens::Window,
                  doing([this] { launchReplace(); }, keep)});
    registry.add({textkeys::kAddErrorHandling,
                  {},
                  QStringLiteral("mnuAddErrorHandling"),
                  ClipboardUse::ReadsText,
                  Opens::Window,
                  doing([this] { launchErrorHandling(); }, keep)});
}

void TextCommandWindows::showColumnCompare() {
    frmColumnCompare& window = platform::openOnce(m_compare, [this] {
        return new frmColumnCompare(
            ColumnCompareParts{[this]() -> std::optional<QString> {
                                   if (!m_host.readClipboardText())
                                       return std::nullopt;
                                   return m_host.workingText();
                               },
                               [this](const QString& text) { m_host.deliverText(text); }, m_buffers.text});
    });
    window.show();
    m_host.focusWindow(window.winId(), true);
}

void TextCommandWindows::launchReplace() {
    // An open Replace keeps the text it was opened on: each Replace starts again from that one.
    if (m_replace)
        return;
    frmReplace& window = platform::openOnce(m_replace, [this] {
        return new frmReplace(ReplaceParts{m_clipboard,
                                           [this](const QString& text) { m_host.showMessage(text); },
                                           [this](const QString& text) { m_host.deliverText(text); }});
    });
    window.launch();
    // launch closes the window when the clipboard holds no plain text, so focus is asked for only
    // while the window still exists and is visible.
    if (m_replace && m_replace->isVisible())
        m_host.focusWindow(m_replace->winId());
}

void TextCommandWindows::launchErrorHandling() {
    auto showMessage = [this](const QString& text) { m_host.showMessage(text); };
    // The error window is opened or reused only inside the callback passed here, with the lines
    // and count it receives. It is then launched with them, raised and focused.
    ErrorHandling::mnuAddErrorHandling(
        m_host.workingText(), showMessage, [this, showMessage](const QStringList& lines, qint32 count) {
            frmError& window = platform::openOnce(m_error, [this, showMessage] {
                return new frmError(
                    {showMessage, [this](const QString& text) { m_host.deliverText(text); }, m_buffers});
            });
            window.launch(lines, count);
            platform::bringToFront(window);
            m_host.focusWindow(window.winId());
        });
}

} // namespace mivora
