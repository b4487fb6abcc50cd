#pragma once

#include "common/DbMode.h"
#include "organizer/dragdrop/DragRules.h"
#include "organizer/dragdrop/ItemSelection.h"

#include <QObject>
#include <QString>

class QTimer;

namespace mivora {

class ItemTables;
class ItemDatabase;
class ItemDeletion;
class ItemMove;

/// The Organizer's drag and drop and its Paste, without the widgets: the drag's states, what a drop on a
/// node would do and says while dragging, and carrying it out. The window's glue turns mouse and drag
/// events into calls here and the signals back into changes of its tree, list and status bar.
///
/// Every operation finds its rows again by key at each step: a merge or a move deletes rows, and a
/// deletion moves the last row of the table into the freed slot.
class clsDragDrop : public QObject {
    Q_OBJECT
public:
    clsDragDrop(ItemTables& tables, ItemDatabase& database, ItemDeletion& deletion, ItemMove& mover,
                QObject* parent = nullptr);

    /// `sourceName` is the control whose drags are accepted besides "lvItems"; `timer` delays the start
    /// of a drag after the button went down.
    void init(const QString& sourceName, QTimer* timer);
    void setCopyItems(const dragdrop::ItemSelection& items) { m_buffer = items; }
    const dragdrop::ItemSelection& buffer() const { return m_buffer; }
    /// The folder whose children the window's list shows.
    void LVIsShowing(const QString& nodeKey) { m_listFolder = nodeKey; }
    const QString& listFolder() const { return m_listFolder; }

    bool isDragging() const { return m_dragging; }

    void mouseDown();
    /// Ends a drag still running (the drop has happened by then, or the button was let go elsewhere).
    void mouseUp();
    /// True when the drag may start: the button is still down and the buffer holds items that can move.
    /// The caller then begins the platform drag on the control where the button went down.
    bool Startdragging(bool fromTree);
    /// Escape (27) cancels a drag.
    void KeyDown(int keyCode);
    void CancelDragClip();
    /// Whether a drag from the control named `controlName` may be dropped here.
    bool acceptsSource(const QString& controlName) const;

    /// The feedback while the pointer rests on a node: the status text, and whether the drop is allowed.
    /// `targetFolder` is the caption of the node's parent node.
    bool DragOverFeedback(const QString& targetNodeKey, const QString& targetFolder);
    /// A drop on the node `targetNodeKey`: every buffered entry is moved there (or merged into it).
    void DragDrop(const QString& sourceControl, const QString& targetNodeKey, bool targetIsText,
                  const QString& targetParentNodeKey);
    /// Paste: every buffered entry onto a target, as the buffer was filled (Copy or Cut).
    void Paste(MoveKind kind, const QString& targetNodeKey);

    /// Moves, copies or merges one item onto another; a failure leaves both as they were and says so in
    /// the status bar. The indexes only tell whether the caller found the rows (-1: not found).
    void ExecuteMove(MoveKind kind, qint32 sourceIndex, qint32 targetIndex, const QString& sourceNodeKey,
                     const QString& targetNodeKey);

signals:
    void SelectTVItem(const QString& nodeKey);
    void unlockform();
    void updatestatusbar(const QString& text);
    void removeitemtreeview(const QString& nodeKey);
    /// The platform drag must end: clear the drop highlight and the remembered nodes.
    void dragCancelled();
    /// An item (and its subtree) arrived at its new place: add its nodes below the node of its parent.
    void itemPlaced(qint32 key, DbMode mode);

private:
    void merge(MoveKind kind, const QString& sourceNodeKey, const QString& targetNodeKey);
    qint32 rowOf(const QString& nodeKey) const;
    bool withinItself(const ClipRecord& source, const ClipRecord& target) const;
    /// Runs every buffered entry onto the target, each with its row looked up just before.
    void runBuffer(MoveKind kind, const QString& targetNodeKey);

    ItemTables& m_tables;
    ItemDatabase& m_database;
    ItemDeletion& m_deletion;
    ItemMove& m_mover;
    QString m_sourceName;
    QTimer* m_timer = nullptr;
    dragdrop::ItemSelection m_buffer;
    QString m_listFolder;
    bool m_buttonDown = false;
    bool m_dragging = false;
};

} // namespace mivora
