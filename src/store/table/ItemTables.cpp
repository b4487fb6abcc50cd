#include "store/table/ItemTables.h"

#include "common/ErrorLog.h"

#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <random>

namespace mivora {
namespace {

const QString kCommonModule = QStringLiteral("MivoraCommon.");
const QString kSortModule = QStringLiteral("Win32.");

constexpr qint32 kMaxPathNames = 11;
// One row per item stays resident for as long as the program runs.
static_assert(sizeof(void*) != 8 || sizeof(ClipRecord) == 144, "an item row has grown");

Failure overflow() {
    return Failure(6, QStringLiteral("Overflow"));
}

Failure subscriptOutOfRange() {
    return Failure(9, QStringLiteral("Subscript out of range"));
}

// A downward scan from `from` fails at once when the counter names rows the table does not have.
void checkScanStart(qint32 from, std::size_t rows) {
    if (from >= 0 && static_cast<std::size_t>(from) >= rows)
        throw subscriptOutOfRange();
}

QStringView trimSpaces(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

// --- Sorts -----------------------------------------------------------------------------------------------

std::uint32_t clockSeed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

std::mt19937& sortRandom() {
    thread_local std::mt19937 generator(clockSeed());
    return generator;
}

// Orders the joined text of `a` against that of `b` by UTF-16 code unit without building either: <0, 0 or >0.
template <std::size_t N> int compareJoined(std::array<QStringView, N> a, std::array<QStringView, N> b) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    for (;;) {
        while (ia < N && a[ia].isEmpty())
            ++ia;
        while (ib < N && b[ib].isEmpty())
            ++ib;
        if (ia == N || ib == N)
            return (ia == N ? 0 : 1) - (ib == N ? 0 : 1);
        const qsizetype n = std::min(a[ia].size(), b[ib].size());
        if (const int c = a[ia].first(n).compare(b[ib].first(n)))
            return c;
        a[ia] = a[ia].sliced(n);
        b[ib] = b[ib].sliced(n);
    }
}

std::array<QStringView, 4> qualifiedKey(const ClipRecord& row) {
    const std::array<QStringView, 3> path = row.fullyQualifiedName.parts();
    return {path[0], path[1], path[2], row.sMenuText};
}

struct ByLevel {
    bool operator()(const ClipRecord& row, const ClipRecord& pivot) const {
        return row.iLevel < pivot.iLevel;
    }
};

struct ByMenuText {
    bool operator()(const ClipRecord& row, const ClipRecord& pivot) const {
        return row.sMenuText < pivot.sMenuText;
    }
};

struct ByQualifiedMenuText {
    bool operator()(const ClipRecord& row, const ClipRecord& pivot) const {
        return compareJoined(qualifiedKey(row), qualifiedKey(pivot)) < 0;
    }
};

struct ByTextFromColumn {
    qsizetype from = 0; // 0-based
    QStringView tail(const QString& line) const {
        return from >= line.size() ? QStringView() : QStringView(line).sliced(from);
    }
    bool operator()(const QString& line, const QString& pivot) const {
        return tail(line).compare(tail(pivot)) < 0;
    }
};

// Three-way partitions: keys equal to the pivot are settled in the same pass, so a table of equal keys (all
// items on one level, many equal captions) sorts in one pass instead of peeling one row per level. Recursing
// into the smaller side only keeps the nesting logarithmic.
template <typename T, typename Less>
void quickSort(std::vector<T>& a, qint32 first, qint32 last, const Less& less, std::mt19937& random) {
    while (first < last) {
        const qint32 p = std::uniform_int_distribution<qint32>(first, last)(random);
        const T pivot = a[p];
        qint32 lt = first;
        qint32 i = first;
        qint32 gt = last;
        while (i <= gt) {
            if (less(a[i], pivot))
                std::swap(a[lt++], a[i++]);
            else if (less(pivot, a[i]))
                std::swap(a[i], a[gt--]);
            else
                ++i;
        }
        // Now first..lt-1 sort before the pivot, lt..gt equal it, gt+1..last sort after it.
        if (lt - first < last - gt) {
            quickSort(a, first, lt - 1, less, random);
            first = gt + 1;
        } else {
            quickSort(a, gt + 1, last, less, random);
            last = lt - 1;
        }
    }
}

template <typename T> void checkSortRange(qint32 first, qint32 last, const std::vector<T>& rows) {
    if (first < 0 || static_cast<std::size_t>(last) >= rows.size())
        throw subscriptOutOfRange();
}

template <typename Less>
void sortClipRecords(const char* procedure, qint32 first, qint32 last, std::vector<ClipRecord>& rows,
                     const Less& less) {
    if (first >= last)
        return;
    try {
        checkSortRange(first, last, rows);
        sortRandom().seed(clockSeed());
        quickSort(rows, first, last, less, sortRandom());
    } catch (const std::exception& error) {
        logFailure(LogSite{kSortModule, procedure}, error, 1);
    }
}

} // namespace

// --- Paths ---------------------------------------------------------------------------------------------

QString ItemPath::toString() const {
    if (m_folder.isEmpty())
        return m_name;
    if (m_name.isEmpty())
        return m_folder;
    return m_folder + QLatin1String(" > ") + m_name;
}

std::array<QStringView, 3> ItemPath::parts() const {
    if (m_folder.isEmpty() || m_name.isEmpty())
        return {m_folder, {}, m_name};
    return {m_folder, u" > ", m_name};
}

// --- Keys ------------------------------------------------------------------------------------------------

DbMode GetDBModeFromKey(qint32 key) {
    if (key >= -31000 && key <= -2)
        return kModeShared;
    if (key >= 1000 && key <= 32767)
        return kModePersonal;
    if (key >= 900 && key <= 999)
        return kModeTemporary;
    return kModeBuiltIn;
}

bool IsDBKey(qint32 key) {
    return key > 999 || key < -1;
}

// --- Tables ----------------------------------------------------------------------------------------------

// The item table and the help lines take memory as rows arrive: a capacity is the point where the table
// grows in its steps, not storage to hold from the start (tens of thousands of rows, mostly never used).
ItemTables::ItemTables(qint32 clipCapacity, qint32 searchCapacity)
    : ClipCapacity(clipCapacity), SearchCapacity(searchCapacity), m_tempRows(kTempCapacity + 1),
      m_searchRows(static_cast<std::size_t>(std::max(searchCapacity, -1) + 1)) {
}

void ItemTables::resetClipTable() {
    dropIndex();
    m_folders.clear();
    ClipCount = -1;
    // The rows of the previous build go with their storage; a smaller installation must not keep a larger
    // one's.
    std::vector<ClipRecord>().swap(m_clipRows);
}

qint32 ItemTables::reserveRow(qint32 growthStep) {
    if (ClipCount < -1)
        throw subscriptOutOfRange();
    if (ClipCount == std::numeric_limits<qint32>::max())
        throw overflow();
    const qint32 row = ClipCount + 1;
    qint32 capacity = ClipCapacity;
    if (row > capacity) {
        if (capacity > std::numeric_limits<qint32>::max() - growthStep)
            throw overflow();
        capacity += growthStep;
    }
    // Grow before committing the counters, so that a failure never leaves ClipCount beyond the rows. The
    // storage grows geometrically whatever the capacity steps are, so appending stays linear overall.
    const std::size_t needed = static_cast<std::size_t>(row) + 1;
    if (m_clipRows.size() < needed)
        m_clipRows.resize(needed);
    else
        m_clipRows[static_cast<std::size_t>(row)] = ClipRecord{};
    ClipCapacity = capacity;
    ClipCount = row;
    return row;
}

qint32 ItemTables::IncrementClipIndex() {
    try {
        return reserveRow(1000);
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("DBTeam."), "IncrementClipIndex"}, error, 1);
        return -1;
    }
}

