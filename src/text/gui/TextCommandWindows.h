#pragma once

#include "common/CommandRegistry.h"
#include "text/commands/TextCommandRunner.h"

#include <QPointer>

namespace mivora {

class InputForm;
class frmColumnCompare;
class frmError;
class frmReplace;
namespace platform {
class Clipboard;
}

/// The Text Manipulation commands as the program runs them: every row of the command table through the one
/// runner (its form, its second list, its result), and the list compare, replace and error-handling windows,
/// each open at most once.
class TextCommandWindows {
public:
    /// The commands work in `buffers`, which the program keeps for its life.
    TextCommandWindows(CommandHost& host, InputForm& form, platform::Clipboard& clipboard,
                       QString documentsFolder, WorkBuffers& buffers);
    ~TextCommandWindows();

    void registerCommands(CommandRegistry& registry);

private:
    void showColumnCompare();
    /// Opens Replace on the working text unless it is open already.
    void launchReplace();
    void launchErrorHandling();

    CommandHost& m_host;
    InputForm& m_form;
    platform::Clipboard& m_clipboard;
    WorkBuffers& m_buffers;
    TextCommandRunner m_runner;
    QPointer<frmColumnCompare> m_compare;
    QPointer<frmReplace> m_replace;
    QPointer<frmError> m_error;
};

} // namespace mivora
