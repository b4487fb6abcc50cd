/*
 * Plans item trees from the item table. Nodes are kept in insertion order with a map from key text
 * to index, and each node is attached under its parent's key. organizerTree and pickerTrees add
 * the root entries first and then call loadFolders for each database and category, so the roots
 * exist before any item looks up its parent. shownChildren turns the plan into per-node child
 * lists ready to draw. pickedLocation and findNextByText serve the picker: one gives the text of a
 * chosen folder, the other a wrapping text search over the shown nodes.
 */
#include "organizer/tree/TreePlan.h"

#include "common/Session.h"
#include "organizer/tree/NodeKey.h"
#include "store/table/ItemTables.h"

#include <algorithm>

namespace mivora::tree {

namespace {

qint32 lastRow(const ItemTables& tables) {
    // The highest row that is both counted and stored; for example, ClipCount 50 with 40 rows
    // stored gives 39.
    return std::min<qint32>(tables.ClipCount, tables.clipRowsStored() - 1);
}

const ClipRecord* rowAt(const ItemTables& tables, qint32 row) {
    return row >= 0 && row <= lastRow(tables) ? &tables.clip(row) : nullptr;
}

} // namespace

bool sortsBefore(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    // Texts that are equal apart from case are ordered by character code, so "A" (65) comes before
    // "a" (97) and only identical texts compare equal.
    return folded != 0 ? folded < 0 : a < b;
}

PlannedNode nodeForRow(const ItemTables& tables, qint32 row) {
    PlannedNode node;
    node.row = row;
    const ClipRecord* record = rowAt(tables, row);
    // A row out of range gives a node with only its row set.
    if (!record)
        return node;
    node.key = nodeKey(record->DBMode, record->lClipKey);
    node.text = record->sMenuText;
    node.mode = record->DBMode;
    if (record->bMenuStyle == kStyleFolder) {
        node.image = kImageFolder;
        node.look = NodeLook::Folder;
    } else {
        // A row that is neither a folder nor a text item gets the root image.
        node.image = record->bMenuStyle == kStyleText ? kImageText : kImageRoot;
    }
    return node;
}

TreePlan::Added TreePlan::addRoot(const ItemTables& tables, qint32 key, DbMode mode) {
    const qint32 row = tables.GetIndexFromClipKey(key, mode);
    PlannedNode node;
    node.key = nodeKey(mode, key);
    // A root that is missing from the table still gets a node, with empty text and row -1.
    node.text = row >= 0 ? tables.clip(row).sMenuText : QString();
    node.image = kImageRoot;
    node.look = NodeLook::Root;
    node.sortsChildren = true;
    node.mode = mode;
    node.row = row;
    return add(std::move(node), QString());
}

TreePlan::Added TreePlan::addItem(const ItemTables& tables, qint32 row, bool sortsChildren) {
    const ClipRecord* record = rowAt(tables, row);
    if (!record)
        return Added::ParentMissing;
    PlannedNode node = nodeForRow(tables, row);
    // Folders keep their children in order even when the caller did not ask for it: a folder that is sorted
    // only in some trees would show its items in a different order in each.
    node.sortsChildren = sortsChildren || node.look == NodeLook::Folder;
    // The parent is looked up by the row's own mode and its parent key, so an item finds its
    // parent only within the same database.
    return add(std::move(node), nodeKey(record->DBMode, record->lParentKey));
}

TreePlan::Added TreePlan::add(PlannedNode node, const QString& parentKey) {
    if (!parentKey.isEmpty()) {
        const auto parent = m_byKey.find(parentKey);
        if (parent == m_byKey.end())
            return Added::ParentMissing;
        node.parent = parent->second;
    }
    // A node's map value is its position in m_nodes. When a key is already planned, the first node
    // stays and the new one is dropped.
    const auto [where, inserted] = m_byKey.try_emplace(node.key, static_cast<qint32>(m_nodes.size()));
    if (!inserted)
        return Added::KeyTaken;
    m_nodes.push_back(std::move(node));
    return Added::Yes;
}

void TreePlan::loadFolders(const ItemTables& tables, bool foldersOnly, DbMode mode, qint32 category) {
    // System rows run from 0 to SystemItemBoundary; every database row lies above it.
    const qint32 first = mode == kModeBuiltIn ? 0 : tables.SystemItemBoundary + 1;
    const qint32 last =
        mode == kModeBuiltIn ? std::min(tables.SystemItemBoundary, lastRow(tables)) : lastRow(tables);
    // One pass sorts the rows into levels; walking the levels upwards then adds every parent before its
    // children without rescanning the table for each level.
    std::vector<std::vector<qint32>> byLevel;
    for (qint32 i = std::max(first, 0); i <= last; ++i) {
        const ClipRecord& r = tables.clip(i);
        // Rows below level 1 are skipped; the roots come from addRoot.
        if (r.iTextOrTemplate != category || r.DBMode != mode || r.iLevel < 1)
            continue;
        if (foldersOnly && r.bMenuStyle != kStyleFolder)
            continue;
        if (static_cast<std::size_t>(r.iLevel) >= byLevel.size())
            byLevel.resize(static_cast<std::size_t>(r.iLevel) + 1);
        byLevel[static_cast<std::size_t>(r.iLevel)].push_back(i);
    }
    // The loop stops at the first empty level: with levels 1 and 2 filled, level 3 empty and level
    // 4 filled, level 4 is never added.
    for (std::size_t level = 1; level < byLevel.size() && !byLevel[level].empty(); ++level)
        for (qint32 row : byLevel[level])
            addItem(tables, row, true);
}

qint32 TreePlan::find(const QString& key) const {
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? -1 : it->second;
}

std::vector<std::vector<qint32>> TreePlan::shownChildren() const {
    const std::size_t top = m_nodes.size();
    // One extra list at index top collects the nodes that have no parent.
    std::vector<std::vector<qint32>> children(top + 1);
    for (std::size_t i = 0; i < top; ++i) {
        const qint32 parent = m_nodes[i].parent;
        children[parent < 0 ? top : static_cast<std::size_t>(parent)].push_back(static_cast<qint32>(i));
    }
    // The loop stops before index top, so the list of top nodes is never sorted and stays in the
    // order added.
    for (std::size_t i = 0; i < top; ++i)
        if (m_nodes[i].sortsChildren)
            std::sort(children[i].begin(), children[i].end(),
                      [&](qint32 a, qint32 b) { return sortsBefore(m_nodes[a].text, m_nodes[b].text); });
    return children;
}

TreePlan organizerTree(const ItemTables& tables, bool sharedInUse) {
    TreePlan plan;
    if (sharedInUse) {
        plan.addRoot(tables, 2, kModeShared);
        plan.addRoot(tables, 3, kModeShared);
    }
    plan.addRoot(tables, 5, kModePersonal);
    plan.addRoot(tables, 6, kModePersonal);
    if (sharedInUse) {
        plan.loadFolders(tables, false, kModeShared, kCategoryTemplate);
        plan.loadFolders(tables, false, kModeShared, kCategoryKnowledge);
    }
    plan.loadFolders(tables, false, kModePersonal, kCategoryKnowledge);
    plan.loadFolders(tables, false, kModePersonal, kCategoryTemplate);
    plan.loadFolders(tables, false, kModeBuiltIn, 14);
    return plan;
}

PickerTrees pickerTrees(const ItemTables& tables, bool sharedInUse, bool knowledge) {
    PickerTrees trees;
    const qint32 category = knowledge ? kCategoryKnowledge : kCategoryTemplate;
    if (sharedInUse) {
        // Knowledge uses root keys 2 and 5 and templates use 3 and 6, the same roots that
        // organizerTree adds.
        trees.shared.addRoot(tables, knowledge ? 2 : 3, kModeShared);
        // foldersOnly is true, so the picker trees hold folders but no text items.
        trees.shared.loadFolders(tables, true, kModeShared, category);
    }
    trees.personal.addRoot(tables, knowledge ? 5 : 6, kModePersonal);
    trees.personal.loadFolders(tables, true, kModePersonal, category);
    return trees;
}

qint32 findNextByText(const QStringList& texts, const QString& text, qint32& start) {
    const qint32 count = static_cast<qint32>(texts.size());
    if (text.isEmpty() || count == 0)
        return 0;
    // A start outside 1..count begins at the first node.
    const qint32 from = start >= 1 && start <= count ? start : 1;
    for (qint32 step = 0; step < count; ++step) {
        // The search wraps round: with 3 texts and a start of 3, steps 0, 1 and 2 visit positions
        // 3, 1 and 2.
        const qint32 position = (from - 1 + step) % count + 1;
        if (texts[position - 1].contains(text, Qt::CaseInsensitive)) {
            // After a match on the last node, start becomes count + 1. The next call treats that
            // as out of range and begins again at 1.
            start = position + 1;
            return position;
        }
    }
    return 0;
}

QString pickedLocation(ItemTables& tables, qint32 key, DbMode mode) {
    bool strip = true;
    const QString path = tables.getFullyQualifiedName(key, mode, strip, true);
    if (!path.isEmpty())
        return path;
    // A root has no path, so its own caption is used, trimmed; an unknown key gives empty text.
    const qint32 row = tables.GetIndexFromClipKey(key, mode);
    return row >= 0 ? tables.clip(row).sMenuText.trimmed() : QString();
}

} // namespace mivora::tree
