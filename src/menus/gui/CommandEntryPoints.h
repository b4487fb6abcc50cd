#pragma once

#include <QString>
#include <functional>

namespace mivora {

/// A window that a command or a hot key opens.
struct WindowEntry {
    std::function<bool()> isOpen; ///< the window is loaded
    std::function<void()> show;   ///< shows it, loading it first when it is not
    std::function<void()> launch; ///< loads it and starts its work
};

/// How a text command of the Text Manipulation menu went.
enum class TextCommandOutcome {
    NotAvailable,      ///< no such command: the working text and the clipboard stay as they are
    Done,              ///< the working text holds the result, to be written back to the clipboard
    DoneKeepClipboard, ///< done, and the command itself asked that the clipboard keep what it had
};

/// Where commands and hot keys reach the windows and procedures that other parts of the program own. Each
/// part fills in its own entries when it is built; an entry left empty makes its command say that it is not
/// available yet and leave the clipboard alone, so that no command pretends to have run.
struct CommandEntryPoints {
    WindowEntry organizer;         ///< the Organizer
    WindowEntry import;            ///< spreadsheet import
    WindowEntry addItem;           ///< adding an item
    WindowEntry replace;           ///< search and replace in the working text
    WindowEntry userManagement;    ///< changing the password
    WindowEntry templateGenerator; ///< the code generator
    WindowEntry columnCompare;     ///< comparing two lists
    WindowEntry copyItems;         ///< saving the temporary entries for good
    /// Adding error handling to picked procedures of the working text; it delivers its own result, so the
    /// clipboard keeps what it had when the command ends.
    WindowEntry addErrorHandling;

    /// The search window, modal; rebuilds the search-results menu when the search found something.
    std::function<void()> search;
    /// Export of the items (the export window).
    std::function<void()> dataExport;
    /// The properties window of an item (closed first when open), after a right click on it in a menu.
    std::function<void(qint32 key, qint32 mode)> itemProperties;
    /// Export of the search results: 102 a table of paths, 103 a table with one column per folder, 104 a
    /// matrix.
    std::function<void(qint32 key)> exportSearchResults;
    /// The spreadsheet structure tools (801, 802, 803, 805), on the working text.
    std::function<void(qint32 key)> spreadsheetTool;

    /// Temporary storage: adding the clipboard text as a knowledge item (category 15) or template (16),
    /// merging the entries, clearing them, and the preview shown when an entry is highlighted.
    std::function<void(qint32 category)> addTemporary;
    std::function<void()> mergeTemporary;
    std::function<void()> clearTemporary;
    std::function<QString(qint32 key)> temporaryPreview;

    /// The text commands beyond the simple ones, on the working text.
    std::function<TextCommandOutcome(qint32 key, QString& text)> textCommand;
};

} // namespace mivora
