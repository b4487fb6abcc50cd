#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace mivora {

class ItemTables;

/// The item helpers of a list of items in columns (a `QTreeWidget` without branches): a row per item with its
/// caption and kind, its key text and its item key.
class ItemList {
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, ///< the row key text
        TagRole,                    ///< the item key
    };

    /// Removes every row and column and shows the list flat, as a report.
    static void LVReset(QTreeWidget* list);
    /// `LVReset`, then the columns "Item" and "Type".
    static void LVSetColumns(QTreeWidget* list);
    /// One row for the item of a table row: a folder shows "Folder", a knowledge item "Text", anything else
    /// "Template". nullptr when the row does not exist.
    static QTreeWidgetItem* LVAddItem(const ItemTables& tables, qint32 row, QTreeWidget* list);
    static void LVRemoveItemByKey(QTreeWidget* list, const QString& key);
};

} // namespace mivora