// The bulk loader traps its own failures, so a failure here travels to it.
qint32 ItemTables::appendLoadedRow() {
    return reserveRow(100);
}

// --- Index -----------------------------------------------------------------------------------------------
//
// Lookups must give exactly what the scans give: built-in keys the lowest row of the system region whatever
// the mode, database keys the highest row above the boundary with that key and mode. The index covers the
// prefix of rows 0..indexedUpTo() and records, per row, the key and mode it was indexed under. Rows are
// appended before their fields are filled, so rows above the prefix are scanned directly; `noteRow` and
// lookups bring them in.

qint32 ItemTables::lastUsableRow() const {
    const qint64 rows = static_cast<qint64>(m_clipRows.size());
    return static_cast<qint32>(std::min<qint64>(ClipCount, rows - 1));
}

void ItemTables::dropIndex() const {
    m_databaseIndex.clear();
    m_systemIndex.clear();
    m_indexedKeys.clear();
    m_indexedBoundary = SystemItemBoundary;
}

void ItemTables::syncIndex() const {
    const qint32 usable = lastUsableRow();
    // A moved boundary changes the map a row belongs to; rows gone from the table take their entries along.
    if (SystemItemBoundary != m_indexedBoundary || indexedUpTo() > usable)
        rebuildIndex(std::min(indexedUpTo(), usable));
}

