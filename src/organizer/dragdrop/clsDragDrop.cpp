/*
 * Carries out the Organizer's drags, drops and Pastes on table rows and reports back only through
 * signals. A drag runs mouseDown, Startdragging, then DragOverFeedback calls while the pointer
 * moves, then DragDrop. Release, Escape or a refused start each end it through CancelDragClip.
 * DragDrop and Paste both pass the shared buffer to runBuffer, which hands each entry to
 * ExecuteMove. ExecuteMove either merges two texts or asks the mover to move or copy the item.
 * Each step turns node keys back into rows through rowOf instead of keeping row numbers.
 */
#include "organizer/dragdrop/clsDragDrop.h"

#include "common/ErrorLog.h"
#include "organizer/tree/NodeKey.h"
#include "store/ItemDatabase.h"
#include "store/deletion/ItemDeletion.h"
#include "store/table/ItemTables.h"

#include <QTimer>
#include <exception>

namespace mivora {

using namespace dragdrop;

namespace {

const QString kModule = QStringLiteral("clsDragDrop.");
const QString kListName = QStringLiteral("lvItems");
constexpr int kEscape = 27;
const QString kTextsNotRead = QStringLiteral("The texts could not be read; nothing was merged.");
const QString kSourceKept =
    QStringLiteral("The texts were merged, but the merged item could not be deleted.");

} // namespace

clsDragDrop::clsDragDrop(ItemTables& tables, ItemDatabase& database, ItemDeletion& deletion, ItemMove& mover,
                         QObject* parent)
    : QObject(parent), m_tables(tables), m_database(database), m_deletion(deletion), m_mover(mover) {
}

// Setting up a new source also empties the buffer, so a selection from before init can never be
// dropped.
void clsDragDrop::init(const QString& sourceName, QTimer* timer) {
    m_sourceName = sourceName;
    m_timer = timer;
    m_buffer.clear();
}

// The timer only runs while the button is held; its firing is what may lead to Startdragging.
void clsDragDrop::mouseDown() {
    m_buttonDown = true;
    if (m_timer)
        m_timer->start();
}

// Stopping the timer first means a click released before the delay ends never starts a drag.
void clsDragDrop::mouseUp() {
    if (m_timer)
        m_timer->stop();
    m_buttonDown = false;
    if (m_dragging)
        CancelDragClip();
}

// Only the first buffered entry is checked by refusesDrag; the others are judged one by one when
// the drop runs them. m_dragging is set before that check so that a refusal goes through the same
// reset as any other cancel.
bool clsDragDrop::Startdragging(bool fromTree) {
    Q_UNUSED(fromTree);
    if (m_buffer.empty() || !m_buttonDown)
        return false;
    m_dragging = true;
    if (refusesDrag(m_buffer.entries.front().nodeKey)) {
        CancelDragClip();
        return false;
    }
    return true;
}

void clsDragDrop::KeyDown(int keyCode) {
    if (keyCode == kEscape && m_dragging)
        CancelDragClip();
}

// Every way a drag ends comes through here: it clears both flags, tells the window to drop its
// highlight and unlock, and empties the status bar.
void clsDragDrop::CancelDragClip() {
    m_buttonDown = false;
    m_dragging = false;
    emit dragCancelled();
    emit unlockform();
    emit updatestatusbar(QString());
}

// An empty name is refused first; otherwise an empty control name would match an m_sourceName that
// init never set.
bool clsDragDrop::acceptsSource(const QString& controlName) const {
    return !controlName.isEmpty() && (controlName == m_sourceName || controlName == kListName);
}

// A node key whose mode cannot be read gives -1, which is also what every caller treats as "no
// row".
qint32 clsDragDrop::rowOf(const QString& nodeKey) const {
    const std::optional<DbMode> mode = tree::modeFromNodeKey(nodeKey);
    if (!mode)
        return -1;
    return m_tables.GetIndexFromClipKey(tree::keyFromNodeKey(nodeKey), *mode);
}

bool clsDragDrop::withinItself(const ClipRecord& source, const ClipRecord& target) const {
    return m_mover.IsWithinItSelf(source.lClipKey, source.DBMode, target.lClipKey, target.DBMode);
}

// Judges only the first buffered entry against the target. A selection of several items shows the
// group text instead of the per-kind text, but only after that first entry has passed isValidDrop.
// Any exception is logged and counts as a refused drop.
bool clsDragDrop::DragOverFeedback(const QString& targetNodeKey, const QString& targetFolder) {
    try {
        if (m_buffer.empty())
            return false;
        const qint32 sourceRow = rowOf(m_buffer.entries.front().nodeKey);
        const qint32 targetRow = rowOf(targetNodeKey);
        if (sourceRow < 0 || targetRow < 0)
            return false;
        const ClipRecord& source = m_tables.clipAt(sourceRow);
        const ClipRecord& target = m_tables.clipAt(targetRow);
        const DropKind kind = dropKind(source.bMenuStyle, target.bMenuStyle, MoveKind::Move);
        if (!isValidDrop(kind, source, target, m_buffer.entries.front().nodeKey, targetNodeKey,
                         [this](const ClipRecord& s, const ClipRecord& t) { return withinItself(s, t); })) {
            emit updatestatusbar(kNotHere);
            return false;
        }
        emit updatestatusbar(m_buffer.count() > 1 ? kGroupMove
                                                  : feedbackText(kind, source, target, targetFolder));
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "tvMenuNode_DragOver"}, describe(error));
    }
    return false;
}

