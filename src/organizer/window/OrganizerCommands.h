#pragma once

#include "common/DbMode.h"
#include "organizer/dragdrop/ItemSelection.h"

#include <QString>
#include <functional>
#include <vector>

namespace mivora {

struct ClipRecord;

struct Session;
class ItemTables;
class ItemDatabase;
class ItemDeletion;
class MenuSync;

/// Which entries of the Organizer's context menu can be chosen, and the caption-only entry on top.
struct OptionsMenuState {
    bool opens = false; ///< false: the item behind the selection is gone, no menu
    QString text;
    bool addFolder = false;
    bool addItem = false;
    bool rename = false;
    bool remove = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool exportTable = false;
    bool exportTableStruct = false;
    bool exportMatrix = false;
    bool history = false; ///< a text item of a database: its versions can be listed
};

/// What the Organizer's commands decide and store, without the window: the menu rules, the questions, and
/// the writes of Save, Cancel, rename, Add Folder / Add Item and delete, each one action with one result.
class OrganizerCommands {
public:
    /// The caption of a new entry that the user has not named.
    static inline const QString kPlaceholder = QStringLiteral("<text here>");
    static inline const QString kDeleteTitle = QStringLiteral("Mivora - Delete Item");

    OrganizerCommands(Session& session, ItemTables& tables, ItemDatabase& database, ItemDeletion& deletion,
                      MenuSync* menus);

    /// `exportsBuilt` is false while the export operations are not part of the program: their entries
    /// stay disabled whatever the selection.
    OptionsMenuState optionsMenu(const dragdrop::ItemSelection& selection, bool bufferEmpty,
                                 bool exportsBuilt) const;

    /// The built-in roots of the two databases and the entries beside them.
    static bool isBuiltInRoot(qint32 key);
    static QString deleteQuestion(const QString& name);
    static QString deleteQuestion(qint32 count);
    /// Whether a caption edit changes anything: a new text that is not blank and differs from the old
    /// one beyond surrounding blanks.
    static bool renameChanges(const QString& before, const QString& after);
    /// Whether a new entry's caption names anything: blank and the untouched placeholder do not.
    static bool namesNewEntry(const QString& caption);

    /// Whether items of a database can be stored enciphered at all.
    bool hasPassphrase(DbMode mode) const;

    /// The text of an item as its database holds it now (loaded when the row does not hold it). False when
    /// it could not be read; `text` is then unchanged.
    bool storedText(qint32 key, DbMode mode, QString& text);
    /// Saves an item's text and its encryption. False when the database refused; the row is then as it
    /// was.
    bool saveText(qint32 key, DbMode mode, const QString& text, bool encrypted);
    /// A new caption, the item's text and every other property untouched. The item's key, 0 when the
    /// caption could not be stored.
    qint32 rename(qint32 key, DbMode mode, const QString& caption);
    /// A new folder or item below the reference item when it is a folder, else beside it. The new row, or
    /// -1 when nothing was stored.
    qint32 addItem(qint32 referenceKey, DbMode referenceMode, const QString& caption, bool folder);

    /// What a folder with contents asks (the delete dialog); it deletes, keeps or re-assigns them itself.
    using FolderQuestion = std::function<void(qint32 key, DbMode mode)>;
    /// Deletes the selected items, each found by key when its turn comes. A folder with contents goes to
    /// `askFolder` when given, else it goes with all its contents. The node keys of the items that are
    /// gone afterwards; the others are still there (a failure is logged).
    std::vector<QString> deleteItems(const dragdrop::ItemSelection& selection,
                                     const FolderQuestion& askFolder);

    /// What an export of the item `key` reads: a Text item itself, or every item below a folder, each
    /// folder's contents where the folder stands (the folders themselves are not exported). A parent chain
    /// that loops is followed once.
    std::vector<ClipRecord> exportRows(qint32 key, DbMode mode) const;

    /// The encryption preference of a database's new items ("Crypt" section), on unless set off.
    static bool encryptionPreference(DbMode mode);
    static void setEncryptionPreference(DbMode mode, bool encrypt);

private:
    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    ItemDeletion& m_deletion;
    MenuSync* m_menus;
};

} // namespace mivora
