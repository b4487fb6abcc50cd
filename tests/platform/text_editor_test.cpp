/*
 * Checks which command DesktopTextEditor::command builds for a file: VISUAL alone, else EDITOR run
 * inside x-terminal-emulator -e when one is found, else xdg-open. The variable values are split
 * into words, and a path with spaces stays one argument. EditorVariables sets the two variables
 * for one case and restores them when it goes out of scope.
 */
#include "platform/TextEditor.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>

using mivora::platform::DesktopTextEditor;

namespace {

/// Sets VISUAL and EDITOR for one case (unset when empty) and puts back what they were.
class EditorVariables {
public:
    EditorVariables(const QByteArray& visual, const QByteArray& editor) {
        set("VISUAL", visual);
        set("EDITOR", editor);
    }
    ~EditorVariables() {
        // Variables that were not set before are unset again, not set to an empty value.
        for (const auto& [name, value] : m_saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    void set(const char* name, const QByteArray& value) {
        // The old value is saved before it is changed, and an empty argument means the variable is
        // unset.
        m_saved.emplace_back(name,
                             qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace

TEST(DesktopTextEditor, PrefersVisualThenEditorInATerminalThenTheDesktopsChoice) {
    const QString file = "/tmp/my notes/mivora temp.txt";
    const QString terminal = QStandardPaths::findExecutable("x-terminal-emulator");
    // With no terminal found, the EDITOR case expects the bare editor command with no wrapper.
    const QStringList inTerminal = terminal.isEmpty() ? QStringList{} : QStringList{terminal, "-e"};
    struct Case {
        QByteArray visual, editor;
        QStringList expected;
    };
    const Case cases[] = {
        {"gedit", "vim", {"gedit", file}},
        {"code --wait", "", {"code", "--wait", file}},
        {"", "nano -w", inTerminal + QStringList{"nano", "-w", file}},
        {"", "", {"xdg-open", file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visual.toStdString() + " / " + c.editor.toStdString());
        EditorVariables variables(c.visual, c.editor);
        EXPECT_EQ(DesktopTextEditor::command(file), c.expected);
    }
}