void ItemTables::rebuildIndex(qint32 upTo) const {
    dropIndex();
    m_indexedKeys.reserve(static_cast<std::size_t>(std::max(upTo, -1) + 1));
    advanceIndex(upTo, false);
}

void ItemTables::advanceIndex(qint32 upTo, bool stopAtEmptyRow) const {
    upTo = std::min(upTo, lastUsableRow());
    for (qint32 row = indexedUpTo() + 1; row <= upTo; ++row) {
        const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
        // Key 0 is never given to an item: the row is reserved and its fields are still to come.
        if (stopAtEmptyRow && record.lClipKey == 0)
            return;
        const qint64 key = indexKey(record);
        m_indexedKeys.push_back(key);
        enter(row, key);
    }
}

void ItemTables::enter(qint32 row, qint64 key) const {
    if (row <= m_indexedBoundary) {
        IndexEntry& entry = m_systemIndex[keyPart(key)];
        if (entry.count++ == 0 || row < entry.row)
            entry.row = row;
    } else {
        IndexEntry& entry = m_databaseIndex[key];
        if (entry.count++ == 0 || row > entry.row)
            entry.row = row;
    }
}

// Takes `row` out of the entry of `key`; by now m_indexedKeys no longer holds `key` at `row`.
void ItemTables::leave(qint32 row, qint64 key) const {
    const qint32 top = indexedUpTo();
    if (row <= m_indexedBoundary) {
        const auto it = m_systemIndex.find(keyPart(key));
        if (it == m_systemIndex.end())
            return;
        if (--it->second.count <= 0) {
            m_systemIndex.erase(it);
        } else if (it->second.row == row) {
            // Another copy remains: the next lowest one answers now.
            it->second.row = -1;
            const qint32 end = std::min<qint32>(m_indexedBoundary, top);
            for (qint32 i = 0; i <= end; ++i)
                if (keyPart(m_indexedKeys[static_cast<std::size_t>(i)]) == keyPart(key)) {
                    it->second.row = i;
                    break;
                }
            if (it->second.row < 0)
                m_systemIndex.erase(it);
        }
    } else {
        const auto it = m_databaseIndex.find(key);
        if (it == m_databaseIndex.end())
            return;
        if (--it->second.count <= 0) {
            m_databaseIndex.erase(it);
        } else if (it->second.row == row) {
            it->second.row = -1;
            for (qint32 i = top; i > m_indexedBoundary; --i)
                if (m_indexedKeys[static_cast<std::size_t>(i)] == key) {
                    it->second.row = i;
                    break;
                }
            if (it->second.row < 0)
                m_databaseIndex.erase(it);
        }
    }
}

