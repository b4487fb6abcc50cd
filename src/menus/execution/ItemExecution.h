#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mivora {

struct ClipRecord;
class ItemDatabase;
struct WorkBuffers;
namespace platform {
class Clipboard;
}

/// Choosing an item and the clipboard around it: the process-wide working text and its undo copy, reading the
/// clipboard into the working text and writing it back, and running a knowledge item or template.
class ItemExecution {
public:
    /// `buffers` are the program's work buffers templates are expanded in; `showText` shows a notice in the
    /// main window; `resetAutoHide` keeps a shown notice up for its full time.
    ItemExecution(ItemDatabase& database, platform::Clipboard& clipboard, WorkBuffers& buffers,
                  std::function<void(const QString&)> showText, std::function<void()> resetAutoHide = {});

    QString workingText;

    /// Text on the clipboard becomes the working text (and the undo copy). A file list leaves the working
    /// text as it is and gives true when `acceptFiles` (a command on the copied files reads them itself),
    /// else it counts as no text, so that no command runs on a stale working text and writes it over the
    /// user's copy. Nothing usable shows "No text found in the clipboard!" and gives false: nothing may be
    /// written back.
    bool GetFromClip(bool acceptFiles = true);
    /// Puts the working text on the clipboard and then shows it. A clipboard that cannot be written is logged
    /// and said in the notice, and the result is false: a failed write never looks like a success.
    bool SaveToClipboard();
    /// Puts the text read by the last successful read back on the clipboard, byte for byte when it was no
    /// valid UTF-8. With nothing to put back (nothing read yet, or an empty text) the clipboard keeps what it
    /// holds, whatever that is, and a notice says so.
    void Undo();
    /// Runs a chosen knowledge item (its text) or template (expanded once per clipboard row) of `table`. A
    /// template without clipboard text, or whose result does not fit the work buffer, leaves the clipboard as
    /// it was with a notice; the latter also throws the failure for the dispatch to log.
    void ExecuteItem(qint32 index, qint32 category, std::vector<ClipRecord>& table);

private:
    /// Writes `text` (or `bytes`, when not empty) and shows the text once it is there.
    bool write(const QString& text, const QByteArray& bytes = {});
    void showText(const QString& text);

    struct UndoCopy {
        QString text;
        QByteArray bytes; ///< the clipboard's own bytes when they were no valid UTF-8
    };

    ItemDatabase& m_database;
    platform::Clipboard& m_clipboard;
    WorkBuffers& m_buffers;
    std::function<void(const QString&)> m_showText;
    std::function<void()> m_resetAutoHide;
    std::optional<UndoCopy> m_undo;
};

} // namespace mivora
