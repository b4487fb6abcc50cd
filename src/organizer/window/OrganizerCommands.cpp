/*
 * Turns the Organizer's user actions into decisions and writes on the shared item tables and
 * database, without any window. Each command first maps a key and database mode to a table row
 * with GetIndexFromClipKey, and it stops when no row is found. Reads fill a row's text only when
 * it is not already cached. Writes go through the database, and the row is restored or removed
 * when the store refuses. The menu rules, delete questions and caption checks depend only on their
 * inputs, while the encryption preference is kept per database mode in the settings store.
 */
#include "organizer/window/OrganizerCommands.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "organizer/tree/FolderEdits.h"
#include "organizer/tree/NodeKey.h"
#include "platform/SettingsStore.h"
#include "store/ItemDatabase.h"
#include "store/MenuSync.h"
#include "store/deletion/ItemDeletion.h"
#include "store/table/ItemTables.h"

#include <exception>
#include <unordered_set>

namespace mivora {

namespace {

// Prefix of every log site written here, so failures are logged under the Organizer window's
// module name.
const QString kModule = QStringLiteral("frmOrganizer.");

// Shared mode has its own setting. Every other mode, built-in included, reads and writes the
// personal one.
QString preferenceKey(DbMode mode) {
    return mode == kModeShared ? QStringLiteral("CryptSharedPref") : QStringLiteral("CryptPersonalPref");
}

} // namespace

OrganizerCommands::OrganizerCommands(Session& session, ItemTables& tables, ItemDatabase& database,
                                     ItemDeletion& deletion, MenuSync* menus)
    : m_session(session), m_tables(tables), m_database(database), m_deletion(deletion), m_menus(menus) {
}

// An empty selection, or a single entry whose row is gone, leaves opens false, so no menu appears.
// Several entries allow only copy, cut and delete, with a count as the caption: three entries give
// "3 items selected." and no add, rename, paste, export or history.
OptionsMenuState OrganizerCommands::optionsMenu(const dragdrop::ItemSelection& selection, bool bufferEmpty,
                                                bool exportsBuilt) const {
    OptionsMenuState state;
    if (selection.empty())
        return state;
    if (selection.count() > 1) {
        state.opens = true;
        state.text = QString::number(selection.count()) + QStringLiteral(" items selected.");
        state.copy = state.cut = state.remove = true;
        return state;
    }
    const auto& entry = selection.entries.front();
    const qint32 row = m_tables.GetIndexFromClipKey(entry.key, entry.mode);
    if (row < 0)
        return state;
    const ClipRecord& item = m_tables.clipAt(row);
    state.opens = true;
    state.text = item.sMenuText;
    state.addFolder = state.addItem = true;
    // A built-in root can still receive new entries and pastes, but it is never copied, cut,
    // deleted or renamed.
    const bool root = isBuiltInRoot(entry.key);
    state.copy = state.cut = state.remove = state.rename = !root;
    state.paste = !bufferEmpty;
    // Export needs the export operations and a non-Text item. Matrix export also leaves out the
    // built-in roots.
    const bool exports = exportsBuilt && item.bMenuStyle != kStyleText;
    state.exportTable = state.exportTableStruct = exports;
    state.exportMatrix = exports && !root;
    // Only Text items of the shared or personal database have versions to list, so built-in items
    // get no History entry.
    state.history =
        item.bMenuStyle == kStyleText && (entry.mode == kModeShared || entry.mode == kModePersonal);
    return state;
}

// The check uses the key alone, whatever database mode the caller has, against a fixed list.
bool OrganizerCommands::isBuiltInRoot(qint32 key) {
    for (qint32 root : {2, 3, 5, 6, 28, 30, 34, 49})
        if (key == root)
            return true;
    return false;
}

QString OrganizerCommands::deleteQuestion(const QString& name) {
    return QStringLiteral("Do you wish to delete [") + name + QStringLiteral("] ?");
}

// The count becomes the bracketed name, so 4 gives "Do you wish to delete [4 items.] ?".
QString OrganizerCommands::deleteQuestion(qint32 count) {
    return deleteQuestion(QString::number(count) + QStringLiteral(" items."));
}

// Both sides are trimmed before they are compared, so changing " Notes " to "Notes" is no change,
// and a blank new text never counts.
bool OrganizerCommands::renameChanges(const QString& before, const QString& after) {
    const QString text = after.trimmed();
    return !text.isEmpty() && text != before.trimmed();
}

// Leaving the placeholder caption untouched counts the same as leaving it blank: no entry is made.
bool OrganizerCommands::namesNewEntry(const QString& caption) {
    const QString text = caption.trimmed();
    return !text.isEmpty() && text != kPlaceholder;
}

bool OrganizerCommands::hasPassphrase(DbMode mode) const {
    return !m_session.passphrase(mode).isEmpty();
}

// A row with bCached set is used as it is. Otherwise DBGetMemoData loads the text into the row, so
// later calls read it from memory. text is assigned only on success.
bool OrganizerCommands::storedText(qint32 key, DbMode mode, QString& text) {
    const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
    if (row < 0)
        return false;
    ClipRecord& item = m_tables.clip(row);
    if (!item.bCached && !m_database.DBGetMemoData(item))
        return false;
    text = item.mUserText;
    return true;
}

bool OrganizerCommands::saveText(qint32 key, DbMode mode, const QString& text, bool encrypted) {
    try {
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        if (row < 0)
            return false;
        // A full copy of the row is taken before the edits, so a refused save restores every
        // field, not only the text and the flag.
        const ClipRecord before = m_tables.clip(row);
        ClipRecord& item = m_tables.clip(row);
        item.mUserText = text;
        item.itemencrypted = encrypted ? 1 : 0;
        // The row is marked cached so that storedText returns this text without reading the
        // database again.
        item.bCached = true;
        if (m_database.SaveItemAndMenu(row, kUpdateBody, mode))
            return true;
        m_tables.clip(row) = before;
    } catch (const std::exception& error) {
        // An exception is logged with step 1 and reported as false, like a refusal.
        logFailure(LogSite{kModule, "cmdEditAction_Click"}, error, 1);
    }
    return false;
}

// A missing row gives 0, the value callers read as a failed rename. The caption is trimmed before
// renameItem stores it.
qint32 OrganizerCommands::rename(qint32 key, DbMode mode, const QString& caption) {
    const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
    if (row < 0)
        return 0;
    return tree::renameItem(m_tables, m_database, m_menus, row, caption.trimmed());
}

qint32 OrganizerCommands::addItem(qint32 referenceKey, DbMode referenceMode, const QString& caption,
                                  bool folder) {
    // step records the phase reached for the failure log: 1 is lookup and checks, 2 is reserving
    // the row, 3 is storing, and 4 is the menu notice.
    qint16 step = 1;
    qint32 row = -1;
    try {
        const qint32 referenceRow = m_tables.GetIndexFromClipKey(referenceKey, referenceMode);
        if (referenceRow < 0 || !namesNewEntry(caption))
            return -1;
        // A copy: reserving the new row may move the table.
        const ClipRecord reference = m_tables.clip(referenceRow);
        // A folder reference takes the new entry as its child, one level down. A Text reference
        // makes it a sibling with the same level and the same parent.
        const bool below = reference.bMenuStyle == kStyleFolder;
        const DbMode mode = referenceMode;
        step = 2;
        // Reserves a new row at the table's end. A negative result means no row could be had, and
        // nothing is stored.
        row = m_tables.IncrementClipIndex();
        if (row < 0)
            return -1;
        ClipRecord& item = m_tables.clip(row);
        // The reserved row is reset completely, so no field from earlier contents of that slot
        // survives.
        item = ClipRecord{};
        item.bMenuStyle = folder ? kStyleFolder : kStyleText;
        // Only Text items are encrypted, and only when the database's preference is on. Folders
        // never are.
        item.itemencrypted = (!folder && encryptionPreference(mode)) ? 1 : 0;
        item.bCached = true;
        item.iTextOrTemplate = reference.iTextOrTemplate;
        item.iMenuKind = reference.iTextOrTemplate;
        item.DBMode = mode;
        item.iLevel = below ? static_cast<qint16>(reference.iLevel + 1) : reference.iLevel;
        item.lParentKey = below ? reference.lClipKey : reference.lParentKey;
        // The caption is trimmed and then cut to at most kCaptionLimit characters.
        item.sMenuText = caption.trimmed().left(tree::kCaptionLimit);
        item.iversion = 1;
        step = 3;
        // The store takes the next free key and retries when another program took it first: the new item
        // never lands on key 0 or on a key in use.
        if (!m_database.storeNewItem(row, mode)) {
            // A refused store gives the reserved row back, so the table holds no half-made item.
            m_tables.removeRow(row);
            return -1;
        }
        ClipRecord& stored = m_tables.clip(row);
        // The path is computed after storing because it needs the key the store assigned.
        stored.fullyQualifiedName = m_tables.storedPath(stored.lClipKey, mode);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "afterlabeledit"}, error, step);
        // Only a reserved row that never got a key is removed. A row with a key is already stored
        // and stays.
        if (row >= 0 && row <= m_tables.ClipCount && m_tables.clip(row).lClipKey == 0)
            m_tables.removeRow(row);
        return -1;
    }
    try {
        // The menu is told only after the item is stored. A missing MenuSync skips this step.
        if (m_menus)
            m_menus->itemAdded(row);
    } catch (const std::exception& error) {
        // Stored is stored: a menu that cannot show it yet does not undo that.
        logFailure(LogSite{kModule, "afterlabeledit"}, error, 4);
    }
    return row;
}

