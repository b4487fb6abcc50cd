#pragma once

#include "common/DbMode.h"

#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace mivora {
class ItemTables;
}

namespace mivora::tree {

/// Positions in the image list of the item trees and lists.
enum NodeImage : qint16 {
    kImageText = 4,
    kImageFolder = 14,
    kImageRoot = 15,
};

/// How a node is drawn: a root entry bold and green and open, a folder blue and closed.
enum class NodeLook { Plain, Root, Folder };

/// One node as a tree shows an item.
struct PlannedNode {
    qint32 parent = -1; ///< index of the parent node in the plan; -1 for a top node
    QString key;        ///< the node key text
    QString text;
    qint16 image = kImageText;
    NodeLook look = NodeLook::Plain;
    bool sortsChildren = false;
    DbMode mode = kModeBuiltIn; ///< the item's database mode
    qint32 row = -1;            ///< the item's row in the item table when the tree was planned; -1 for none
};

/// The nodes of an item tree, worked out from the item table before anything is drawn, so that a view with
/// tens of thousands of nodes is built in one pass and the rules can be checked without a screen. A node is
/// added below the node of its parent's key; an item whose parent is not in the plan is left out, and so is a
/// second item with the key of one already planned. Neither is a fault worth a log record: the first happens
/// whenever a folder is filtered out, the second when a refresh brought a newer copy of a row.
class TreePlan {
public:
    enum class Added { Yes, ParentMissing, KeyTaken };

    /// A root entry as a top node (whatever its look in the item table), the start of a database's tree.
    Added addRoot(const ItemTables& tables, qint32 key, DbMode mode);
    /// The item of a row below its parent's node.
    Added addItem(const ItemTables& tables, qint32 row, bool sortsChildren = false);
    /// Every item of a database and category, level by level so that parents come before their children, up
    /// to the first level without one. Mode 0 takes the System rows, any other mode the database rows.
    void loadFolders(const ItemTables& tables, bool foldersOnly, DbMode mode, qint32 category);

    const std::vector<PlannedNode>& nodes() const { return m_nodes; }
    bool empty() const { return m_nodes.empty(); }
    /// The index of the node with a key text, -1 when none.
    qint32 find(const QString& key) const;
    /// For each node the indexes of its children as they are shown, and at index `nodes().size()` the top
    /// nodes: sorted by text below a node that sorts its children, else in the order added.
    std::vector<std::vector<qint32>> shownChildren() const;

private:
    Added add(PlannedNode node, const QString& parentKey);

    std::vector<PlannedNode> m_nodes;
    struct KeyHash {
        std::size_t operator()(const QString& text) const noexcept { return qHash(text); }
    };
    std::unordered_map<QString, qint32, KeyHash> m_byKey;
};

/// Whether a caption comes before another among sorted nodes: without regard to case first, so that
/// "apple" and "Banana" sort as a reader expects, and by character code between texts equal but for case.
bool sortsBefore(const QString& a, const QString& b);

/// The node of an item as its row stands now (look, picture, text and keys).
PlannedNode nodeForRow(const ItemTables& tables, qint32 row);

/// The Organizer's tree: the roots of both databases (Shared only when in use) with every item below them.
TreePlan organizerTree(const ItemTables& tables, bool sharedInUse);

/// The picker's trees: the root and the folders of one category, one tree per database. The Shared tree is
/// empty when the Shared database is not in use.
struct PickerTrees {
    TreePlan shared;
    TreePlan personal;
};
PickerTrees pickerTrees(const ItemTables& tables, bool sharedInUse, bool knowledge);

/// The "Item Location" of a picked folder: its path below the database's root, or, for a root itself (which
/// has no path of its own), the root's caption as its tree shows it.
QString pickedLocation(ItemTables& tables, qint32 key, DbMode mode);

/// The next node, by 1-based position in `texts` (the node texts in the order shown), whose text contains
/// `text` without regard to case. The search runs from `start` to the end and then on from the first node, so
/// that repeated searches step through every match and come round again; `start` then points after the
/// match. 0 when no node matches (or the text is empty), with `start` unchanged.
qint32 findNextByText(const QStringList& texts, const QString& text, qint32& start);

} // namespace mivora::tree
