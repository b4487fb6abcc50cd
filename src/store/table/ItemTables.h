#pragma once

#include "common/DbMode.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mivora {

/// Menu styles of an item.
enum MenuStyle : qint32 {
    kStyleText = 0,
    kStyleBarBreak = 1,
    kStyleColumnBreak = 2,
    kStyleFolder = 3,
    kStyleDisabled = 4,
};

/// Item categories (`iTextOrTemplate`), and the list kinds of `iMenuKind`.
enum ItemCategory : qint32 {
    kCategoryKnowledge = 15,
    kCategoryTemplate = 16,
    kCategorySendKey = 17,
    kCategorySystem = 18,
    kCategorySearch = 19,
    kCategoryMainMenu = 20,
    kMenuKindTemporary = 10,
};

/// The path of an item as it was when its row was loaded or created. Stored by the item table, the rows of
/// one folder hold the folder's part together and the item's own name shares its caption's text, so tens of
/// thousands of paths cost little more than their folders.
class ItemPath {
public:
    ItemPath() = default;
    /// Any text, kept as it is.
    ItemPath(const QString& text) : m_name(text) {}
    ItemPath(const char* text) : m_name(QString::fromUtf8(text)) {}
    /// `folder` + " > " + `name`, or either alone when the other is empty.
    ItemPath(const QString& folder, const QString& name) : m_folder(folder), m_name(name) {}

    QString toString() const;
    bool isEmpty() const { return m_folder.isEmpty() && m_name.isEmpty(); }
    /// The text in at most three parts (unused ones empty), for comparing without joining them.
    std::array<QStringView, 3> parts() const;
    /// The shared folder part; empty when the path is one name.
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    QString m_name;
};

/// One item: a built-in entry, a System command, a Shared or Personal item, a temporary or search entry.
struct ClipRecord {
    // Fields by size, largest first, so that tens of thousands of rows carry no padding between them.
    qint32 lClipKey = 0;
    qint32 lParentKey = 0;
    qint32 bMenuStyle = 0;
    qint32 bUndo = 0;
    qint32 iTextOrTemplate = 0;
    qint32 hMenuOwn = 0; ///< the popup of a Folder entry, as the menu service identifies it; 0 for none
    qint32 iMenuKind = 0;
    DbMode DBMode = kModeBuiltIn;
    QString sMenuText;
    QString mUserText;
    ItemPath fullyQualifiedName;
    qint16 iLevel = 0;
    qint16 itemencrypted = 0;
    qint16 iversion = 0;
    bool bCached = false;
    bool bRootItem = false;
    bool bUserMenuItems = false;
};

struct HelpRecord {
    qint32 lClipKey = 0;
    QString shelp;
};

/// Key ranges: 1 Shared, 2 Personal, 3 temporary storage, 0 built-in or System (and unused keys).
DbMode GetDBModeFromKey(qint32 key);
/// True for keys of the Shared and Personal databases (above 999 or below -1).
bool IsDBKey(qint32 key);

/// The in-memory item tables of the running program and the operations on them. Owned by the main window.
///
/// Lookups by key keep the linear-scan semantics (built-in keys: first match in the system region; database
/// keys: the most recently appended row of that key and mode wins) but answer from an index, so loading and
/// path computation stay linear in the number of rows. The index checks itself against the rows it answers
/// from and learns rows whose key or mode changed in place, so callers change rows freely. Rows are 32-bit
/// throughout.
class ItemTables {
public:
    static constexpr qint32 kTempCapacity = 99;
    static constexpr qint32 kHelpCapacity = 5000;

    /// Capacities: "MemClipCount" (default 64000) and "MemSearchCount" (default 190).
    explicit ItemTables(qint32 clipCapacity = 64000, qint32 searchCapacity = 190);

    qint32 ClipCount = -1;
    qint32 ClipCapacity = 0;
    qint32 TempCount = -1;
    qint32 SearchCount = -1;
    qint32 SearchCapacity = 0;
    qint32 HelpCount = -1;
    qint32 SystemItemBoundary = -1;

