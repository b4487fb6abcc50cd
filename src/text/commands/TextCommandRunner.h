#pragma once

#include "common/CommandRegistry.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mivora {

/// What the run of a text command needs of the program around it. Every member may be left empty: a form
/// that cannot be asked counts as cancelled, a clipboard that cannot be read as holding no text.
struct TextCommandHost {
    /// Shows the input form for the filled records and waits; true when the user pressed OK.
    std::function<bool(InputFormRecords&)> ask;
    /// The clipboard's text read again for a second list; nullopt when it holds none (a file list included).
    std::function<std::optional<QString>()> readSecondText;
    /// The full paths of the files copied in the file manager; nullopt when the clipboard holds none.
    std::function<std::optional<QStringList>()> copiedFiles;
    std::function<void(const QString&)> showNotice;
    /// Asks the main window to hide its notice after its usual time.
    std::function<void()> delayedHide;
    /// Where reports such as the duplicates report are written.
    QString documentsFolder;
};

/// The one road of every text command: parameters from the input form, the second list from the
/// clipboard, the computation and the working text's new value. Whatever goes wrong, the user's text is not
/// lost: a command that read a second list puts the first text back unless it produced a result. The
/// commands write their results in the host's work buffers, which outlive the runner.
class TextCommandRunner {
public:
    TextCommandRunner(TextCommandHost host, WorkBuffers& buffers)
        : m_host(std::move(host)), m_buffers(buffers) {}

    /// Runs the command of `key` on `text` (the working text), changing it only on success: `Done` asks for
    /// the working text to be written back, `KeepClipboard` means the clipboard still holds what it should,
    /// and `NotAvailable` that no command of the table has the key.
    CommandOutcome run(qint32 key, QString& text);

private:
    void notice(const QString& text);
    bool writeReport(const TextCommand& command, const ReportFile& report);

    TextCommandHost m_host;
    WorkBuffers& m_buffers;
};

} // namespace mivora
