/*
 * Manages the Organizer's item tree in a QTreeWidget. fill builds the whole tree from a plan in
 * one insertion, and TVAddItem later adds single nodes at their sorted place. Nodes are found by
 * walking every node and comparing the key text stored under KeyRole. Caption edits start only in
 * startLabelEdit, which records the node being edited. The delegate's closeEditor then reports
 * labelEditEnded for that node. Icons come from one application-owned cache, and a palette filter
 * recolours root and folder nodes.
 */
#include "organizer/gui/ItemTree.h"

#include "common/ErrorLog.h"
#include "organizer/gui/NodeColours.h"
#include "organizer/tree/FolderEdits.h"
#include "organizer/tree/NodeKey.h"
#include "store/table/ItemTables.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace mivora {

namespace {

// 300 twips of indentation at the 15 twips of a pixel on a 96-dpi screen.
constexpr int kIndentation = 20;

/// The caption editor: limited to what the caption column holds, and telling apart an edit that ended with a
/// text from one left with Escape. The text is not written into the node: whoever handles the end of the edit
/// stores it first and then shows it.
class CaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each new editor clears the commit flag, so an earlier edit's text is never taken for this
    // one.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(tree::kCaptionLimit);
        m_committed = false;
        return editor;
    }

    // Keeps the text instead of writing it into the model; the node's caption changes only when a
    // handler calls TVSetNodeText.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_text = line->text();
            m_committed = true;
        }
    }

    /// Whether the editor that closes last gave a text, and which.
    bool committed() const { return m_committed; }
    const QString& text() const { return m_text; }

private:
    mutable bool m_committed = false;
    mutable QString m_text;
};

class ToolTipBlocker : public QObject {
public:
    using QObject::QObject;
    // Swallows every tooltip event on the viewport; every other event passes on.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

/// Colours the roots and folders anew when the desktop's palette changes (a light theme for a dark one).
class PaletteFollower : public QObject {
public:
    using QObject::QObject;
    // Returns false so the palette change still reaches the tree. The look is read from LookRole,
    // as makeNode stored it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            if (auto* tree = qobject_cast<QTreeWidget*>(watched))
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    const auto look = static_cast<tree::NodeLook>((*it)->data(0, ItemTree::LookRole).toInt());
                    if (look != tree::NodeLook::Plain)
                        (*it)->setForeground(0, nodeColour(look, tree->palette()));
                }
        return false;
    }
};

} // namespace

// The filter is parented to this object and lives as long as it does. The three icons are copied
// once into m_icons by image index, so makeNode does not search for the cache on every node.
ItemTree::ItemTree(QTreeWidget* tree, ItemTables& tables) : QObject(tree), m_tree(tree), m_tables(tables) {
    tree->installEventFilter(new PaletteFollower(this));
    for (int index : {tree::kImageText, tree::kImageFolder, tree::kImageRoot})
        m_icons[index] = image(index);
    auto* delegate = new CaptionDelegate(tree);
    tree->setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this, delegate](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Clearing m_editing first makes any second close of the same editor do nothing.
                // The persistent index becomes invalid when the edited node is removed.
                QTreeWidgetItem* node = m_editing;
                m_editing = nullptr;
                // A node removed while its caption was edited has nothing left to rename.
                if (!node || !m_editingIndex.isValid())
                    return;
                // Escape closes with RevertModelCache, so even a text that setModelData stored
                // counts as unchanged and an empty text is sent.
                const bool changed = hint != QAbstractItemDelegate::RevertModelCache && delegate->committed();
                emit labelEditEnded(node, changed, changed ? delegate->text() : QString());
            });
}

namespace {

/// The pictures, made once: a style makes each icon anew from its files on every request, and tens of
/// thousands of nodes would each decode their own copy. Owned by the application, so they go with it.
class ImageList : public QObject {
public:
    explicit ImageList(QObject* owner) : QObject(owner) {
        setObjectName(QStringLiteral("mivoraItemImages"));
        QStyle* style = QApplication::style();
        m_text = style->standardIcon(QStyle::SP_FileIcon);
        m_folder = style->standardIcon(QStyle::SP_DirIcon);
        m_root = style->standardIcon(QStyle::SP_DriveHDIcon);
    }
    QIcon at(int index) const {
        switch (index) {
        case tree::kImageText:
            return m_text;
        case tree::kImageFolder:
            return m_folder;
        case tree::kImageRoot:
            return m_root;
        default:
            return {};
        }
    }

private:
    QIcon m_text, m_folder, m_root;
};

} // namespace

// Without an application there is nothing to own the cache, so an empty icon is returned.
// Otherwise the cache is looked up by object name among the application's direct children and
// created on first use.
QIcon ItemTree::image(int index) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return {};
    auto* images = app->findChild<ImageList*>(QStringLiteral("mivoraItemImages"), Qt::FindDirectChildrenOnly);
    if (!images)
        images = new ImageList(app);
    return images->at(index);
}

