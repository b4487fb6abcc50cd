#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mivora {

struct ClipRecord;
class ItemDatabase;
namespace platform {
class Clipboard;
}

/// Choosing an item and the clipboard around it: the process-wide working text and its undo copy, reading the
/// clipboard into the working text and writing it back, and running a knowledge item or template.
class ItemExecution {
public:
    /// `showText` shows a notice in the main window; `resetAutoHide` keeps a shown notice up for its full
    /// time.
    ItemExecution(ItemDatabase& database, platform::Clipboard& clipboard,
                  std::function<void(const QString&)> showText, std::function<void()> resetAutoHide = {});

    QString workingText;

    /// Text on the clipboard becomes the working text (and the undo copy); a file list leaves the working
    /// text as it is and gives true; nothing usable shows "No text found in the clipboard!" and gives false.
    bool GetFromClip();
    /// The read before the command of `key` runs on the working text: as `GetFromClip`, but a file list
    /// counts as no text unless the command works on the copied files, so that no command runs on a stale
    /// working text and writes it over the user's copy. False means nothing may be written back.
    bool GetFromClipFor(qint32 key);
    /// Puts the working text on the clipboard and shows it.
    void SaveToClipboard();
    /// Puts the text read by the last successful read back on the clipboard, byte for byte when it was no
    /// valid UTF-8. With nothing to put back (nothing read yet, or an empty text) the clipboard keeps what it
    /// holds, whatever that is, and a notice says so.
    void Undo();
    /// Whether `Undo` has a text to put back.
    bool canUndo() const { return m_undo.has_value(); }
    /// Runs a chosen knowledge item (its text) or template (expanded once per clipboard row). A template
    /// without clipboard text, or whose result does not fit the work buffer, leaves the clipboard as it was
    /// with a notice; the latter also throws the failure for the dispatch to log.
    void ExecuteItem(qint32 index, qint32 key, qint32 category, qint32 mode, std::vector<ClipRecord>& table);

private:
    bool read(bool acceptFiles);
    void showText(const QString& text);

    struct UndoCopy {
        QString text;
        QByteArray bytes; ///< the clipboard's own bytes when they were no valid UTF-8
    };

    ItemDatabase& m_database;
    platform::Clipboard& m_clipboard;
    std::function<void(const QString&)> m_showText;
    std::function<void()> m_resetAutoHide;
    std::optional<UndoCopy> m_undo;
};

} // namespace mivora
