#pragma once

#include "search/SearchState.h"
#include "search/gui/frmSearch.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace mivora {

struct Session;
class ItemDatabase;
class ItemExecution;
class ItemTables;
class MenuBuilder;
namespace platform {
class Clipboard;
class TextEditor;
class UserMessages;
} // namespace platform

/// What the Find command, the results popup's export entries and the Export command do; the dispatcher
/// reaches them through its entry points.
class SearchCommands {
public:
    struct Parts {
        Session& session;
        ItemTables& tables;
        ItemDatabase& database;
        MenuBuilder& menus;
        ItemExecution& execution;
        platform::Clipboard& clipboard;
        platform::UserMessages& messages;
        platform::TextEditor& editor;
        QString dataFolder;
        /// Shows a text in the main window's notice.
        std::function<void(const QString&)> showText;
        /// Pops up the results menu.
        std::function<void()> popResults;
    };

    explicit SearchCommands(Parts parts);
    ~SearchCommands();

    /// Opens Find modally and, when the user asked for it, searches and shows the results. While Find is
    /// open a second call only brings it forward: the window is never unloaded from inside its own wait.
    void mnuSearch();
    /// 102 table with paths, 103 table with a column per folder, 104 matrix; onto the clipboard.
    void exportSearchResults(qint32 key);
    /// Every knowledge item and template into export.csv in the data folder, opened in the text editor.
    void ExportToCSVFile();

    const SearchState& state() const { return m_state; }

private:
    Parts m_parts;
    SearchState m_state;
    QPointer<frmSearch> m_dialog;
    bool m_exporting = false;
};

} // namespace mivora
