#pragma once

#include "common/DbMode.h"
#include "organizer/tree/TreePlan.h"

#include <QIcon>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace mivora {

class ItemTables;
class ItemDatabase;
class MenuSync;

/// The item helpers of one tree view: fills it from the item table, finds, selects, renames and removes the
/// nodes of items, and runs the editing of a node's caption. Any `QTreeWidget` will do (the Organizer's tree,
/// the picker's, the search window's); the helper becomes the view's child and lives as long as the view.
///
/// Every node carries its key text, its item's database mode and its picture position in its data. Captions
/// are edited only when the program asks for it (`startLabelEdit`); the end of an edit, by Enter or by
/// leaving the editor, or by Escape (which changes nothing), is reported through `labelEditEnded`.
class ItemTree : public QObject {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, ///< the node key text
        ModeRole,                   ///< the item's database mode
        ImageRole,                  ///< the picture's position in the image list
        SortsRole,                  ///< true when the node keeps its children sorted
        LookRole, ///< how the caption shows (`tree::NodeLook`), coloured anew with the palette
    };

    ItemTree(QTreeWidget* tree, ItemTables& tables);

    QTreeWidget* widget() const { return m_tree; }

    /// The picture at a position of the image list (4 a text, 14 a folder, 15 a root or other entry).
    static QIcon image(int index);
    static QString keyOf(const QTreeWidgetItem* node);
    static DbMode modeOf(const QTreeWidgetItem* node);
    static int imageOf(const QTreeWidgetItem* node);

    /// The look every item tree has: flat, lines and plus signs, pictures, one column without a header, a
    /// single selection, and no editing that the program has not started.
    static void TVSetStyle(QTreeWidget* tree);
    /// Keeps tool tips from showing over the nodes.
    static void TVRemoveToolTips(QTreeWidget* tree);

    /// Replaces every node with those of a plan and selects the first.
    void fill(const tree::TreePlan& plan);
    void clear();
    /// The Organizer's tree: both databases' roots and every item.
    void TVLoadOrganizerTree(bool sharedInUse);
    /// Adds the item of a row below its parent's node (in order when the parent sorts), and selects it when
    /// asked. nullptr when the parent has no node or the key has one already.
    QTreeWidgetItem* TVAddItem(bool select, qint32 row);

    /// Selects and reveals the next node, in the order shown, whose caption contains `text`, coming round to
    /// the first node after the last (see `tree::findNextByText`). nullptr when no node matches; the
    /// selection then stays.
    QTreeWidgetItem* TVFindNextByText(const QString& text, qint32& start);
    QTreeWidgetItem* TVFindNodeByKey(const QString& key) const;
    /// Selects and reveals the node of a key; nullptr, with the selection unchanged, when there is none.
    QTreeWidgetItem* TVSelectNodeByKey(const QString& key);
    /// Sets the caption of the node of a key and keeps its parent's order.
    void TVSetNodeText(const QString& key, const QString& text);
    void TVRemoveNodeByKey(const QString& key);
    /// Selects and reveals a node.
    void select(QTreeWidgetItem* node);

    /// Renames the item of a row, shown by `node`, through the store; the node shows the new caption once it
    /// is stored. The item's key, or 0 when the caption could not be stored (the node keeps its caption).
    qint32 RenameItem(ItemDatabase& database, MenuSync* menus, const QString& text, qint32 row,
                      QTreeWidgetItem* node);
    /// Creates a folder "New Folder" below the selected node through the store, shows and selects it, and
    /// starts editing its caption. nullptr when there is no selected node or the folder could not be stored.
    QTreeWidgetItem* AddNewFolder(ItemDatabase& database, MenuSync* menus, DbMode mode, qint32 category);

    /// Opens the caption editor on a node (at most `tree::kCaptionLimit` characters).
    void startLabelEdit(QTreeWidgetItem* node);

signals:
    /// The caption editor of `node` closed: `changed` is false after Escape, else `text` is what was typed.
    /// The node still shows its old caption; the receiver decides what becomes of the text.
    void labelEditEnded(QTreeWidgetItem* node, bool changed, const QString& text);

private:
    QTreeWidgetItem* makeNode(const tree::PlannedNode& planned) const;
    void placeInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* node);

    QTreeWidget* m_tree;
    ItemTables& m_tables;
    static constexpr int kImageSlots = tree::kImageRoot + 1;
    QIcon m_icons[kImageSlots];
    QTreeWidgetItem* m_editing = nullptr;
    QPersistentModelIndex m_editingIndex;
};

} // namespace mivora
