#include "store/move/ItemMove.h"

#include "common/ErrorLog.h"
#include "platform/UserMessages.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QFile>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("Shared.");

bool hasBody(const ClipRecord& row) {
    return row.bMenuStyle == kStyleText || row.bMenuStyle == kStyleBarBreak;
}

} // namespace

ItemMove::ItemMove(ItemTables& tables, ItemDatabase& database, MenuSync& menus,
                   platform::UserMessages& messages, MoveJournal journal)
    : m_tables(tables), m_database(database), m_menus(menus), m_messages(messages),
      m_journal(std::move(journal)) {
}

bool ItemMove::IsWithinItSelf(qint32 sourceKey, DbMode sourceMode, qint32 targetKey,
                              DbMode targetMode) const {
    if (sourceMode != targetMode)
        return false;
    // A damaged parent chain may loop; a key seen twice ends the walk.
    std::unordered_set<qint32> seen;
    for (qint32 current = targetKey;;) {
        if (current == sourceKey)
            return true;
        if (!IsDBKey(current) || !seen.insert(current).second)
            return false;
        const qint32 row = m_tables.GetIndexFromClipKey(current, targetMode);
        if (row < 0)
            return false;
        current = m_tables.clip(row).lParentKey;
    }
}

// The rows of an item and everything below it, parents before their children, each with its depth below
// the item.
struct ItemMove::Subtree {
    std::vector<qint32> rows;
    std::vector<qint16> depths;
};

// One pass over the table finds every parent's children; a row reached twice (a loop in the parent chain)
// is taken once.
ItemMove::Subtree ItemMove::collectSubtree(qint32 rootRow) const {
    const ItemTables& tables = m_tables;
    const ClipRecord& root = tables.clip(rootRow);
    std::unordered_map<qint32, std::vector<qint32>> children;
    for (qint32 row = tables.ClipCount; row > tables.SystemItemBoundary; --row) {
        const ClipRecord& record = tables.clip(row);
        if (record.DBMode == root.DBMode && row != rootRow)
            children[record.lParentKey].push_back(row);
    }
    Subtree tree{{rootRow}, {0}};
    std::unordered_set<qint32> seen{root.lClipKey};
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
        const auto found = children.find(tables.clip(tree.rows[i]).lClipKey);
        if (found == children.end())
            continue;
        for (const qint32 child : found->second) {
            if (!seen.insert(tables.clip(child).lClipKey).second)
                continue;
            tree.rows.push_back(child);
            tree.depths.push_back(static_cast<qint16>(tree.depths[i] + 1));
        }
    }
    return tree;
}

MoveResult ItemMove::MoveOrCopyItem(MoveKind kind, qint32 sourceKey, DbMode sourceMode,
                                    const MoveDestination& to) {
    qint16 step = 0;
    try {
        const qint32 rootRow = m_tables.GetIndexFromClipKey(sourceKey, sourceMode);
        if (rootRow < 0) {
            m_messages.message(QStringLiteral("The source item no longer exists"));
            return {MoveOutcome::SourceGone};
        }
        if (IsWithinItSelf(sourceKey, sourceMode, to.parentKey, to.mode))
            return {MoveOutcome::IntoItself};
        step = 1;
        const Subtree tree = collectSubtree(rootRow);
        const qint32 oldParent = m_tables.clip(rootRow).lParentKey;
        if (kind == MoveKind::Move && to.mode == sourceMode)
            return moveWithin(tree, to);
        step = 2;
        // Every text goes along, so it must be in memory before anything is written.
        if (!loadTexts(tree))
            return {MoveOutcome::TextNotLoaded};
        step = 3;
        return kind == MoveKind::Move ? moveAcross(tree, sourceMode, oldParent, to) : copy(tree, to);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "MoveOrCopyItem"}, describe(error), 0, step);
    }
    return {MoveOutcome::Failed};
}

bool ItemMove::loadTexts(const Subtree& tree) {
    std::unordered_set<qint32> parents;
    QString keys;
    for (const qint32 row : tree.rows) {
        const ClipRecord& record = m_tables.clip(row);
        if (hasBody(record) && !record.bCached && parents.insert(record.lParentKey).second)
            keys += (keys.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(record.lParentKey);
    }
    if (keys.isEmpty())
        return true;
    const DbMode mode = m_tables.clip(tree.rows.front()).DBMode;
    m_database.PreloadOnParentKey(
        mode, QStringLiteral("select Clipboardmemo.lmemokey, Clipboardmemo.musertext from Clipboardmemo, "
                             "clipboarditems where Clipboardmemo.lmemokey = clipboarditems.lclipkey and "
                             "clipboarditems.versionnumber = Clipboardmemo.versionnumber and "
                             "clipboarditems.lparentkey in (") +
                  keys + QStringLiteral(")"));
    for (const qint32 row : tree.rows) {
        ClipRecord& record = m_tables.clip(row);
        if (hasBody(record) && !record.bCached && !m_database.DBGetMemoData(record))
            return false;
    }
    return true;
}

std::vector<ClipRecord> ItemMove::placedCopies(const Subtree& tree, const MoveDestination& to) const {
    std::vector<ClipRecord> copies;
    copies.reserve(tree.rows.size());
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
        ClipRecord copy = m_tables.clip(tree.rows[i]);
        if (i == 0)
            copy.lParentKey = to.parentKey;
        copy.iLevel = static_cast<qint16>(to.level + tree.depths[i]);
        copy.iTextOrTemplate = to.category;
        copy.hMenuOwn = 0;
        copies.push_back(std::move(copy));
    }
    return copies;
}