// Drops outside a running drag are ignored. A drop from a foreign control, on no node, or with an
// empty buffer only ends the drag.
void clsDragDrop::DragDrop(const QString& sourceControl, const QString& targetNodeKey, bool targetIsText,
                           const QString& targetParentNodeKey) {
    if (!m_dragging)
        return;
    try {
        if (!acceptsSource(sourceControl) || targetNodeKey.isEmpty() || m_buffer.empty()) {
            emit unlockform();
            CancelDragClip();
            return;
        }
        QString report;
        // While the moves run, this slot keeps the last non-empty status text. A problem reported
        // by one entry therefore survives the empty text that CancelDragClip sends afterwards.
        const auto connection =
            connect(this, &clsDragDrop::updatestatusbar, this, [&report](const QString& text) {
                if (!text.isEmpty())
                    report = text;
            });
        runBuffer(MoveKind::Move, targetNodeKey);
        disconnect(connection);
        // A drop on a Text item selects that item's parent node instead, since the moved items
        // went into the folder and not into the text.
        emit SelectTVItem(targetIsText ? targetParentNodeKey : targetNodeKey);
        CancelDragClip();
        // What went wrong must stay readable after the drag has ended.
        if (!report.isEmpty())
            emit updatestatusbar(report);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "tvMenuNode_DragDrop"}, describe(error));
        emit unlockform();
        CancelDragClip();
    }
}

void clsDragDrop::Paste(MoveKind kind, const QString& targetNodeKey) {
    runBuffer(kind, targetNodeKey);
}

// Iterates over a copy, so a slot that replaces m_buffer during a move, for example through
// setCopyItems, cannot disturb the loop. Entries whose key is not a database key, or that have no
// node key, are skipped with a status message, and the rest still run.
void clsDragDrop::runBuffer(MoveKind kind, const QString& targetNodeKey) {
    const ItemSelection items = m_buffer;
    for (const ItemSelection::Entry& entry : items.entries) {
        if (!IsDBKey(entry.key) || entry.nodeKey.isEmpty()) {
            emit updatestatusbar(kSystemEntry);
            continue;
        }
        ExecuteMove(kind, m_tables.GetIndexFromClipKey(entry.key, entry.mode), rowOf(targetNodeKey),
                    entry.nodeKey, targetNodeKey);
    }
}

