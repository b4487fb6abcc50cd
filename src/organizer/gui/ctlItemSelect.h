#pragma once

#include "common/DbMode.h"

#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class ctlItemSelect;
}

namespace mivora {

struct Session;
class ItemTables;
class ItemDatabase;
class MenuSync;
class ItemTree;

namespace tree {
struct PickerMemory;
}

/// The folder picker of the item dialogs: a database ("Shared", "Personal", "Scratch Pad"), a category
/// ("Knowledge Base", "Templates") and a tree of that database's folders of the category, with a search box
/// and "Add New Folder..." on a node's context menu. The picked folder is reported through `itemselected`;
/// the picker shows one tree at a time (`tvMenuNode_0` Shared, `tvMenuNode_1` Personal) and always reports
/// the node it shows selected. "Scratch Pad" has no folders: it hides the trees and picks nothing.
///
/// The holder calls `attach` once and then `launch`; the picker opens on the database, category and folder
/// picked last in any picker (`tree::PickerMemory`).
class ctlItemSelect : public QWidget {
    Q_OBJECT
public:
    explicit ctlItemSelect(QWidget* parent = nullptr);
    ~ctlItemSelect() override;

    /// What the picker works on; `menus` may be null (no popup menus to keep in step).
    void attach(Session& session, ItemTables& tables, ItemDatabase& database, MenuSync* menus,
                tree::PickerMemory& memory);

    void launch();
    void enable();
    void disable();
    /// Reports the selected node of a tree (0 Shared, 1 Personal) again, as a click on it would.
    void tvClick(int idbsavemode);
    /// Kept for the dialogs that call it; the database is the user's choice.
    void forceDBSaveMode(int idbsavemode);

    /// The database (1, 2 or 3) and category (15 or 16) shown now.
    DbMode databaseMode() const { return m_mode; }
    qint32 category() const { return m_category; }
    ItemTree& tree(int index) const;

signals:
    void itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype,
                      qint32 lItemIndex);
    void NewDatabaseSelected(DbMode itemtype);
    void NewItemTypeSelected(qint16 itexttype);
    /// The naming of a new folder ended: its key and row, or 0 and 0 when it kept the name "New Folder".
    void NewFolderAdded(DbMode mode, qint32 key, qint32 index);

public slots:
    /// "Add New Folder..." below the selected node of the shown tree.
    void addNewFolder();

private:
    void databaseChanged(int position);
    void categoryChanged(int position);
    void refreshView();
    void nodeClicked(int treeIndex, QTreeWidgetItem* node);
    void selectQuietly(int treeIndex, QTreeWidgetItem* node);
    void afterLabelEdit(int treeIndex, QTreeWidgetItem* node, bool changed, const QString& text);
    void searchEdited(const QString& text);
    void findNext();
    void showOptions(int treeIndex, const QPoint& at);
    QTreeWidget* view(int treeIndex) const;

    std::unique_ptr<Ui::ctlItemSelect> ui;
    QMenu* mnuOptions;
    QAction* mnuaddfolder;
    ItemTree* m_trees[2] = {};

    Session* m_session = nullptr;
    ItemTables* m_tables = nullptr;
    ItemDatabase* m_database = nullptr;
    MenuSync* m_menus = nullptr;
    tree::PickerMemory* m_memory = nullptr;

    DbMode m_mode = kModePersonal;
    qint32 m_category = 15;
    bool m_suppressCombos = true;
    bool m_quiet = false; ///< selection changes made by the picker itself, reported (or not) on purpose
    qint32 m_selectedRow[2] = {1, 1};
    qint32 m_searchStart = 1;
    qint32 m_newFolderKey = 0; ///< the folder whose caption is being edited
};

} // namespace mivora
