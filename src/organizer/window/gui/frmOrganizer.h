#pragma once

#include "common/DbMode.h"
#include "organizer/dragdrop/ItemSelection.h"
#include "organizer/window/OrganizerCommands.h"
#include "store/move/ItemMove.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class frmOrganizer;
}

namespace mivora {

class frmHistory;

struct Session;
class ItemTables;
class ItemDatabase;
class ItemDeletion;
class ItemTree;
class MenuSync;
class clsDragDrop;
namespace platform {
class UserMessages;
}

/// The Organizer: every item of both databases as a tree, a folder's items as a list or an item's text in
/// an editor, and the commands that arrange them (context menu, drag and drop). OrganizerCommands and
/// clsDragDrop decide and store; the window shows and keeps its tree and list in step.
class frmOrganizer : public QWidget {
    Q_OBJECT
public:
    /// `askFolder` is asked what becomes of a folder's contents when a folder with contents is deleted;
    /// without it the folder goes with everything in it.
    frmOrganizer(Session& session, ItemTables& tables, ItemDatabase& database, MenuSync& menus,
                 platform::UserMessages& messages, OrganizerCommands::FolderQuestion askFolder = {},
                 QWidget* parent = nullptr);
    ~frmOrganizer() override;

    /// True from `Form_Load` until the window closes; the Shared refresh tells it of changes meanwhile.
    static bool isOpen();

    void Form_Load();

    /// Runs an export (102 table, 103 structured table, 104 matrix) over the rows given; without one the
    /// three export entries stay disabled.
    using Export = std::function<void(qint32 exportKey, const std::vector<ClipRecord>& rows)>;
    void setExport(Export exportRows) { m_export = std::move(exportRows); }

    /// A teammate's new item: its node joins the tree when its folder is there.
    void NotifiedOfNewItem(qint32 row, DbMode mode);
    /// A teammate's renamed item: its node shows the new caption.
    void NotifiedOfChangedItem(qint32 row, DbMode mode);

    /// The context menu for the tree (true) or the list, as a right click or the Menu key opens it; false
    /// when no menu opens.
    bool openOptionsMenu(bool onTree, const QPoint& at = {});

    ItemTree& tree() const { return *m_tree; }
    const dragdrop::ItemSelection& selection() const { return m_selection; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOptionsMenu();
    void showNode(QTreeWidgetItem* node);
    /// Before the text in the editor would be replaced or closed: asks whether to save an unsaved change.
    /// False when the user chose to stay with it, or its save failed.
    bool settleUnsavedEdit();
    QString pathOf(QTreeWidgetItem* node) const;
    void selectListRows();
    void setStatus(const QString& text);
    void setEditButtons(bool enabled);

    void editAction(int index);
    void rename();
    void addEntry(bool folder);
    void labelEditEnded(QTreeWidgetItem* node, bool changed, const QString& text);
    void afterlabeledit();
    void deleteSelection();
    void cutOrCopy(MoveKind kind);
    void paste();
    void exportSelection(qint32 exportKey);
    void openHistory();
    void findNext();

    void startDrag();
    bool dragOver(QEvent* event);
    bool drop(QEvent* event);
    void clearDropHighlight();
    void itemPlaced(qint32 key, DbMode mode);
    void removeNode(const QString& key);

    std::unique_ptr<Ui::frmOrganizer> m_ui;
    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync& m_menus;
    platform::UserMessages& m_messages;
    QPointer<frmHistory> m_history;
    OrganizerCommands::FolderQuestion m_askFolder;
    Export m_export;
    std::unique_ptr<ItemDeletion> m_deletion;
    std::unique_ptr<ItemMove> m_mover;
    std::unique_ptr<OrganizerCommands> m_commands;
    clsDragDrop* m_drag = nullptr;
    ItemTree* m_tree = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_tmrLabelEdit = nullptr;
    QMenu* m_options = nullptr;
    QList<QAction*> m_actions;

    dragdrop::ItemSelection m_selection;
    dragdrop::ItemSelection m_moveBuffer;
    MoveKind m_bufferKind = MoveKind::Copy;
    int m_pendingEdit = 0;
    bool m_menuOnTree = true;
    bool m_dragFromTree = true;
    QString m_currentFolder;
    bool m_renaming = false;
    QString m_editedKey;
    QString m_editedText;
    bool m_editChanged = false;
    /// The item's text as it was last loaded or saved, to tell a change of the user's.
    QString m_loadedText;
    QString m_newText;
    /// tmrLabelEdit either opens the editor on a new placeholder or completes an edit that ended.
    bool m_labelStarting = false;
    QTreeWidgetItem* m_placeholder = nullptr;
    QTreeWidgetItem* m_expandedNode = nullptr;
    qint32 m_searchStart = 1;
    QTreeWidgetItem* m_dropNode = nullptr;
    QTreeWidgetItem* m_feedbackNode = nullptr;
    bool m_feedbackAllowed = false;
};

} // namespace mivora
