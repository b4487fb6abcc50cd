#pragma once

#include <QString>
#include <QStringList>

namespace mivora::platform {

/// Opens a file in the user's text editor, without waiting for it to close.
class TextEditor {
public:
    virtual ~TextEditor() = default;
    /// False, with the reason in `error`, when no editor could be started.
    virtual bool open(const QString& path, QString* error = nullptr) = 0;
};

/// The desktop's choice of editor: `$VISUAL`, else `$EDITOR` inside a terminal window (it expects one), else
/// whatever `xdg-open` picks for the file.
class DesktopTextEditor : public TextEditor {
public:
    bool open(const QString& path, QString* error = nullptr) override;
    /// The program and its arguments that `open` starts, for the environment's variables as they are now.
    static QStringList command(const QString& path);
};

} // namespace mivora::platform
