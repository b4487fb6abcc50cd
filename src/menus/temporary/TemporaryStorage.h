#pragma once

#include "common/DbMode.h"

#include <QString>
#include <functional>
#include <vector>

namespace mivora {

class ItemDatabase;
class ItemExecution;
class ItemTables;
class MenuBuilder;
namespace platform {
class Clipboard;
class UserMessages;
} // namespace platform

/// Temporary storage: the texts the user collects while working, kept in the temporary table from position 8
/// on and listed in the "Temporary Storage" popup (key 15) after its built-in entries. Nothing of it is
/// written to disk; the program starts with the built-in entries only.
///
/// A stored entry has the key position + 901, so the first one is 909. Every 42 positions the menu starts a
/// new column: an entry added while the count is a multiple of 42 is preceded by a column-break entry.
class TemporaryStorage {
public:
    /// The last position an entry may take: its key, 999, is the last of the temporary range.
    static constexpr qint32 kLastPosition = 98;
    static constexpr qint32 kFirstEntryPosition = 8;
    static constexpr qint32 kColumnLength = 42;
    static constexpr qsizetype kCaptionLength = 60;
    static const QString kFullMessage;
    static const QString kNothingToSave;

    /// One line of the save window: the entry's key and what the line shows.
    struct ListLine {
        qint32 key = 0;
        QString text;
    };
    /// Where an entry is saved: the picked folder of a database, and the category the copy gets.
    struct Destination {
        DbMode mode = kModeBuiltIn;
        qint32 parentKey = 0;
        qint32 category = 0;
    };
    enum class SaveResult {
        Saved,
        NotFound, ///< no entry with that key (the storage was cleared meanwhile)
        Failed,   ///< the database did not take it; the store has logged why
    };

    /// `showText` shows a notice in the main window.
    TemporaryStorage(ItemTables& tables, MenuBuilder& menus, ItemDatabase& database, ItemExecution& execution,
                     platform::Clipboard& clipboard, platform::UserMessages& messages,
                     std::function<void(const QString&)> showText);

    /// The caption of an entry holding `text`: at most 60 characters of the trimmed text on one line.
    static QString captionFor(const QString& text);
    /// What a line of the save window shows for an entry: "KX> " or "T > " and its caption.
    static QString listLineFor(qint32 category, const QString& caption);

    /// Adds the clipboard's text as a knowledge item (15) or template (16). A clipboard without text (empty,
    /// a picture, a file list) adds nothing and shows nothing. False when nothing was added.
    bool AddToTemporaryFromClipboard(qint32 category);
    /// Appends an entry to the table and the popup and shows its text. When the storage is full it says so
    /// and adds nothing (false).
    bool AddTemporaryEntry(qint32 category, const QString& caption, const QString& text);
    /// Puts the texts of every stored entry, each followed by a line break, on the clipboard. With nothing
    /// stored the clipboard keeps what it holds (false).
    bool MergeTemporaryEntries();
    /// Back to the built-in entries only, in the table and the popup.
    void ClearTemporaryEntries();

    /// The text of the entry with `key` (empty when there is none) and its position (-1 when none).
    QString GetTemporaryEntryText(qint32 key, qint32* position = nullptr) const;
    /// The position of the entry with that key and database mode, or -1.
    qint32 FindTemporaryEntry(qint32 key, DbMode mode) const;

    /// The stored entries the save window offers, in position order; column breaks are not among them.
    std::vector<ListLine> listLines() const;
    /// Stores a copy of an entry in the destination folder through the store's add operation (a new key of
    /// that database, its menu entry with it). The entry stays in temporary storage either way.
    SaveResult saveEntry(qint32 key, const Destination& destination);

private:
    /// Appends a record at position count + 1 and gives it its menu entry.
    void append(qint32 style, qint32 category, qint32 menuKind, const QString& caption, const QString& text);

    ItemTables& m_tables;
    MenuBuilder& m_menus;
    ItemDatabase& m_database;
    ItemExecution& m_execution;
    platform::Clipboard& m_clipboard;
    platform::UserMessages& m_messages;
    std::function<void(const QString&)> m_showText;
};

} // namespace mivora