MoveResult ItemMove::moveWithin(const Subtree& tree, const MoveDestination& to) {
    std::vector<ItemDatabase::Relocation> places;
    places.reserve(tree.rows.size());
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
        const ClipRecord& record = m_tables.clip(tree.rows[i]);
        places.push_back({record.lClipKey, i == 0 ? to.parentKey : record.lParentKey,
                          static_cast<qint16>(to.level + tree.depths[i]), to.category});
    }
    if (!m_database.DBRelocateClips(places, to.mode))
        return {MoveOutcome::Failed};
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
        ClipRecord& record = m_tables.clip(tree.rows[i]);
        record.lParentKey = places[i].parentKey;
        record.iLevel = places[i].level;
        record.iTextOrTemplate = places[i].category;
        record.fullyQualifiedName = m_tables.storedPath(record.lClipKey, record.DBMode);
    }
    // The moved entry leaves its old popup and takes its own popup, with everything in it, to the new place.
    for (const qint32 row : tree.rows)
        m_menus.itemUpdated(row);
    return {MoveOutcome::Done, places.front().key};
}

MoveResult ItemMove::moveAcross(const Subtree& tree, DbMode sourceMode, qint32 oldParent,
                                const MoveDestination& to) {
    std::vector<ClipRecord> originals;
    originals.reserve(tree.rows.size());
    for (const qint32 row : tree.rows)
        originals.push_back(m_tables.clip(row));
    // One record at a time: a move whose originals could not be removed keeps its record for the next start.
    if (QFile::exists(m_journal.path())) {
        m_messages.message(QStringLiteral("An earlier move between the databases could not be finished; "
                                          "restart Mivora to finish it before moving again."));
        return {MoveOutcome::Failed};
    }
    std::vector<ClipRecord> copies = placedCopies(tree, to);
    MoveRecord record{sourceMode, to.mode, originals.front().sMenuText, to.parentKey, {}, {}};
    for (const ClipRecord& original : originals)
        record.sources.push_back({original.lClipKey, hasBody(original)});
    // The record names the copies before they commit: whenever they exist, the next start knows them.
    const auto journalCopies = [&](const std::vector<ClipRecord>& stored) {
        record.copies.clear();
        for (const ClipRecord& copy : stored)
            record.copies.push_back(copy.lClipKey);
        if (const Expected<void> written = m_journal.write(record); !written)
            throw Failure(errors::kFileAccess, written.error().description);
    };
    // The new copy is stored before anything of the source goes; when the source cannot go, the copy is
    // taken back, so the item is never lost and at worst found twice.
    if (!m_database.DBInsertSubtree(copies, to.mode, journalCopies)) {
        m_journal.clear();
        return {MoveOutcome::Failed};
    }
    if (!m_database.DBDeleteClips(originals, sourceMode)) {
        if (!m_database.DBDeleteClips(copies, to.mode)) {
            // The record stays: the next start removes the originals.
            logFailure(
                LogSite{kModule, "MoveOrCopyItem"},
                QStringLiteral("The item was stored at its new place but could not be removed from its old "
                               "one; the next start removes it there"),
                0, 4);
            return {MoveOutcome::Failed};
        }
        m_journal.clear();
        return {MoveOutcome::Failed};
    }
    m_journal.clear();
    m_menus.DeleteFromMenu(sourceMode, originals.front().lClipKey, oldParent);
    for (const ClipRecord& record : originals)
        if (record.bMenuStyle == kStyleFolder) {
            DbMode mode = sourceMode;
            m_menus.DestroyMenuHandle(record.lClipKey, mode);
        }
    // Every row takes its new key before any path is asked for: the table learns keys changed in place by
    // reading itself again, once for all of them instead of once per row.
    for (std::size_t i = 0; i < tree.rows.size(); ++i)
        m_tables.clip(tree.rows[i]) = std::move(copies[i]);
    for (const qint32 row : tree.rows) {
        ClipRecord& record = m_tables.clip(row);
        record.fullyQualifiedName = m_tables.storedPath(record.lClipKey, record.DBMode);
    }
    for (const qint32 row : tree.rows)
        m_menus.itemAdded(row);
    return {MoveOutcome::Done, m_tables.clip(tree.rows.front()).lClipKey};
}

MoveResult ItemMove::copy(const Subtree& tree, const MoveDestination& to) {
    std::vector<ClipRecord> copies = placedCopies(tree, to);
    // The rows are taken before anything is stored, so a stored copy always finds its place in the table.
    std::vector<qint32> newRows;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const qint32 slot = m_tables.IncrementClipIndex();
        if (slot < 0)
            break;
        newRows.push_back(slot);
    }
    if (newRows.size() < copies.size() || !m_database.DBInsertSubtree(copies, to.mode)) {
        for (auto slot = newRows.rbegin(); slot != newRows.rend(); ++slot)
            m_tables.removeRow(*slot);
        return {MoveOutcome::Failed};
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        ClipRecord& record = m_tables.clip(newRows[i]);
        record = std::move(copies[i]);
        record.bCached = true;
        record.fullyQualifiedName = m_tables.storedPath(record.lClipKey, record.DBMode);
    }
    for (const qint32 slot : newRows)
        m_menus.itemAdded(slot);
    return {MoveOutcome::Done, m_tables.clip(newRows.front()).lClipKey};
}

} // namespace mivora