qint32 ItemTables::findSystemRow(qint32 key) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_systemIndex.find(key);
        if (it == m_systemIndex.end())
            break;
        const qint32 row = it->second.row;
        if (m_clipRows[static_cast<std::size_t>(row)].lClipKey == key)
            return row;
        // The row changed without telling the index: learn the table again.
        rebuildIndex(indexedUpTo());
    }
    for (qint32 row = indexedUpTo() + 1; row <= SystemItemBoundary; ++row) {
        if (static_cast<std::size_t>(row) >= m_clipRows.size()) {
            // Rows up to the capacity that were never reserved are empty, and an empty row is no item.
            if (row > ClipCapacity)
                throw subscriptOutOfRange();
            break;
        }
        if (m_clipRows[static_cast<std::size_t>(row)].lClipKey == key)
            return row;
    }
    return scanForRow(key, kModeBuiltIn);
}

// The index missed. A row may have been given this key in place after it was indexed, so the table itself
// answers, as the plain scan would; what it finds is learnt by indexing the table again.
qint32 ItemTables::scanForRow(qint32 key, DbMode mode) const {
    const bool database = IsDBKey(key);
    const qint32 top = database ? lastUsableRow() : std::min(SystemItemBoundary, lastUsableRow());
    qint32 found = -1;
    if (database) {
        for (qint32 row = top; row > SystemItemBoundary; --row) {
            const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
            if (record.lClipKey == key && record.DBMode == mode) {
                found = row;
                break;
            }
        }
    } else {
        for (qint32 row = 0; row <= top; ++row)
            if (m_clipRows[static_cast<std::size_t>(row)].lClipKey == key) {
                found = row;
                break;
            }
    }
    if (found >= 0)
        rebuildIndex(indexedUpTo());
    return found;
}

qint32 ItemTables::findDatabaseRow(qint32 key, DbMode mode) const {
    if (ClipCount > SystemItemBoundary)
        checkScanStart(ClipCount, m_clipRows.size());
    const qint32 floor = std::max<qint32>(indexedUpTo(), SystemItemBoundary);
    for (qint32 row = ClipCount; row > floor; --row) {
        const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
        if (record.lClipKey == key && record.DBMode == mode)
            return row;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_databaseIndex.find(indexKey(key, mode));
        if (it == m_databaseIndex.end())
            break;
        const qint32 row = it->second.row;
        const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
        if (record.lClipKey == key && record.DBMode == mode)
            return row;
        rebuildIndex(indexedUpTo());
    }
    return scanForRow(key, mode);
}

qint32 ItemTables::GetIndexFromClipKey(qint32 key, DbMode mode) const {
    try {
        syncIndex();
        advanceIndex(ClipCount, true);
        return IsDBKey(key) ? findDatabaseRow(key, mode) : findSystemRow(key);
    } catch (const std::exception& error) {
        // A table out of reach leaves the index sound; anything else may have left it half updated.
        if (!dynamic_cast<const Failure*>(&error))
            dropIndex();
        logFailure(LogSite{kCommonModule, "GetIndexFromClipKey"}, error, 1);
        return -1;
    }
}

void ItemTables::removeRow(qint32 index) {
    try {
        syncIndex();
        const qint32 last = ClipCount;
        if (index < 0 || index > last || last > lastUsableRow())
            return;
        // The last row leaves the index first, so that looking for another copy of a key never finds it.
        if (last <= indexedUpTo()) {
            const qint64 key = m_indexedKeys.back();
            m_indexedKeys.pop_back();
            leave(last, key);
        }
        if (index != last) {
            ClipRecord& moved = m_clipRows[static_cast<std::size_t>(last)];
            m_clipRows[static_cast<std::size_t>(index)] = std::move(moved);
            if (index <= indexedUpTo()) {
                const qint64 key = indexKey(m_clipRows[static_cast<std::size_t>(index)]);
                qint64& indexed = m_indexedKeys[static_cast<std::size_t>(index)];
                if (indexed != key) {
                    const qint64 old = indexed;
                    indexed = key;
                    leave(index, old);
                    enter(index, key);
                }
            }
        }
        if (static_cast<std::size_t>(last) + 1 == m_clipRows.size())
            m_clipRows.pop_back();
        else
            m_clipRows[static_cast<std::size_t>(last)] = ClipRecord{};
        --ClipCount;
    } catch (const std::exception& error) {
        dropIndex();
        logFailure(LogSite{kCommonModule, "removeRow"}, error, 1);
    }
}

