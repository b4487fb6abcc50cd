#pragma once

#include <QString>
#include <functional>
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
    /// `showText` shows a notice in the main window; `resetAutoHide` keeps a shown notice up for its full time.
    ItemExecution(ItemDatabase& database, platform::Clipboard& clipboard, std::function<void(const QString&)> showText,
                  std::function<void()> resetAutoHide = {});

    QString workingText;
    /// The clipboard text read by the last successful `GetFromClip`.
    QString undoCopy;

    /// Text on the clipboard becomes the working text; a file list leaves it as it is; nothing shows
    /// "No text found in the clipboard!" and gives false.
    bool GetFromClip();
    /// Puts the working text on the clipboard and shows it.
    void SaveToClipboard();
    /// Runs a chosen knowledge item (its text) or template (expanded once per clipboard row). A template whose
    /// result does not fit the work buffer leaves the clipboard as it was and throws the failure for the dispatch
    /// to log.
    void ExecuteItem(qint32 index, qint32 key, qint32 category, qint32 mode, std::vector<ClipRecord>& table);

private:
    ItemDatabase& m_database;
    platform::Clipboard& m_clipboard;
    std::function<void(const QString&)> m_showText;
    std::function<void()> m_resetAutoHide;
};

} // namespace mivora
