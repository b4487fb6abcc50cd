/*
 * Static helpers for the Organizer's flat item list. LVSetColumns resets the widget and gives it
 * two columns, LVAddItem appends one row built from a table row, and LVRemoveItemByKey drops a row
 * again. Each row stores the node key text under KeyRole and the raw item key under TagRole, and
 * removal matches on the node key text.
 */
#include "organizer/gui/ItemList.h"

#include "organizer/gui/ItemTree.h"
#include "organizer/tree/NodeKey.h"
#include "organizer/tree/TreePlan.h"
#include "store/table/ItemTables.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace mivora {

// A column count of zero removes any header sections left from an earlier layout, before
// LVSetColumns adds its own.
void ItemList::LVReset(QTreeWidget* list) {
    list->clear();
    list->setColumnCount(0);
    list->setHeaderHidden(false);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
}

void ItemList::LVSetColumns(QTreeWidget* list) {
    LVReset(list);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Type")});
    // 4000 and 1200 twips at 15 twips a pixel.
    list->setColumnWidth(0, 267);
    list->setColumnWidth(1, 80);
}

QTreeWidgetItem* ItemList::LVAddItem(const ItemTables& tables, qint32 row, QTreeWidget* list) {
    // Rows outside the table, or not yet stored, get no list row at all; the caller receives
    // nullptr.
    if (row < 0 || row > tables.ClipCount || row >= tables.clipRowsStored())
        return nullptr;
    const ClipRecord& record = tables.clip(row);
    const bool folder = record.bMenuStyle == kStyleFolder;
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, record.sMenuText);
    item->setText(1, folder                                         ? QStringLiteral("Folder")
                     : record.iTextOrTemplate == kCategoryKnowledge ? QStringLiteral("Text")
                                                                    : QStringLiteral("Template"));
    item->setIcon(0, ItemTree::image(folder ? tree::kImageFolder : tree::kImageText));
    item->setData(0, KeyRole, tree::nodeKey(record.DBMode, record.lClipKey));
    item->setData(0, TagRole, record.lClipKey);
    return item;
}

// Searches only top-level rows and removes the first match. takeTopLevelItem detaches the row and
// delete frees it, and a missing key changes nothing.
void ItemList::LVRemoveItemByKey(QTreeWidget* list, const QString& key) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, KeyRole).toString() == key) {
            delete list->takeTopLevelItem(i);
            return;
        }
}

} // namespace mivora