    /// One row of the item, temporary, search or help table. Unchecked, as indexing the rows is: callers keep
    /// the row within the stored rows. Inline, because menu building and searching call them in their loops.
    ClipRecord& clip(qint32 row) { return m_clipRows[static_cast<std::size_t>(row)]; }
    const ClipRecord& clip(qint32 row) const { return m_clipRows[static_cast<std::size_t>(row)]; }
    ClipRecord& temp(qint32 row) { return m_tempRows[static_cast<std::size_t>(row)]; }
    const ClipRecord& temp(qint32 row) const { return m_tempRows[static_cast<std::size_t>(row)]; }
    ClipRecord& search(qint32 row) { return m_searchRows[static_cast<std::size_t>(row)]; }
    const ClipRecord& search(qint32 row) const { return m_searchRows[static_cast<std::size_t>(row)]; }
    HelpRecord& help(qint32 row) { return m_helpRows[static_cast<std::size_t>(row)]; }
    const HelpRecord& help(qint32 row) const { return m_helpRows[static_cast<std::size_t>(row)]; }
    /// An item row, checked: throws std::out_of_range for a row that is not stored (a negative one included),
    /// for callers whose failure handling catches a stale row.
    ClipRecord& clipAt(qint32 row) { return m_clipRows.at(static_cast<std::size_t>(row)); }
    const ClipRecord& clipAt(qint32 row) const { return m_clipRows.at(static_cast<std::size_t>(row)); }
    /// How many rows are stored, which may differ from the counts above (rows are reserved in steps).
    qint32 clipRowsStored() const { return static_cast<qint32>(m_clipRows.size()); }
    qint32 searchRowsStored() const { return static_cast<qint32>(m_searchRows.size()); }

    /// Whole tables, for the few callers that work on a table as one rather than row by row: sorting,
    /// swapping search results in, resizing the temporary and search tables, loading the help lines, and the
    /// menu builders and item execution, which take the table an entry belongs to as a parameter.
    std::vector<ClipRecord>& clipRows() { return m_clipRows; }
    const std::vector<ClipRecord>& clipRows() const { return m_clipRows; }
    std::vector<ClipRecord>& tempRows() { return m_tempRows; }
    const std::vector<ClipRecord>& tempRows() const { return m_tempRows; }
    std::vector<ClipRecord>& searchRows() { return m_searchRows; }
    const std::vector<ClipRecord>& searchRows() const { return m_searchRows; }
    std::vector<HelpRecord>& helpRows() { return m_helpRows; }
    const std::vector<HelpRecord>& helpRows() const { return m_helpRows; }

    /// Empties the item table, as building the root menu does. It holds rows 0..ClipCount only: rows
    /// are stored as they are reserved, up to and beyond `ClipCapacity`, which grows in the steps below.
    void resetClipTable();

    /// Row of a key: built-in keys by the first match in rows 0..SystemItemBoundary whatever the mode;
    /// database keys by the last row of that key and mode above the boundary. -1 when none.
    qint32 GetIndexFromClipKey(qint32 key, DbMode mode) const;
    /// The path of an item: captions (trimmed) joined by " > ", at most 11 names. Top-level callers pass
    /// true, true.
    QString getFullyQualifiedName(qint32 key, DbMode mode, bool& stripLeading, bool reset);
    /// The path of the row's item, as `getFullyQualifiedName(key, mode, true, true)` gives it, held in shared
    /// parts; what a loaded or created row keeps.
    ItemPath storedPath(qint32 key, DbMode mode);
    /// Reserves the next row (growing by 1000 when full) and returns its index; -1 after a logged failure, so
    /// a creator can never mistake row 0 (the root title) for its new row.
    qint32 IncrementClipIndex();
    /// Appends a row as the bulk loader does (growing by 100 when full) and returns its index.
    qint32 appendLoadedRow();
    bool DoChildItemsExistClip(qint32 key, DbMode mode) const;
    /// Rows above the boundary with this parent and mode, in descending order; returns the index of the last
    /// entry
    /// (-1 when none, and then `indexes` holds one element).
    qint32 GetChildIndexes(qint32 parentKey, DbMode mode, std::vector<qint32>& indexes) const;
    /// Key of the Folder row with this caption (case-sensitive), parent and mode; -1 when none.
    qint32 FindChildFolderKey(const QString& caption, qint32 parentKey, DbMode mode) const;
    /// The help line of a System key, or empty text.
    QString helpFor(qint32 key) const;

