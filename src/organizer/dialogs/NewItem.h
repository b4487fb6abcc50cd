#pragma once

#include "common/DbMode.h"
#include "organizer/dialogs/ItemDestination.h"

#include <QString>

namespace mivora {

class ItemTables;
class ItemDatabase;
class MenuSync;

/// What the "Add New Item" window decides: when OK may be pressed, how the Encrypt box is preset, and storing
/// the clipboard's text as a new item under the picked folder.
class NewItem {
public:
    NewItem(ItemTables& tables, ItemDatabase& database, MenuSync* menus);

    /// OK is usable with a title and a picked folder.
    static bool okEnabled(const QString& title, const ItemDestination& destination);

    /// The user's choice for new items of the Shared (1) or Personal (2) database, on when never chosen;
    /// `otherwise` for any other mode.
    static bool encryptPreference(DbMode mode, bool otherwise);
    /// What the Encrypt box says when the database of `mode` has no passphrase: the box is then off and
    /// unusable, since the text would be stored as it is.
    static QString noPassphraseHint(DbMode mode);
    /// Remembers the choice for the database of `mode` (1 or 2; other modes are not remembered).
    static void storeEncryptPreference(DbMode mode, bool encrypt);

    enum class Outcome {
        Saved,
        NoDestination, ///< no folder of a database was picked: nothing stored
        Failed,        ///< the database refused: table, menus and database are as they were (logged)
    };
    /// Stores the item first and only then gives it its row and its menu entry. The title is cut to what the
    /// caption column holds.
    Outcome save(const QString& title, const QString& text, bool encrypt, const ItemDestination& destination);
    /// The row of the item saved last.
    qint32 savedRow() const { return m_savedRow; }

private:
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync* m_menus;
    qint32 m_savedRow = -1;
};

} // namespace mivora