void clsDragDrop::ExecuteMove(MoveKind kind, qint32 sourceIndex, qint32 targetIndex,
                              const QString& sourceNodeKey, const QString& targetNodeKey) {
    // The step is logged with any exception to show how far the operation got: 1 finding rows, 2
    // validating, 3 merging, 4 finding the destination, 5 moving, 6 updating the view.
    qint16 step = 1;
    try {
        const qint32 sourceRow = rowOf(sourceNodeKey);
        const qint32 targetRow = rowOf(targetNodeKey);
        if (sourceIndex < 0 || targetIndex < 0 || sourceRow < 0 || targetRow < 0) {
            emit updatestatusbar(kInvalidOperation);
            return;
        }
        step = 2;
        // Copies, not references: the move below can delete or shift rows in the table.
        const ClipRecord source = m_tables.clipAt(sourceRow);
        const ClipRecord target = m_tables.clipAt(targetRow);
        const DropKind operation = dropKind(source.bMenuStyle, target.bMenuStyle, kind);
        if (!isValidDrop(operation, source, target, sourceNodeKey, targetNodeKey,
                         [this](const ClipRecord& s, const ClipRecord& t) { return withinItself(s, t); })) {
            emit updatestatusbar(kInvalidOperation);
            return;
        }
        if (operation == DropKind::Merge) {
            step = 3;
            merge(kind, sourceNodeKey, targetNodeKey);
            return;
        }
        step = 4;
        // Both keys found rows above, so both carry a mode.
        const DbMode targetMode = *tree::modeFromNodeKey(targetNodeKey);
        // A folder dropped on a Text item joins that item's folder, one level below that folder.
        const qint32 destinationKey =
            operation == DropKind::FolderBeside ? target.lParentKey : tree::keyFromNodeKey(targetNodeKey);
        // Example: dropping a folder on a Text at level 2 inside a folder at level 1. The
        // destination is that level-1 folder, so the moved folder gets level 1 + 1 = 2.
        const qint32 destinationRow = m_tables.GetIndexFromClipKey(destinationKey, targetMode);
        if (destinationRow < 0) {
            emit updatestatusbar(kInvalidOperation);
            return;
        }
        const MoveDestination to{destinationKey, targetMode, target.iTextOrTemplate,
                                 static_cast<qint16>(m_tables.clipAt(destinationRow).iLevel + 1)};
        step = 5;
        const MoveResult result =
            m_mover.MoveOrCopyItem(kind, source.lClipKey, *tree::modeFromNodeKey(sourceNodeKey), to);
        switch (result.outcome) {
        case MoveOutcome::Done:
            step = 6;
            // Only a move removes the source node; a copy leaves it in the tree. In both cases the
            // window adds the arrived item under its new parent.
            if (kind == MoveKind::Move)
                emit removeitemtreeview(sourceNodeKey);
            emit itemPlaced(result.key, targetMode);
            break;
        case MoveOutcome::SourceGone:
            break; // the mover has said so
        case MoveOutcome::IntoItself:
            emit updatestatusbar(kInvalidOperation);
            break;
        case MoveOutcome::TextNotLoaded:
        case MoveOutcome::Failed:
            emit updatestatusbar(kNotDone);
            break;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "ExecuteMove"}, describe(error), 0, step);
        emit updatestatusbar(kNotDone);
    }
}

// Leaves the source untouched until the target has been stored with the merged text, so a failed
// store never loses the source.
void clsDragDrop::merge(MoveKind kind, const QString& sourceNodeKey, const QString& targetNodeKey) {
    // Both texts must be in hand: merging a text that failed to load would store the target without it,
    // and a move would then delete the only copy of the source.
    for (const QString& nodeKey : {sourceNodeKey, targetNodeKey}) {
        ClipRecord& row = m_tables.clipAt(rowOf(nodeKey));
        // Loading the text writes into the table row itself, so the fresh copies below see the
        // loaded text.
        if (!row.bCached && !m_database.DBGetMemoData(row)) {
            emit updatestatusbar(kTextsNotRead);
            return;
        }
    }
    const ClipRecord source = m_tables.clipAt(rowOf(sourceNodeKey));
    const ClipRecord target = m_tables.clipAt(rowOf(targetNodeKey));
    // Either text may be secret; the merged one holds both.
    const qint16 encrypted = (source.itemencrypted != 0 || target.itemencrypted != 0) ? 1 : 0;
    const DbMode targetMode = *tree::modeFromNodeKey(targetNodeKey);
    if (!m_database.UpdateItemInTable(
            target.lClipKey, targetMode, target.iTextOrTemplate, target.iLevel, target.bMenuStyle, 1,
            target.bRootItem ? 1 : 0, target.bUserMenuItems ? 1 : 0, target.sMenuText,
            mergedText(target.mUserText, source, QDateTime::currentDateTime()), encrypted)) {
        // The row is found again by key, and the copy taken before the update is written back into
        // it.
        const qint32 row = rowOf(targetNodeKey);
        if (row >= 0)
            m_tables.clip(row) = target;
        emit updatestatusbar(kNotDone);
        return;
    }
    // A Copy merge keeps the source. A Move deletes it, and removes its node only when the
    // deletion reports Deleted.
    if (kind != MoveKind::Move)
        return;
    if (m_deletion.DeleteClipboardItem(source.lClipKey, source.DBMode) == DeleteOutcome::Deleted)
        emit removeitemtreeview(sourceNodeKey);
    else
        emit updatestatusbar(kSourceKept);
}

} // namespace mivora