    /// Removes a row by moving the last row into its place.
    void removeRow(qint32 index);

private:
    std::vector<ClipRecord> m_clipRows;
    std::vector<ClipRecord> m_tempRows;
    std::vector<ClipRecord> m_searchRows;
    std::vector<HelpRecord> m_helpRows;

    struct KeyHash {
        std::size_t operator()(qint64 v) const noexcept {
            // Keys sit in the high half and modes in the low half; mix them so that both reach the bucket.
            quint64 x = static_cast<quint64>(v) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>(x ^ (x >> 32));
        }
    };
    /// Where a key lives in the index: the row that answers for it and how many indexed rows hold it.
    struct IndexEntry {
        qint32 row = -1;
        qint32 count = 0;
    };
    static qint64 indexKey(qint32 key, DbMode mode) { return (qint64(key) << 32) | quint32(toNumber(mode)); }
    static qint64 indexKey(const ClipRecord& row) { return indexKey(row.lClipKey, row.DBMode); }
    static qint32 keyPart(qint64 indexKey) { return static_cast<qint32>(indexKey >> 32); }

    qint32 indexedUpTo() const { return static_cast<qint32>(m_indexedKeys.size()) - 1; }
    qint32 lastUsableRow() const;
    void syncIndex() const;
    void rebuildIndex(qint32 upTo) const;
    void advanceIndex(qint32 upTo, bool stopAtEmptyRow) const;
    void dropIndex() const;
    void enter(qint32 row, qint64 key) const;
    void leave(qint32 row, qint64 key) const;
    qint32 findSystemRow(qint32 key) const;
    qint32 findDatabaseRow(qint32 key, DbMode mode) const;
    qint32 scanForRow(qint32 key, DbMode mode) const;
    qint32 reserveRow(qint32 growthStep);
    /// The trimmed captions of the path from the item up, as `getFullyQualifiedName` walks them; the row of
    /// the item itself in `ownRow` (-1 when it gave no name).
    template <typename Names>
    bool collectNames(qint32 key, DbMode mode, bool reset, Names& names, qint32* ownRow);
    const QString& sharedFolder(const QString& text);

    // Rows 0..indexedUpTo() are indexed; m_indexedKeys holds the (key, mode) each was indexed under, so
    // that a row can be taken out again when it changes. Rows above are scanned until something brings
    // them in. Database rows: (key, mode) -> highest row holding it; built-in keys -> lowest system row.
    mutable std::unordered_map<qint64, IndexEntry, KeyHash> m_databaseIndex;
    mutable std::unordered_map<qint32, IndexEntry> m_systemIndex;
    mutable std::vector<qint64> m_indexedKeys;
    mutable qint32 m_indexedBoundary = -1;
    qint16 m_fqnDepth = 0;
    // Folder parts of stored paths, one copy of each text; those no row holds any more are dropped as the set
    // grows.
    struct TextHash {
        std::size_t operator()(const QString& text) const noexcept { return qHash(text); }
    };
    std::unordered_set<QString, TextHash> m_folders;
    std::size_t m_foldersPruneAt = 1024;
    QString m_folderScratch;
};

/// Sorts rows first..last in place (a randomised quicksort with three-way partitions, so runs of equal keys
/// cost no more than distinct ones; not stable).
void SortByLevelClip(qint32 first, qint32 last, std::vector<ClipRecord>& rows);
void SortByMenuText(qint32 first, qint32 last, std::vector<ClipRecord>& rows);
void SortByQualifierMenuText(qint32 first, qint32 last, std::vector<ClipRecord>& rows);
/// Sorts by the text from a 1-based start column to the end.
void SortStringArray(std::vector<QString>& lines, qint32 first, qint32 last, qint16 startColumn);

} // namespace mivora