QString ItemTree::keyOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, KeyRole).toString() : QString();
}

DbMode ItemTree::modeOf(const QTreeWidgetItem* node) {
    // An unknown mode number falls back to kModeBuiltIn, as does a null node.
    return node ? dbModeFromNumber(node->data(0, ModeRole).toInt()).value_or(kModeBuiltIn) : kModeBuiltIn;
}

int ItemTree::imageOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, ImageRole).toInt() : 0;
}

void ItemTree::TVSetStyle(QTreeWidget* tree) {
    tree->setFrameShape(QFrame::Box);
    tree->setFrameShadow(QFrame::Plain);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(kIndentation);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // No user gesture opens an editor; only editItem in startLabelEdit does. Sorting stays off
    // because order comes from the plan and from placeInOrder.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSortingEnabled(false);
}

void ItemTree::TVRemoveToolTips(QTreeWidget* tree) {
    // The check for an existing blocker keeps repeated calls to one filter.
    if (!tree->viewport()->findChild<ToolTipBlocker*>(QString(), Qt::FindDirectChildrenOnly))
        tree->viewport()->installEventFilter(new ToolTipBlocker(tree->viewport()));
}

QTreeWidgetItem* ItemTree::makeNode(const tree::PlannedNode& planned) const {
    auto* node = new QTreeWidgetItem;
    node->setText(0, planned.text);
    node->setData(0, KeyRole, planned.key);
    node->setData(0, ModeRole, toNumber(planned.mode));
    node->setData(0, ImageRole, static_cast<int>(planned.image));
    node->setData(0, SortsRole, planned.sortsChildren);
    // An image outside the cached slots leaves the node without an icon.
    if (planned.image >= 0 && planned.image < kImageSlots)
        node->setIcon(0, m_icons[planned.image]);
    // Editable is needed so that editItem can open the caption editor at all.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, LookRole, static_cast<int>(planned.look));
    if (planned.look != tree::NodeLook::Plain)
        node->setForeground(0, nodeColour(planned.look, m_tree->palette()));
    if (planned.look == tree::NodeLook::Root) {
        QFont bold = m_tree->font();
        bold.setBold(true);
        node->setFont(0, bold);
    }
    return node;
}

void ItemTree::clear() {
    m_tree->clear();
}

void ItemTree::fill(const tree::TreePlan& plan) {
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    // Nodes are joined to each other before they join the view, so the view takes them in one insertion
    // instead of one per node.
    const auto& planned = plan.nodes();
    // children[i] lists the plan indexes shown under node i, and the last list holds the top-level
    // nodes.
    const auto children = plan.shownChildren();
    std::vector<QTreeWidgetItem*> nodes(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i)
        nodes[i] = makeNode(planned[i]);
    const auto gather = [&](const std::vector<qint32>& indexes) {
        QList<QTreeWidgetItem*> list;
        list.reserve(static_cast<qsizetype>(indexes.size()));
        for (qint32 i : indexes)
            list << nodes[static_cast<std::size_t>(i)];
        return list;
    };
    for (std::size_t i = 0; i < planned.size(); ++i)
        if (!children[i].empty())
            nodes[i]->addChildren(gather(children[i]));
    m_tree->addTopLevelItems(gather(children.back()));
    // Expanding happens only after the nodes are in the view, because a node outside a tree cannot
    // be expanded.
    for (std::size_t i = 0; i < planned.size(); ++i)
        if (planned[i].look == tree::NodeLook::Root)
            nodes[i]->setExpanded(true);
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    m_tree->setUpdatesEnabled(true);
}

void ItemTree::TVLoadOrganizerTree(bool sharedInUse) {
    fill(tree::organizerTree(m_tables, sharedInUse));
}

// Appends under parents that do not sort. Otherwise a binary search finds the first child that
// does not sort before the new text; this assumes the children are already in sortsBefore order.
// Example: with children "Alpha" and "Delta", inserting "Beta" gives middle 1 (high becomes 1),
// then middle 0 (low becomes 1), so the new node goes in at 1.
void ItemTree::placeInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
    if (!parent) {
        m_tree->addTopLevelItem(node);
        return;
    }
    if (!parent->data(0, SortsRole).toBool()) {
        parent->addChild(node);
        return;
    }
    int low = 0;
    int high = parent->childCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (tree::sortsBefore(parent->child(middle)->text(0), node->text(0)))
            low = middle + 1;
        else
            high = middle;
    }
    parent->insertChild(low, node);
}