// --- Paths -----------------------------------------------------------------------------------------------
//
// The path is defined recursively (each level asks for its parent's path); walking up the parent links and
// joining once gives the same text and leaves the depth counter where the recursion would.

template <typename Names>
bool ItemTables::collectNames(qint32 key, DbMode mode, bool reset, Names& names, qint32* ownRow) {
    *ownRow = -1;
    try {
        qint32 current = key;
        for (bool topCall = true;; topCall = false) {
            const bool resetHere = topCall && reset;
            if (resetHere) {
                m_fqnDepth = 1;
            } else if (m_fqnDepth == std::numeric_limits<qint16>::max()) {
                // That level fails on its own; the levels below keep their names.
                logFailure(LogSite{kCommonModule, "getFullyQualifiedName"}, overflow(), 1);
                break;
            } else {
                ++m_fqnDepth;
            }
            if (!IsDBKey(current))
                break;
            const qint32 row = GetIndexFromClipKey(current, mode);
            if (row < 0)
                break;
            const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
            if (record.iLevel < 0)
                break;
            if (topCall)
                *ownRow = row;
            names.push_back(trimSpaces(record.sMenuText));
            if (!resetHere && m_fqnDepth > kMaxPathNames - 1)
                break;
            current = record.lParentKey;
        }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kCommonModule, "getFullyQualifiedName"}, error, 2);
        return false;
    }
}

QString ItemTables::getFullyQualifiedName(qint32 key, DbMode mode, bool& stripLeading, bool reset) {
    QVarLengthArray<QStringView, kMaxPathNames + 1> names;
    qint32 ownRow = -1;
    if (!collectNames(key, mode, reset, names, &ownRow))
        return {};
    qsizetype length = 0;
    for (QStringView name : names)
        length += name.isEmpty() ? 0 : name.size() + 3;
    QString path;
    // An empty path stays without storage of its own.
    if (length == 0)
        return path;
    path.reserve(length);
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (!it->isEmpty())
            path.append(QLatin1String(" > ")).append(*it);
    if (stripLeading)
        path.remove(0, 3);
    return path;
}

ItemPath ItemTables::storedPath(qint32 key, DbMode mode) {
    QVarLengthArray<QStringView, kMaxPathNames + 1> names;
    qint32 ownRow = -1;
    if (!collectNames(key, mode, true, names, &ownRow) || names.isEmpty())
        return {};
    m_folderScratch.truncate(0);
    for (qsizetype i = names.size() - 1; i >= 1; --i)
        if (!names[i].isEmpty()) {
            if (!m_folderScratch.isEmpty())
                m_folderScratch.append(QLatin1String(" > "));
            m_folderScratch.append(names[i]);
        }
    const QString& folder = m_folderScratch.isEmpty() ? m_folderScratch : sharedFolder(m_folderScratch);
    const QStringView own = names[0];
    if (own.isEmpty())
        return ItemPath(folder);
    // The name is the caption itself unless trimming took something off it.
    const QString& caption = m_clipRows[static_cast<std::size_t>(ownRow)].sMenuText;
    return ItemPath(folder, own.size() == caption.size() ? caption : own.toString());
}

const QString& ItemTables::sharedFolder(const QString& text) {
    if (const auto it = m_folders.find(text); it != m_folders.end())
        return *it;
    if (m_folders.size() >= m_foldersPruneAt) {
        // Texts only the set still holds belong to no row any more.
        std::erase_if(m_folders, [](const QString& folder) { return folder.isDetached(); });
        m_foldersPruneAt = std::max<std::size_t>(1024, 2 * m_folders.size());
    }
    // An exact copy: the scratch text keeps its spare room for the next path.
    return *m_folders.insert(QString(text.constData(), text.size())).first;
}

