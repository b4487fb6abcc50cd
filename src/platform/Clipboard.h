#pragma once

#include <QByteArray>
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
    /// A text that is not valid UTF-8 exactly as the clipboard held it (its line ends too); empty for any
    /// other. `text` is then only a reading of it, with replacement characters where bytes made no sense.
    QByteArray undecodedBytes;
};

/// The system clipboard (the CLIPBOARD selection). Texts inside the program end their lines in CR LF; the
/// clipboard holds them with LF, as the other programs of the desktop expect.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// What the clipboard holds. Reading a large text costs its whole transfer and conversion, so an
    /// implementation may answer from what it read before as long as the clipboard has not changed since.
    virtual ClipboardContent read() const = 0;
    /// Puts the text on the clipboard as plain text; false when the clipboard cannot be reached.
    virtual bool setText(const QString& text) = 0;
    /// Puts a text back exactly as `ClipboardContent::undecodedBytes` held it. A clipboard that cannot hold
    /// bytes as they are puts their reading instead.
    virtual bool setTextBytes(const QByteArray& bytes) { return setText(QString::fromUtf8(bytes)); }
    /// Leaves the clipboard empty.
    virtual void clear() = 0;
};

/// Every bare LF becomes CR LF; a CR LF stays one CR LF. A text without a bare LF comes back shared, not
/// copied.
QString toProgramLineEnds(const QString& text);
/// Every CR LF becomes LF.
QString toSystemLineEnds(const QString& text);

} // namespace mivora::platform
