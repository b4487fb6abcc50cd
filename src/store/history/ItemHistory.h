#pragma once

#include "common/DbMode.h"
#include "common/Expected.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mivora {

class ItemDatabase;
class ItemTables;
namespace platform {
class Connection;
}

/// One stored version of an item's text.
struct ItemVersion {
    qint32 version = 0;
    QDateTime changed; ///< when it was stored; invalid for a version kept before these were recorded
    QString user;      ///< who stored it; empty when not recorded
    QString text;      ///< as the user wrote it
    bool current = false;
    /// Why the text cannot be shown (a wrong passphrase, a changed stored text); `text` is then empty.
    std::optional<QString> problem;
};

/// The versions of a text item: every save keeps the text it replaces, and this reads them back and makes one
/// of them current again. The date and user of a version are recorded when it is replaced (table
/// `ClipboardMemoVersions`, made when first needed); versions replaced earlier show neither.
class ItemHistory {
public:
    ItemHistory(ItemTables& tables, ItemDatabase& database);

    /// The live item's versions, the current one first, then the earlier ones newest first. An error when the
    /// database cannot be read or there is no live text item of that key.
    Expected<std::vector<ItemVersion>> versions(DbMode mode, qint32 key);

    /// Makes the text of an earlier version the item's new current version, through the one save every window
    /// uses: the text it replaces is kept, so a restore is itself in the history and nothing is overwritten.
    /// False after a logged failure; the table row is then as it was.
    bool restore(qint32 row, const QString& text);

    /// One line for a version in a list: its number, date, user and, for the current one, "(current)".
    static QString summary(const ItemVersion& version);

    /// Records the date and user of a body that a save is about to replace. Part of that save's transaction.
    static void recordReplacedVersion(platform::Connection& connection, qint32 key);
    /// Makes the table of version dates and users when the database has none yet.
    static void ensureVersionTable(platform::Connection& connection);

private:
    ItemTables& m_tables;
    ItemDatabase& m_database;
};

} // namespace mivora
