/*
 * Drives the folder picker. The combo boxes choose a database and a category, refreshView refills
 * both trees from tree::pickerTrees and shows the Shared or Personal one, and nodeClicked turns a
 * selected node into an itemselected report and records it in tree::PickerMemory. m_quiet marks
 * selection changes the picker makes itself, so currentItemChanged reports only other moves and
 * the picker reports its own picks once, explicitly. A new folder is named through ItemTree's
 * caption editor, and m_newFolderKey ties the end of that edit back to the folder.
 */
#include "organizer/gui/ctlItemSelect.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/tree/FolderEdits.h"
#include "organizer/tree/NodeKey.h"
#include "organizer/tree/PickerMemory.h"
#include "organizer/tree/TreePlan.h"
#include "platform/gui/DialogKeys.h"
#include "store/table/ItemTables.h"
#include "ui_ctlItemSelect.h"

#include <QMenu>
#include <QScopedValueRollback>
#include <algorithm>

namespace mivora {

namespace {

// The database box and the trees list the databases in mode order, from Shared.
DbMode modeAt(int position) {
    // Position 0 (Shared) is mode number 1; a position without a mode falls back to kModeBuiltIn.
    return dbModeFromNumber(position + 1).value_or(kModeBuiltIn);
}

int positionOf(DbMode mode) {
    return toNumber(mode) - 1;
}

} // namespace

ctlItemSelect::ctlItemSelect(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ctlItemSelect>()) {
    ui->setupUi(this);
    mnuOptions = new QMenu(this);
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuaddfolder = mnuOptions->addAction(QStringLiteral("Add New Folder..."));
    mnuaddfolder->setObjectName(QStringLiteral("mnuaddfolder"));
    connect(mnuaddfolder, &QAction::triggered, this, &ctlItemSelect::addNewFolder);

    ui->cmbDatabase->addItems(
        {QStringLiteral("Shared"), QStringLiteral("Personal"), QStringLiteral("Scratch Pad")});
    ui->cmbDataType->addItems({QStringLiteral("Knowledge Base"), QStringLiteral("Templates")});
    connect(ui->cmbDatabase, &QComboBox::currentIndexChanged, this, &ctlItemSelect::databaseChanged);
    connect(ui->cmbDataType, &QComboBox::currentIndexChanged, this, &ctlItemSelect::categoryChanged);
    connect(ui->txtSearch, &QLineEdit::textChanged, this, &ctlItemSelect::searchEdited);
    platform::keepOwnEnter(*ui->txtSearch);
    // Enter finds the next match only while Find is enabled, that is while the box holds text.
    connect(ui->txtSearch, &QLineEdit::returnPressed, this, [this] {
        if (ui->cmdNext->isEnabled())
            findNext();
    });
    connect(ui->cmdNext, &QPushButton::clicked, this, &ctlItemSelect::findNext);
    ui->cmdNext->setEnabled(false);

    for (int t = 0; t < 2; ++t) {
        QTreeWidget* tv = view(t);
        ItemTree::TVRemoveToolTips(tv);
        ItemTree::TVSetStyle(tv);
        tv->setContextMenuPolicy(Qt::CustomContextMenu);
        tv->hide();
        // Moves made during the picker's quiet spans are not reported, and neither is a null node.
        connect(tv, &QTreeWidget::currentItemChanged, this, [this, t](QTreeWidgetItem* node) {
            if (!m_quiet && node)
                nodeClicked(t, node);
        });
        connect(tv, &QTreeWidget::customContextMenuRequested, this,
                [this, t](const QPoint& at) { showOptions(t, at); });
    }
}

ctlItemSelect::~ctlItemSelect() = default;

QTreeWidget* ctlItemSelect::view(int treeIndex) const {
    return treeIndex == 0 ? ui->tvMenuNode_0 : ui->tvMenuNode_1;
}

ItemTree& ctlItemSelect::tree(int index) const {
    return *m_trees[index == 0 ? 0 : 1];
}

void ctlItemSelect::attach(Session& session, ItemTables& tables, ItemDatabase& database, MenuSync* menus,
                           tree::PickerMemory& memory) {
    m_session = &session;
    m_tables = &tables;
    m_database = &database;
    m_menus = menus;
    m_memory = &memory;
    // attach may run again: the old helpers are deleted and new ones are made for the same views.
    for (int t = 0; t < 2; ++t) {
        delete m_trees[t];
        m_trees[t] = new ItemTree(view(t), tables);
        connect(m_trees[t], &ItemTree::labelEditEnded, this,
                [this, t](QTreeWidgetItem* node, bool changed, const QString& text) {
                    afterLabelEdit(t, node, changed, text);
                });
    }
}

void ctlItemSelect::launch() {
    if (!m_memory)
        return;
    m_selectedRow[0] = m_selectedRow[1] = 1;
    // The combos are set while their handlers are suppressed, so they neither refill the trees nor
    // emit NewDatabaseSelected or NewItemTypeSelected; refreshView runs once at the end.
    m_suppressCombos = true;
    ui->txtSearch->clear();
    // A memory never used (category 0) opens on Knowledge Base, and any category other than
    // Templates counts as Knowledge Base.
    if (m_memory->lastCategory == 0)
        m_memory->lastCategory = kCategoryKnowledge;
    m_category = m_memory->lastCategory == kCategoryTemplate ? kCategoryTemplate : kCategoryKnowledge;
    ui->cmbDataType->setCurrentIndex(m_category - kCategoryKnowledge);
    // kModeBuiltIn has no entry in the database box, so Personal is used instead.
    if (m_memory->lastMode == kModeBuiltIn)
        m_memory->lastMode = kModePersonal;
    m_mode = m_memory->lastMode;
    ui->cmbDatabase->setCurrentIndex(positionOf(m_mode));
    m_suppressCombos = false;
    refreshView();
}

void ctlItemSelect::enable() {
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(true);
    // The Find button follows the search box, whatever else is enabled.
    ui->cmdNext->setEnabled(!ui->txtSearch->text().isEmpty());
}

void ctlItemSelect::disable() {
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(false);
}

void ctlItemSelect::forceDBSaveMode(int) {
}

void ctlItemSelect::tvClick(int idbsavemode) {
    // Any index other than 0 means Personal; a tree with no current node reports nothing.
    const int t = idbsavemode == 0 ? 0 : 1;
    if (QTreeWidgetItem* node = view(t)->currentItem())
        nodeClicked(t, node);
}

void ctlItemSelect::databaseChanged(int position) {
    // position is -1 when the box is emptied. Before launch, m_suppressCombos is still true and
    // every change is ignored.
    if (m_suppressCombos || position < 0)
        return;
    m_mode = modeAt(position);
    refreshView();
    emit NewDatabaseSelected(m_mode);
}

void ctlItemSelect::categoryChanged(int position) {
    if (m_suppressCombos || position < 0)
        return;
    m_category = position + kCategoryKnowledge;
    emit NewItemTypeSelected(static_cast<qint16>(m_category));
    refreshView();
}

void ctlItemSelect::refreshView() {
    if (m_suppressCombos || !m_session || !m_tables)
        return;
    const bool folders = m_mode == kModeShared || m_mode == kModePersonal;
    view(0)->setVisible(m_mode == kModeShared);
    view(1)->setVisible(m_mode == kModePersonal);
    ui->lblSelectFolder->setVisible(folders);
    ui->txtSearch->setVisible(folders);
    ui->cmdNext->setVisible(folders);

    {
        // fill selects each tree's first node, which would otherwise be reported as a pick.
        QScopedValueRollback quiet(m_quiet, true);
        const auto plans =
            tree::pickerTrees(*m_tables, m_session->options.bSharedUse, m_category == kCategoryKnowledge);
        m_trees[0]->fill(plans.shared);
        m_trees[1]->fill(plans.personal);
    }
    mnuOptions->hide();
    ui->txtSearch->clear();
    ui->cmdNext->setEnabled(false);
    // Scratch Pad shows no tree and reports no folder.
    if (!folders)
        return;

    // The tree opens on the folder picked last for this database and category, or on its root, and whatever
    // it shows selected is what the holder is told: a destination the user cannot see is never reported.
    const int t = positionOf(m_mode);
    // With no slot or no matching node, the first node that fill selected is used.
    const tree::PickerMemory::Folder* remembered = m_memory ? m_memory->folder(m_mode, m_category) : nullptr;
    QTreeWidgetItem* node = nullptr;
    if (remembered)
        node = m_trees[t]->TVFindNodeByKey(tree::nodeKey(m_mode, remembered->key));
    if (!node)
        node = view(t)->currentItem();
    if (!node)
        return;
    // Selected quietly and then reported once, so the holder hears of the opening folder a single
    // time.
    selectQuietly(t, node);
    nodeClicked(t, node);
}

void ctlItemSelect::selectQuietly(int treeIndex, QTreeWidgetItem* node) {
    QScopedValueRollback quiet(m_quiet, true);
    m_trees[treeIndex]->select(node);
}

void ctlItemSelect::nodeClicked(int treeIndex, QTreeWidgetItem* node) {
    if (!m_tables || !m_memory || !node)
        return;
    // The mode comes from the tree, not m_mode, so Shared's tree always reports Shared.
    const qint32 category = ui->cmbDataType->currentIndex() + kCategoryKnowledge;
    const DbMode mode = modeAt(treeIndex);
    m_memory->lastCategory = category;
    m_memory->lastMode = mode;
    const QString nodeKey = ItemTree::keyOf(node);
    const qint32 key = tree::keyFromNodeKey(nodeKey);
    if (tree::PickerMemory::Folder* remembered = m_memory->folder(mode, category)) {
        remembered->key = key;
        remembered->nodeKey = nodeKey;
    }
    const qint32 row = m_tables->GetIndexFromClipKey(key, mode);
    // A key with no row in the item table is logged and not reported; m_selectedRow keeps its old
    // row.
    if (row < 0) {
        logFailure(LogSite{QStringLiteral("ctlItemSelect."), "tvMenuNode_NodeClick()"},
                   QStringLiteral("The folder %1 is not in the item table").arg(nodeKey),
                   errors::kSubscriptOutOfRange, 3);
        return;
    }
    m_selectedRow[treeIndex] = row;
    emit itemselected(mode, key, m_tables->clip(row).iLevel, static_cast<qint16>(category), row);
}

void ctlItemSelect::searchEdited(const QString& text) {
    ui->cmdNext->setEnabled(!text.isEmpty());
    // New text searches again from the first node; TVFindNextByText moves m_searchStart on at each
    // match.
    m_searchStart = 1;
}

void ctlItemSelect::findNext() {
    if (m_mode != kModeShared && m_mode != kModePersonal)
        return;
    const int t = positionOf(m_mode);
    QTreeWidgetItem* node = nullptr;
    {
        QScopedValueRollback quiet(m_quiet, true);
        node = m_trees[t]->TVFindNextByText(ui->txtSearch->text(), m_searchStart);
    }
    // Without a match the selection, and with it the picked folder, stays as it was.
    if (node)
        nodeClicked(t, node);
}

void ctlItemSelect::showOptions(int treeIndex, const QPoint& at) {
    QTreeWidget* tv = view(treeIndex);
    QTreeWidgetItem* node = tv->itemAt(at);
    if (!node)
        return;
    // This move is not quiet, so the clicked node is reported as the pick, and a new folder goes
    // below it.
    if (tv->currentItem() != node)
        tv->setCurrentItem(node);
    mnuOptions->popup(tv->viewport()->mapToGlobal(at));
}

void ctlItemSelect::addNewFolder() {
    // m_database is set only by attach, which also sets the m_memory used below.
    if (!m_database || (m_mode != kModeShared && m_mode != kModePersonal))
        return;
    const int t = positionOf(m_mode);
    QTreeWidgetItem* node = nullptr;
    {
        QScopedValueRollback quiet(m_quiet, true);
        // AddNewFolder selects the folder and opens its caption editor; the folder is reported
        // once naming ends, in afterLabelEdit.
        node = m_trees[t]->AddNewFolder(*m_database, m_menus, m_mode, m_category);
    }
    if (!node)
        return;
    const qint32 key = tree::keyFromNodeKey(ItemTree::keyOf(node));
    m_newFolderKey = key;
    if (tree::PickerMemory::Folder* remembered = m_memory->folder(m_mode, m_category))
        remembered->key = key;
    m_selectedRow[t] = m_tables->GetIndexFromClipKey(key, m_mode);
}

void ctlItemSelect::afterLabelEdit(int treeIndex, QTreeWidgetItem* node, bool changed, const QString& text) {
    const DbMode mode = modeAt(treeIndex);
    const qint32 key = tree::keyFromNodeKey(ItemTree::keyOf(node));
    // Edits of other captions stop here. The mark is cleared first, so only the first end of this
    // edit is handled.
    if (key == 0 || key != m_newFolderKey)
        return;
    m_newFolderKey = 0;
    qint32 renamed = 0;
    qint32 row = 0;
    try {
        // Escape, an empty caption or the untouched default leaves the folder named "New Folder".
        if (changed && !text.isEmpty() && text != tree::kNewFolderCaption) {
            row = m_tables->GetIndexFromClipKey(key, mode);
            QScopedValueRollback quiet(m_quiet, true);
            renamed = m_trees[treeIndex]->RenameItem(*m_database, m_menus, text, row, node);
        }
    } catch (const std::exception& error) {
        // A failed rename is logged and counts as no rename; the node keeps its caption.
        logFailure(LogSite{QStringLiteral("ctlItemSelect."), "tvMenuNode_AfterLabelEdit"}, describe(error), 0,
                   1);
        renamed = 0;
    }
    // The new folder is selected either way, named or not, and so it is the folder picked.
    tvClick(treeIndex);
    // RenameItem gives the stored folder's key, so a stored name reports key and row, and anything
    // else reports 0 and 0.
    if (renamed != 0)
        emit NewFolderAdded(mode, renamed, row);
    else
        emit NewFolderAdded(mode, 0, 0);
}

} // namespace mivora