// A row with no planned key is thrown as a Failure and only logged, with both keys; the caller
// gets nullptr.
QTreeWidgetItem* ItemTree::TVAddItem(bool select, qint32 row) {
    tree::PlannedNode planned = tree::nodeForRow(m_tables, row);
    QString parentKey;
    try {
        if (planned.key.isEmpty())
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("No item in row %1").arg(row));
        const ClipRecord& record = m_tables.clip(row);
        parentKey = tree::nodeKey(record.DBMode, record.lParentKey);
        // Keys that are shown already and parents that are not shown are what a partial tree is made of, not
        // faults: the item is left out.
        if (TVFindNodeByKey(planned.key))
            return nullptr;
        QTreeWidgetItem* parent = TVFindNodeByKey(parentKey);
        if (!parent)
            return nullptr;
        // Only folder nodes added here keep their children sorted, whatever the plan said.
        planned.sortsChildren = planned.look == tree::NodeLook::Folder;
        QTreeWidgetItem* node = makeNode(planned);
        placeInOrder(parent, node);
        if (select)
            this->select(node);
        return node;
    } catch (const std::exception& error) {
        const auto* failure = dynamic_cast<const Failure*>(&error);
        logFailure(LogSite{QStringLiteral("UserInterface."), "TVAddItem"},
                   describe(error) + QStringLiteral("\r\n") + planned.key + QLatin1Char(' ') + parentKey,
                   failure ? failure->number() : 0, 1);
        return nullptr;
    }
}

// Collects every node, collapsed ones included, in the iterator's order. The position
// tree::findNextByText returns counts from 1, and anything below 1 means no match.
QTreeWidgetItem* ItemTree::TVFindNextByText(const QString& text, qint32& start) {
    QList<QTreeWidgetItem*> shown;
    QStringList texts;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        shown << *it;
        texts << (*it)->text(0);
    }
    const qint32 position = tree::findNextByText(texts, text, start);
    if (position < 1)
        return nullptr;
    QTreeWidgetItem* node = shown[position - 1];
    select(node);
    return node;
}

// A linear walk over the whole tree that returns the first node carrying the key.
QTreeWidgetItem* ItemTree::TVFindNodeByKey(const QString& key) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

void ItemTree::select(QTreeWidgetItem* node) {
    if (!node)
        return;
    // Ancestors are expanded first so the node is visible when it becomes current and is scrolled
    // to.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    m_tree->setCurrentItem(node);
    m_tree->scrollToItem(node);
}

QTreeWidgetItem* ItemTree::TVSelectNodeByKey(const QString& key) {
    QTreeWidgetItem* node = TVFindNodeByKey(key);
    select(node);
    return node;
}

void ItemTree::TVSetNodeText(const QString& key, const QString& text) {
    QTreeWidgetItem* node = TVFindNodeByKey(key);
    if (!node)
        return;
    node->setText(0, text);
    QTreeWidgetItem* parent = node->parent();
    if (!parent || !parent->data(0, SortsRole).toBool())
        return;
    // Taking the node out of its parent can lose its expanded state and its current-item status,
    // so both are saved and restored after it is re-placed.
    const bool wasCurrent = m_tree->currentItem() == node;
    const bool wasExpanded = node->isExpanded();
    parent->takeChild(parent->indexOfChild(node));
    placeInOrder(parent, node);
    node->setExpanded(wasExpanded);
    if (wasCurrent)
        select(node);
}

// Deleting the node also removes its children from the view; a key not found deletes nullptr,
// which does nothing.
void ItemTree::TVRemoveNodeByKey(const QString& key) {
    delete TVFindNodeByKey(key);
}

qint32 ItemTree::RenameItem(ItemDatabase& database, MenuSync* menus, const QString& text, qint32 row,
                            QTreeWidgetItem* node) {
    // A key of 0 means nothing was renamed, and the view is left as it was. Otherwise the node
    // shows the caption the table now holds, not the typed text.
    const qint32 key = tree::renameItem(m_tables, database, menus, row, text);
    if (key == 0 || !node)
        return key;
    select(node);
    TVSetNodeText(keyOf(node), m_tables.clip(row).sMenuText);
    return key;
}

QTreeWidgetItem* ItemTree::AddNewFolder(ItemDatabase& database, MenuSync* menus, DbMode mode,
                                        qint32 category) {
    // The new folder goes under the current node. Without a current node, or if the table refuses
    // the folder, nothing is added.
    QTreeWidgetItem* parent = m_tree->currentItem();
    if (!parent)
        return nullptr;
    const qint32 row =
        tree::createFolder(m_tables, database, menus, tree::keyFromNodeKey(keyOf(parent)), mode, category);
    if (row < 0)
        return nullptr;
    QTreeWidgetItem* node = TVAddItem(true, row);
    startLabelEdit(node);
    return node;
}

void ItemTree::startLabelEdit(QTreeWidgetItem* node) {
    if (!node)
        return;
    select(node);
    // Only the program starts an edit, and it starts it here: the end of the edit belongs to this node even
    // when the view's current node has moved on meanwhile.
    m_editing = node;
    // The current index is node's own index, since select just made node current; its persistent
    // copy tells the close handler whether the node still exists.
    m_editingIndex = QPersistentModelIndex(m_tree->currentIndex());
    m_tree->editItem(node, 0);
}

} // namespace mivora