// A Text item yields itself alone. A folder is walked depth first in GetChildIndexes order: Text
// children are appended, and folder children are descended into at their place, so a folder's
// contents appear where the folder stands.
std::vector<ClipRecord> OrganizerCommands::exportRows(qint32 key, DbMode mode) const {
    std::vector<ClipRecord> rows;
    const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
    if (row < 0)
        return rows;
    if (m_tables.clip(row).bMenuStyle != kStyleFolder) {
        rows.push_back(m_tables.clip(row));
        return rows;
    }
    // visited starts with the given key. insert reports false for a key already seen, so a loop in
    // the parent links ends instead of recursing without end.
    std::unordered_set<qint32> visited{key};
    const std::function<void(qint32)> below = [&](qint32 folder) {
        std::vector<qint32> children;
        // A negative result means the children could not be read. That folder then adds nothing,
        // and the walk goes on with its siblings.
        if (m_tables.GetChildIndexes(folder, mode, children) < 0)
            return;
        for (const qint32 child : children) {
            const ClipRecord& item = m_tables.clip(child);
            if (item.bMenuStyle != kStyleFolder)
                rows.push_back(item);
            else if (visited.insert(item.lClipKey).second)
                below(item.lClipKey);
        }
    };
    below(key);
    return rows;
}

