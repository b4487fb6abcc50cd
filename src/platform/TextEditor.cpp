/*
 * Builds a command line from the environment and starts it without waiting for it. `open` takes
 * the first element of `command`'s list as the program, and every branch of `command` puts at
 * least one element there.
 */
#include "platform/TextEditor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace mivora::platform {

QStringList DesktopTextEditor::command(const QString& path) {
    // The variables may carry arguments ("code --wait"), so they are split as a shell would.
    const QStringList visual = QProcess::splitCommand(qEnvironmentVariable("VISUAL"));
    if (!visual.isEmpty())
        return visual + QStringList{path};
    const QStringList editor = QProcess::splitCommand(qEnvironmentVariable("EDITOR"));
    if (!editor.isEmpty()) {
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        // Without x-terminal-emulator the editor is started directly: EDITOR="vim" gives {"vim",
        // path}.
        if (!terminal.isEmpty())
            return QStringList{terminal, QStringLiteral("-e")} + editor + QStringList{path};
        return editor + QStringList{path};
    }
    return {QStringLiteral("xdg-open"), path};
}

bool DesktopTextEditor::open(const QString& path, QString* error) {
    QStringList arguments = command(path);
    const QString program = arguments.takeFirst();
    // startDetached returns once the program has started or failed to, so `open` never waits for
    // the editor to close.
    if (QProcess::startDetached(program, arguments))
        return true;
    if (error)
        *error = QStringLiteral("Cannot start %1").arg(program);
    return false;
}

} // namespace mivora::platform
