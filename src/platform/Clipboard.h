#pragma once

#include <QString>
#include <QStringList>

namespace mivora::platform {

/// What the clipboard holds, as the program distinguishes it.
struct ClipboardContent {
    enum class Kind {
        Nothing, ///< neither text nor files: empty, or only a picture or another format
        Text,    ///< plain text, in `text` with CR LF line ends
        Files,   ///< files copied in the file manager, their full local paths in `files`
    };
    Kind kind = Kind::Nothing;
    QString text;
    QStringList files;
};

/// The system clipboard (the CLIPBOARD selection). Texts inside the program end their lines in CR LF; the
/// clipboard holds them with LF, as the other programs of the desktop expect.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual ClipboardContent read() const = 0;
    /// Puts the text on the clipboard as plain text; false when the clipboard cannot be reached.
    virtual bool setText(const QString& text) = 0;
    /// Leaves the clipboard empty.
    virtual void clear() = 0;
};

/// Every bare LF becomes CR LF; a CR LF stays one CR LF.
QString toProgramLineEnds(const QString& text);
/// Every CR LF becomes LF.
QString toSystemLineEnds(const QString& text);

} // namespace mivora::platform