// Each entry is looked up at its own turn, so an entry already removed along with an earlier
// folder comes back NotFound and still counts as gone.
std::vector<QString> OrganizerCommands::deleteItems(const dragdrop::ItemSelection& selection,
                                                    const FolderQuestion& askFolder) {
    std::vector<QString> gone;
    for (const auto& entry : selection.entries) {
        // Keys that IsDBKey rejects are skipped and never reported gone.
        if (!IsDBKey(entry.key))
            continue;
        switch (m_deletion.DeleteClipboardItem(entry.key, entry.mode)) {
        case DeleteOutcome::Deleted:
        case DeleteOutcome::NotFound:
            gone.push_back(entry.nodeKey);
            break;
        // Whether the folder is gone is checked afterwards by looking its row up again, because
        // the dialog may keep the folder or its contents.
        case DeleteOutcome::FolderHasChildren:
            if (askFolder) {
                askFolder(entry.key, entry.mode);
            } else {
                m_deletion.DeleteClipWithContents(entry.key, entry.mode);
            }
            if (m_tables.GetIndexFromClipKey(entry.key, entry.mode) < 0)
                gone.push_back(entry.nodeKey);
            break;
        // A failure stays out of the result, so the caller can compare the count with the
        // selection to notice it.
        case DeleteOutcome::Failed:
            break;
        }
    }
    return gone;
}

// The default of 1 means encryption is on until the setting is stored as 0.
bool OrganizerCommands::encryptionPreference(DbMode mode) {
    return platform::SettingsStore::readInt(QStringLiteral("Mivora"), QStringLiteral("Crypt"),
                                            preferenceKey(mode), 1) != 0;
}

// Writes "1" or "0" as text, which readInt in encryptionPreference reads back as a number.
void OrganizerCommands::setEncryptionPreference(DbMode mode, bool encrypt) {
    platform::SettingsStore::write(QStringLiteral("Mivora"), QStringLiteral("Crypt"), preferenceKey(mode),
                                   encrypt ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace mivora
