#pragma once

#include "common/DbMode.h"
#include "organizer/dialogs/ItemDestination.h"
#include "store/move/ItemMove.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora {

class ItemTables;
class ItemDatabase;
class MenuSync;

/// What the "Update" window decides: what it shows of one item, the rules of its fields, and storing the
/// changes or moving the item.
class ItemProperties {
public:
    ItemProperties(ItemTables& tables, ItemDatabase& database, MenuSync* menus, ItemMove& move);

    /// The entries of the three lists, in list order.
    static QStringList databaseEntries();
    static QStringList styleEntries();
    static QStringList categoryEntries();

    /// What the window shows of the item. A position of -1 selects nothing in its list.
    struct Shown {
        qint32 key = 0;
        QString caption;
        qint32 parentKey = 0;
        QString path;
        int databasePosition = -1;
        bool encrypted = false;
        int categoryPosition = -1;
        int stylePosition = -1;
        QString level;
        bool menuItem = false;
        bool rootItem = false;
        bool cached = false;
        QString text;
        /// False when the item's text could not be read: it is then neither shown nor ever written back.
        bool textLoaded = true;
    };
    /// Reads the item (and its text when it is not held yet); nothing when there is no such item.
    std::optional<Shown> open(qint32 key, DbMode mode);

    /// A level is a whole number of the 16-bit range, surrounding blanks allowed.
    static std::optional<qint16> parseLevel(const QString& text);

    /// What the user made of the fields.
    struct Edited {
        int categoryPosition = -1; ///< -1: keep the item's category
        int stylePosition = -1;    ///< -1: keep the item's style
        QString level;
        bool cached = false;
        bool rootItem = false;
        bool menuItem = false;
        QString caption;
        QString text;
        bool encrypted = false;
    };
    enum class SaveOutcome {
        Saved,
        BadLevel, ///< the level is no whole 16-bit number: nothing stored
        Gone,     ///< the item is no longer in the table
        Failed,   ///< the database refused: the item is as it was everywhere (logged)
    };
    /// Stores the fields of the item opened last. The text and the Encrypt flag are left as stored when the
    /// text could not be read.
    SaveOutcome save(const Edited& edited);

    /// A folder may receive the item unless it is the item itself or lies below it.
    bool moveAllowed(const ItemDestination& destination) const;
    /// Moves the item opened last, with everything below it, under the picked folder.
    MoveOutcome move(const ItemDestination& destination);

    qint32 key() const { return m_key; }
    DbMode mode() const { return m_mode; }

private:
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync* m_menus;
    ItemMove& m_move;
    qint32 m_key = 0;
    DbMode m_mode = kModeBuiltIn;
    bool m_textLoaded = true;
};

} // namespace mivora