// --- Children and help -----------------------------------------------------------------------------------

bool ItemTables::DoChildItemsExistClip(qint32 key, DbMode mode) const {
    try {
        checkScanStart(ClipCount, m_clipRows.size());
        for (qint32 row = ClipCount; row >= 0; --row) {
            const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
            if (record.lParentKey == key && record.DBMode == mode)
                return true;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kCommonModule, "DoChildItemsExistClip"}, error, 1);
    }
    return false;
}

qint32 ItemTables::GetChildIndexes(qint32 parentKey, DbMode mode, std::vector<qint32>& indexes) const {
    indexes.clear();
    try {
        if (ClipCount > SystemItemBoundary)
            checkScanStart(ClipCount, m_clipRows.size());
        for (qint32 row = ClipCount; row > SystemItemBoundary; --row) {
            const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
            if (record.DBMode == mode && record.lParentKey == parentKey)
                indexes.push_back(row);
        }
    } catch (const std::exception& error) {
        indexes.clear();
        logFailure(LogSite{kCommonModule, "GetChildIndexes"}, error, 1);
    }
    if (indexes.empty()) {
        indexes.assign(1, 0);
        return -1;
    }
    return static_cast<qint32>(indexes.size() - 1);
}

qint32 ItemTables::FindChildFolderKey(const QString& caption, qint32 parentKey, DbMode mode) const {
    try {
        if (ClipCount > SystemItemBoundary)
            checkScanStart(ClipCount, m_clipRows.size());
        for (qint32 row = ClipCount; row > SystemItemBoundary; --row) {
            const ClipRecord& record = m_clipRows[static_cast<std::size_t>(row)];
            if (record.DBMode == mode && record.lParentKey == parentKey &&
                record.bMenuStyle == kStyleFolder && record.sMenuText == caption)
                return record.lClipKey;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kCommonModule, "FindChildFolderKey"}, error, 1);
    }
    return -1;
}

QString ItemTables::helpFor(qint32 key) const {
    const qint64 last = std::min<qint64>(HelpCount, static_cast<qint64>(m_helpRows.size()) - 1);
    for (qint64 i = 0; i <= last; ++i)
        if (m_helpRows[static_cast<std::size_t>(i)].lClipKey == key)
            return m_helpRows[static_cast<std::size_t>(i)].shelp;
    return {};
}

// --- Sorts -----------------------------------------------------------------------------------------------

void SortByLevelClip(qint32 first, qint32 last, std::vector<ClipRecord>& rows) {
    if (first >= last)
        return;
    try {
        checkSortRange(first, last, rows);
        sortRandom().seed(clockSeed());
        quickSort(rows, first, last, ByLevel{}, sortRandom());
    } catch (const std::exception& error) {
        logFailure(LogSite{kSortModule, "SortByLevelClip"}, error, 1);
    }
}

void SortByMenuText(qint32 first, qint32 last, std::vector<ClipRecord>& rows) {
    sortClipRecords("SortByMenuText", first, last, rows, ByMenuText{});
}

void SortByQualifierMenuText(qint32 first, qint32 last, std::vector<ClipRecord>& rows) {
    sortClipRecords("SortByQualifierMenuText", first, last, rows, ByQualifiedMenuText{});
}

void SortStringArray(std::vector<QString>& lines, qint32 first, qint32 last, qint16 startColumn) {
    if (first >= last)
        return;
    try {
        checkSortRange(first, last, lines);
        if (startColumn < 1)
            throw Failure(5, QStringLiteral("Invalid procedure call or argument"));
        quickSort(lines, first, last, ByTextFromColumn{startColumn - 1}, sortRandom());
    } catch (const std::exception& error) {
        logFailure(LogSite{kSortModule, "SortStringArray"}, error, 1);
    }
}

} // namespace mivora
