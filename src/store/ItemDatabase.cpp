/*
 * Moves clipboard items between the in-memory ItemTables and the item databases. Loading turns
 * ClipboardItems rows into ClipRecord rows without bodies; bodies are fetched later by key and
 * version, one at a time or by preload. Each write passes refuseWrite, which blocks a mode whose
 * start-up load failed and otherwise prepares the version table and the modern key. The write then
 * opens a connection and runs in one transaction, taking new keys from per-mode ranges under a
 * lock with retries on taken keys. Replaced or deleted bodies move to ClipboardMemoHistory. Bodies
 * of marked items are enciphered in the old or modern scheme, with the modern key cached per mode.
 */
#include "store/ItemDatabase.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Database.h"
#include "store/CipherSalt.h"
#include "store/Escaping.h"
#include "store/history/ItemHistory.h"
#include "store/table/ItemTables.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace mivora {

using platform::Connection;
using platform::DbError;
using platform::ParamType;

namespace {

// Prefix of every log site this file writes.
const QString kModule = QStringLiteral("DBTeam.");

struct KeyRange {
    qint32 first;
    qint32 last;
};

// New keys of each item database; other modes have none.
std::optional<KeyRange> keyRange(DbMode mode) {
    // Shared keys run from -30999 to -2 and personal ones from 1001 to 32767; the two ranges never
    // overlap and neither holds 0.
    if (mode == kModeShared)
        return KeyRange{-30999, -2};
    if (mode == kModePersonal)
        return KeyRange{1001, 32767};
    return std::nullopt;
}

struct DecoratedFolder {
    qint32 key;
    const char* function;
};

// Built-in folders whose caption gets the key combination of the named function appended.
// decoratedCaption searches this table linearly, and most functions here appear under two keys.
constexpr std::array<DecoratedFolder, 23> kDecoratedFolders = {{
    {589, "TextManipulation_CommaDelimeted"},
    {590, "TextManipulation_CommaDelimeted"},
    {595, "TextManipulation_Enumeration"},
    {596, "TextManipulation_Enumeration"},
    {604, "TextManipulation_ExtractColumn"},
    {605, "TextManipulation_ExtractColumn"},
    {616, "TextManipulation_Insert"},
    {617, "TextManipulation_Insert"},
    {624, "TextManipulation_Words"},
    {625, "TextManipulation_Words"},
    {637, "TextManipulation_Miscellaneous"},
    {638, "TextManipulation_Miscellaneous"},
    {650, "TextManipulation_Win_Explorer_Path"},
    {651, "TextManipulation_Win_Explorer_Path"},
    {660, "TextManipulation_RemoveLine"},
    {661, "TextManipulation_RemoveLine"},
    {673, "TextManipulation_Trim"},
    {674, "TextManipulation_Trim"},
    {683, "TextManipulation_VisualBasic"},
    {684, "TextManipulation_VisualBasic"},
    {693, "TextManipulation_CaseChange"},
    {719, "TextManipulation_Append"},
    {720, "TextManipulation_Append"},
}};

/// Column positions of the load queries, found once per query.
struct LoadColumns {
    // Positions come from the record set of the first row and are reused for every later row of
    // the same query.
    int level, key, style, parent, caption, category, version, encrypted;
    explicit LoadColumns(const platform::RecordSet& rows)
        : level(rows.columnIndex(QStringLiteral("ilevel"))),
          key(rows.columnIndex(QStringLiteral("lclipkey"))),
          style(rows.columnIndex(QStringLiteral("bmenustyle"))),
          parent(rows.columnIndex(QStringLiteral("lparentkey"))),
          caption(rows.columnIndex(QStringLiteral("smenutext"))),
          category(rows.columnIndex(QStringLiteral("icategory"))),
          version(rows.columnIndex(QStringLiteral("versionnumber"))),
          encrypted(rows.columnIndex(QStringLiteral("itemencrypted"))) {}
};

// isortposition is selected only so that systemLoadQuery can order by it; LoadColumns does not
// read it.
QString loadColumns() {
    return QStringLiteral("select ilevel,isortposition,lclipkey,bmenustyle,lparentkey, smenutext, icategory,"
                          "versionnumber,itemencrypted ");
}

// Copies every body row of the key into the history, whatever its version.
QString historyCopy() {
    return QStringLiteral(
        "Insert into ClipboardMemoHistory (lmemokey, musertext,versionnumber) select lmemokey, "
        "musertext,versionnumber from ClipboardMemo where lmemokey =?");
}

// The body is bound as LongText with the given version.
void insertMemo(Connection& connection, qint32 key, const QString& body, qint32 version) {
    auto memo = connection.command(
        QStringLiteral("Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values (?,?,?)"));
    memo.addParameter(QStringLiteral("@lmemokey"), ParamType::Integer, key);
    memo.addParameter(QStringLiteral("@musertext"), ParamType::LongText, body);
    memo.addParameter(QStringLiteral("@versionnumber"), ParamType::Integer, version);
    memo.execute();
}

// Moves whatever body rows a key has into the history: those of the item itself before it gets a new body, or
// rows a deleted item of the same key left behind, which a new item must never show.
void moveBodiesToHistory(Connection& connection, qint32 key) {
    connection.execute(historyCopy(), {key});
    connection.execute(QStringLiteral("delete from ClipboardMemo where lmemokey =?"), {key});
}

// Statements on item rows by key name live rows ("itemDeleted is null"): only then can the engines use the
// unique index of live keys instead of reading the whole table.
//
// A folder's rows are written a group of keys per statement, not one statement per row: on a server each
// statement costs round trips, and a folder may hold thousands of rows. The groups stay far below either
// engine's limit of bound values (SQLite's oldest is 999).
constexpr std::size_t kKeysPerStatement = 500;
constexpr std::size_t kRowsPerInsert = 80;

// Example: count 3 with "?" gives "?,?,?"; with "(?,?,1)" gives three such groups joined by
// commas.
QString placeholderList(std::size_t count, const QString& one) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        list << one;
    return list.join(QLatin1Char(','));
}

/// Runs `work` with a list of placeholders and the values of each group of keys.
template <typename Work> void inKeyGroups(const std::vector<qint32>& keys, Work&& work) {
    // Example: 1200 keys run the work three times, with 500, 500 and 200 placeholders and values.
    for (std::size_t from = 0; from < keys.size(); from += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, keys.size() - from);
        QVariantList values;
        values.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = from; i < from + count; ++i)
            values << keys[i];
        work(placeholderList(count, QStringLiteral("?")), values);
    }
}

void moveBodiesToHistory(Connection& connection, const std::vector<qint32>& keys) {
    inKeyGroups(keys, [&](const QString& list, const QVariantList& values) {
        connection.execute(
            QStringLiteral("Insert into ClipboardMemoHistory (lmemokey, musertext,versionnumber) "
                           "select lmemokey, musertext,versionnumber from ClipboardMemo where "
                           "lmemokey in (") +
                list + QLatin1Char(')'),
            values);
        connection.execute(QStringLiteral("delete from ClipboardMemo where lmemokey in (") + list +
                               QLatin1Char(')'),
                           values);
    });
}

bool hasBody(const ClipRecord& row) {
    // Only text and bar-break items have a body row.
    return row.bMenuStyle == kStyleText || row.bMenuStyle == kStyleBarBreak;
}

// One transaction: a write happens completely or not at all.
template <typename Work> void inTransaction(Connection& connection, Work&& work) {
    connection.beginTransaction();
    try {
        work();
        connection.commit();
    } catch (const std::exception&) {
        connection.rollback();
        throw;
    }
}

// Another program may take the same key between reading the maximum and inserting: the database refuses the
// second copy, and the work runs again, taking the next key. Programs adding in step could meet on the same
// key again, so the one that lost waits a short random moment first. The whole operation gives up after a
// bounded time; any other failure ends it at once.
template <typename Work> void retryingTakenKeys(Work&& work) {
    // A taken key is retried only while less than 1500 ms have passed since the first attempt.
    constexpr qint64 kBudgetMs = 1500;
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1;; ++attempt) {
        try {
            work();
            return;
        } catch (const DbError& error) {
            if (!error.isDuplicateKey() || clock.elapsed() >= kBudgetMs)
                throw;
        }
        // The ceiling doubles with each attempt up to 32: 2, 4, 8, 16, then 32 ms from the fifth
        // attempt on. The wait is drawn between 100 microseconds and just under the ceiling.
        const int ceilingMs = std::min(1 << std::min(attempt, 5), 32);
        QThread::usleep(QRandomGenerator::global()->bounded(100u, 1000u * ceilingMs));
    }
}

QString bodyQuery() {
    // Selects the key's body rows from the given version on; callers read only the first row.
    return QStringLiteral("select musertext from ClipboardMemo where lmemokey =? and versionnumber >=?");
}

// The history keeps no mark of its own: the item's mark tells how each of its bodies is stored. A save that
// changes the mark stores the earlier bodies again the new way, so that they still read as they were written;
// one that cannot be read is left as it is.
void remarkHistory(ItemDatabase& database, Connection& connection, qint32 key, DbMode mode, qint16 from,
                   qint16 to) {
    // Every history body is read before any is rewritten. A mark of 0 means the body is stored
    // escaped in clear; a mark of 1 means enciphered. The update matches the old stored text, so
    // only the row as read changes.
    struct Body {
        qint32 version;
        QString stored;
    };
    std::vector<Body> bodies;
    {
        auto rows = connection.open(
            QStringLiteral("select versionnumber, musertext from ClipboardMemoHistory where lmemokey =?"),
            {key});
        for (; !rows.eof(); rows.moveNext())
            bodies.push_back({rows.value(0).toInt(), rows.value(1).toString()});
    }
    for (const Body& body : bodies) {
        // decipherBody returns the stored text unchanged unless the mark is 1 and the mode enables
        // encryption.
        const Expected<QString> plain = from != 0 ? database.decipherBody(mode, body.stored, from)
                                                  : Expected<QString>(UnescapeDBText(body.stored));
        if (!plain)
            continue;
        // CryptMemoText with false enciphers, but only for mark 1; any other mark returns the
        // plain text.
        const QString restored =
            to != 0 ? database.CryptMemoText(false, mode, *plain, to) : EscapeDBText(*plain);
        connection.execute(
            QStringLiteral("update ClipboardMemoHistory set musertext =? where lmemokey =? and "
                           "versionnumber =? and musertext =?"),
            {restored, key, body.version, body.stored});
    }
}

// No live row, or a null mark, reads as 0: stored in clear.
qint16 storedMark(Connection& connection, qint32 key) {
    auto rows = connection.open(
        QStringLiteral("select itemencrypted from ClipboardItems where lclipkey =? and itemDeleted is null"),
        {key});
    return rows.eof() || rows.isNull(0) ? 0 : static_cast<qint16>(rows.value(0).toInt());
}

} // namespace

ItemDatabase::ItemDatabase(Session& session, ItemTables& tables, const HotKeyLookup* hotKeys, MenuSync* menus)
    : m_session(session), m_tables(tables), m_hotKeys(hotKeys), m_menus(menus) {
}

// Joins each live item to its body row of the item's current version.
QString ItemDatabase::currentBodiesQuery() {
    return QStringLiteral(
        "select Clipboardmemo.lmemokey, Clipboardmemo.musertext from Clipboardmemo, clipboarditems "
        "where clipboarditems.itemDeleted is null and Clipboardmemo.lmemokey = "
        "clipboarditems.lclipkey "
        "and clipboarditems.versionnumber = Clipboardmemo.versionnumber");
}

// Personal items are ordered by level, then caption.
QString ItemDatabase::personalLoadQuery() {
    return loadColumns() +
           QStringLiteral(" from ClipboardItems where itemDeleted is null order by ilevel, smenutext");
}

// Built-in items keep their sort position within each level.
QString ItemDatabase::systemLoadQuery() {
    return loadColumns() +
           QStringLiteral("from ClipboardItems where itemDeleted is null order by ilevel, isortposition");
}

// d is the date delimiter of the mode, placed around each date literal. The range is inclusive at
// both ends.
QString ItemDatabase::sharedLoadQuery(const QString& d, const QDateTime& from, const QDateTime& to) {
    return loadColumns() +
           QStringLiteral(" from ClipboardItems where itemDeleted is null and (lastupdatedatetime >= ") + d +
           platform::sqlDateTime(from) + d + QStringLiteral(" and lastupdatedatetime <= ") + d +
           platform::sqlDateTime(to) + d + QStringLiteral(") order by ilevel, smenutext");
}

QDateTime ItemDatabase::zeroDate() {
    // A date before any stored change, used as the lower bound of the start-up Shared load.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

QString ItemDatabase::decoratedCaption(qint32 key, const QString& caption) const {
    for (const DecoratedFolder& folder : kDecoratedFolders)
        if (folder.key == key) {
            const QString combo =
                m_hotKeys ? m_hotKeys->getKeyCombo(QString::fromLatin1(folder.function)) : QString();
            // The combination is placed in brackets with a trailing space. With no lookup, the
            // brackets stay empty, as "Trim [] ".
            return caption + QStringLiteral(" [") + combo + QStringLiteral("] ");
        }
    return caption;
}

bool ItemDatabase::isReadable(DbMode mode) const {
    // Indexed by the mode's number; set when that mode's first load failed.
    return !m_unreadable[toNumber(mode)];
}

// Returns true to refuse. When the mode is readable it prepares the write through readyWrite,
// which can throw into the caller's try.
bool ItemDatabase::refuseWrite(const char* procedure, DbMode mode) {
    if (isReadable(mode)) {
        readyWrite(mode);
        return false;
    }
    logFailure(
        LogSite{kModule, procedure},
        QStringLiteral("The database of mode %1 could not be read when the program started; nothing is "
                       "written to it")
            .arg(toNumber(mode)));
    return true;
}

namespace {

// A row without key, style, parent or level cannot be placed in the table.
ItemDatabase::LoadedRow loadedRow(const platform::RecordSet& rows, const LoadColumns& c) {
    // A null in any of these four throws DbError number 94, which ends the load.
    const QVariant key = rows.value(c.key);
    const QVariant style = rows.value(c.style);
    const QVariant parent = rows.value(c.parent);
    const QVariant level = rows.value(c.level);
    if (key.isNull() || style.isNull() || parent.isNull() || level.isNull())
        throw DbError(QStringLiteral("Invalid use of Null"), 94);
    ItemDatabase::LoadedRow row;
    row.key = key.toInt();
    row.style = style.toInt();
    row.parent = parent.toInt();
    row.level = static_cast<qint16>(level.toInt());
    const QVariant caption = rows.value(c.caption);
    row.captionNull = caption.isNull();
    if (!row.captionNull)
        row.caption = caption.toString();
    const QVariant encrypted = rows.value(c.encrypted);
    // A null mark reads as 0 and a null version as 1. A null category leaves the loaded category
    // empty, so storeLoadedRow keeps the record's own.
    row.encrypted = encrypted.isNull() ? 0 : static_cast<qint16>(encrypted.toInt());
    const QVariant category = rows.value(c.category);
    if (!category.isNull())
        row.category = category.toInt();
    const QVariant version = rows.value(c.version);
    row.version = version.isNull() ? 1 : static_cast<qint16>(version.toInt());
    return row;
}

} // namespace

std::vector<ItemDatabase::LoadedRow> ItemDatabase::readLoadedRows(Connection& connection,
                                                                  const QString& sql) {
    std::vector<LoadedRow> loaded;
    auto rows = connection.open(sql);
    if (rows.eof())
        return loaded;
    const LoadColumns c(rows);
    for (; !rows.eof(); rows.moveNext())
        loaded.push_back(loadedRow(rows, c));
    return loaded;
}

void ItemDatabase::storeLoadedRows(const std::vector<LoadedRow>& rows, bool reload, DbMode mode) {
    for (const LoadedRow& row : rows)
        storeLoadedRow(row, reload, mode);
}

void ItemDatabase::storeLoadedRow(const LoadedRow& loaded, bool reload, DbMode mode) {
    // On reload an existing row is looked up by key among Shared rows; when found, it is
    // overwritten, otherwise a row is appended. A first load always appends.
    qint32 index = reload ? m_tables.GetIndexFromClipKey(loaded.key, kModeShared) : -1;
    const bool overwrite = index >= 0;
    if (!overwrite)
        index = m_tables.appendLoadedRow();
    ClipRecord& row = m_tables.clip(index);
    row.bCached = false;
    // The body is cleared and marked uncached, so the next read fetches it by the new version.
    row.mUserText = QString();
    row.bMenuStyle = loaded.style;
    row.lClipKey = loaded.key;
    row.lParentKey = loaded.parent;
    row.DBMode = mode;
    // The caption is unescaped and then decorated. A null caption stays a null string.
    row.sMenuText =
        loaded.captionNull ? QString() : decoratedCaption(loaded.key, UnescapeDBText(loaded.caption));
    row.iLevel = loaded.level;
    // bUndo marks where a row came from: 0 on a first load, 4 for a row appended on reload, 5 for
    // one overwritten.
    row.bUndo = reload ? (overwrite ? 5 : 4) : 0;
    row.fullyQualifiedName = m_tables.storedPath(loaded.key, mode);
    row.itemencrypted = loaded.encrypted;
    if (loaded.category) {
        row.iTextOrTemplate = *loaded.category;
        row.iMenuKind = row.iTextOrTemplate;
    }
    row.iversion = loaded.version;
}

// A given connection is used as is; otherwise one is opened in own and closed when own leaves
// scope. The log step is 0 before the rows, 1 while reading a row, and 2 while storing it.
bool ItemDatabase::DBLoadKXToMemory(bool reload, const QString& sql, DbMode mode, Connection* given) {
    qint16 step = 0;
    try {
        std::optional<Connection> own;
        Connection& connection = given ? *given : own.emplace(m_session.connectionString(mode));
        auto rows = connection.open(sql);
        if (rows.eof())
            return true;
        const LoadColumns c(rows);
        // A row at a time, never the whole result first: a start-up load holds tens of thousands.
        for (; !rows.eof(); rows.moveNext()) {
            step = 1;
            const LoadedRow loaded = loadedRow(rows, c);
            step = 2;
            storeLoadedRow(loaded, reload, mode);
        }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBLoadKXToMemory"}, error, step);
    }
    // Only a failed first load makes the mode refuse writes; a failed reload leaves writes
    // allowed.
    if (!reload)
        m_unreadable[toNumber(mode)] = true;
    return false;
}

// Example: mark "12345" adds " and changexact >= '12345'::xid8". toULongLong lets only a number
// into the text; a mark that is not a number becomes 0.
QString ItemDatabase::sharedChangedSinceQuery(const QString& changeMark) {
    QString sql = loadColumns() + QStringLiteral(" from ClipboardItems where itemDeleted is null");
    // The mark is a number this program read from the server, never a text from elsewhere.
    if (!changeMark.isEmpty())
        sql += QStringLiteral(" and changexact >= '%1'::xid8").arg(changeMark.toULongLong());
    return sql + QStringLiteral(" order by ilevel, smenutext");
}

// Only on PostgreSQL. Returns the oldest transaction still running at the snapshot, as text, and
// only when clipboarditems has a live changexact column.
std::optional<QString> ItemDatabase::readChangeMark(Connection& connection) {
    if (connection.engine() != platform::Engine::Postgres)
        return std::nullopt;
    auto rows = connection.open(QStringLiteral(
        "select pg_snapshot_xmin(pg_current_snapshot())::text, exists (select 1 from pg_attribute where "
        "attrelid = 'clipboarditems'::regclass and attname = 'changexact' and not attisdropped)"));
    if (rows.eof() || !rows.value(1).toBool())
        return std::nullopt;
    return rows.value(0).toString();
}

// On any failure before loading, the mark stays empty, Shared is marked unreadable, and the load
// still runs up to now. It runs on the connection when that was opened, else on its own.
QDateTime ItemDatabase::loadSharedAtStartUp() {
    QDateTime upTo;
    m_sharedLoadedMark.clear();
    // One connection for the whole load: on a server each one costs a slot and a login.
    std::optional<Connection> connection;
    try {
        connection.emplace(m_session.connectionString(kModeShared));
        // Read before the rows: whatever the load then misses belongs to a transaction from the mark on.
        m_sharedLoadedMark = readChangeMark(*connection).value_or(QString());
        // The newest change time bounds the load and is kept as m_sharedLoadedUpTo.
        upTo = readLastUpdateDateTime(kModeShared, &*connection);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "GetLastUpdateDateTime"}, error, 1);
        m_unreadable[toNumber(kModeShared)] = true;
        upTo = QDateTime::currentDateTime();
    }
    DBLoadKXToMemory(false, sharedLoadQuery(m_session.dateDelimiter(kModeShared), zeroDate(), upTo),
                     kModeShared, connection ? &*connection : nullptr);
    m_sharedLoadedUpTo = upTo;
    return upTo;
}

// Example, personal: max 1500 gives 1501. The max covers every live key, so a max of 32767 gives
// 32768, which is out of range and leads to the scan below. With no live key, the first key of the
// range is used.
qint32 ItemDatabase::nextKey(Connection& connection, DbMode mode) {
    const auto range = keyRange(mode);
    if (!range)
        throw DbError(QStringLiteral("No key range for database mode %1").arg(toNumber(mode)), 5);
    auto max =
        connection.open(QStringLiteral("select max(lclipkey) from ClipboardItems where itemDeleted is null"));
    if (max.eof() || max.isNull(0))
        return range->first;
    const qint32 next = max.value(0).toInt() + 1;
    if (next >= range->first && next <= range->last)
        return next;
    // The newest key reached the end of the range: take the lowest free key instead of leaving the range.
    auto used =
        connection.open(QStringLiteral("select lclipkey from ClipboardItems where itemDeleted is null "
                                       "and lclipkey >= ? and lclipkey <= ? order by lclipkey"),
                        {range->first, range->last});
    // Walks the used keys in order until a gap appears. Example: 1001, 1002, 1004 moves candidate
    // from 1001 to 1003, and 1004 stops it, so 1003 is taken.
    qint32 candidate = range->first;
    for (; !used.eof() && candidate <= range->last; used.moveNext()) {
        const qint32 key = used.value(0).toInt();
        if (key > candidate)
            break;
        candidate = key + 1;
    }
    if (candidate > range->last)
        throw DbError(QStringLiteral("Every key of the database's range is in use"), 6);
    return candidate;
}

// Programs of a team adding at the same moment would all read the same highest key and all but one would
// collide on it, again and again while the others keep adding. Within the adding transaction they take their
// keys one after the other instead: on a server through a lock that ends with the transaction, on a file
// because its write transactions already start with the write lock. Other writers are still met by the
// retry on a taken key.
void ItemDatabase::lockKeyAssignment(Connection& connection) {
    // kKeyAssignmentLock names the advisory lock, which PostgreSQL releases at commit or rollback.
    // Other engines take no lock here.
    if (connection.engine() == platform::Engine::Postgres)
        connection.open(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kKeyAssignmentLock));
}

bool ItemDatabase::inKeyRange(qint32 key, DbMode mode) {
    const auto range = keyRange(mode);
    return range && key >= range->first && key <= range->last;
}

// The size of the range minus its live keys. Example, personal: 32767 - 1001 + 1 = 31767, less the
// keys taken. Any mode without a range gives 0.
qint64 ItemDatabase::freeKeyCount(Connection& connection, DbMode mode) {
    const auto range = keyRange(mode);
    if (!range)
        return 0;
    auto used =
        connection.open(QStringLiteral("select count(*) from ClipboardItems where itemDeleted is null "
                                       "and lclipkey >= ? and lclipkey <= ?"),
                        {range->first, range->last});
    const qint64 taken = used.eof() ? 0 : used.value(0).toLongLong();
    return qint64(range->last) - range->first + 1 - taken;
}

qint32 ItemDatabase::GetNextClipKey(DbMode mode) {
    qint16 step = 1;
    try {
        if (!keyRange(mode))
            throw DbError(QStringLiteral("No key range for database mode %1").arg(toNumber(mode)), 5);
        Connection connection(m_session.connectionString(mode));
        step = 2;
        return nextKey(connection, mode);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "GetNextClipKey"}, error, step);
    }
    // 0 on any failure, a key that neither range holds.
    return 0;
}

QDateTime ItemDatabase::readLastUpdateDateTime(DbMode mode, Connection* given) {
    std::optional<Connection> own;
    // Uses the given connection, or one of its own that closes on return.
    return newestChangeTime(given ? *given : own.emplace(m_session.connectionString(mode)));
}

QDateTime ItemDatabase::newestChangeTime(Connection& connection) {
    auto rows = connection.open(
        QStringLiteral("select max(lastupdatedatetime) from ClipboardItems where itemDeleted is null"));
    // With no live item, now is returned.
    if (rows.eof() || rows.isNull(0))
        return QDateTime::currentDateTime();
    const QVariant v = rows.value(0);
    // Engines return either a date-time or text; text is parsed in the given format, and anything
    // unparseable throws DbError number 13.
    const QDateTime when = v.typeId() == QMetaType::QDateTime
                               ? v.toDateTime()
                               : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        throw DbError(QStringLiteral("Unreadable change time: ") + v.toString(), 13);
    return when;
}

QDateTime ItemDatabase::GetLastUpdateDateTime(DbMode mode) {
    try {
        return readLastUpdateDateTime(mode);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "GetLastUpdateDateTime"}, error, 1);
    }
    // A failure is logged and now is returned in its place.
    return QDateTime::currentDateTime();
}

qint16 ItemDatabase::encryptionFlag(const ClipRecord& row, DbMode mode) const {
    // The mark is 1 only when the record asks for it and the mode enables encryption; otherwise 0.
    return row.itemencrypted != 0 && enciphers(mode) ? 1 : 0;
}

bool ItemDatabase::enciphers(DbMode mode) const {
    return m_session.encryptionEnabled(mode);
}

// An empty body is stored as a single space. Example: "" gives " ".
QString ItemDatabase::memoBody(const ClipRecord& record, DbMode mode) {
    QString body = record.itemencrypted != 0
                       ? CryptMemoText(false, mode, record.mUserText, record.itemencrypted)
                       : EscapeDBText(record.mUserText);
    if (body.isEmpty())
        body = QStringLiteral(" ");
    return body;
}

// The item row and, for styles 0 and 1, its body; a key that a deleted item had may still carry that item's
// body rows, and they must not become the new item's.
void ItemDatabase::insertRows(Connection& connection, const ClipRecord& row, DbMode mode) {
    // Creation and last-change times both take the database's time function, and the version
    // starts at 1.
    const QString caption = EscapeDBText(row.sMenuText);
    const QString body = memoBody(row, mode);
    const QString now = m_session.nowFunction(mode);
    const QString& user = m_session.user.username;
    connection.execute(
        QStringLiteral("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,"
                       "icategory,CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,"
                       "LastUserId,itemencrypted ) Values (?,?,?,?,?,?,") +
            now + QLatin1Char(',') + now + QStringLiteral(",1,?,?,?)"),
        {row.lClipKey, row.bMenuStyle, row.lParentKey, caption, qint32(row.iLevel), row.iTextOrTemplate, user,
         user, qint32(row.itemencrypted)});
    // Runs before the new body is inserted, so rows a deleted item of this key left behind move
    // away first.
    moveBodiesToHistory(connection, row.lClipKey);
    if (row.bMenuStyle == kStyleText || row.bMenuStyle == kStyleBarBreak)
        insertMemo(connection, row.lClipKey, body, 1);
}

// The row's key must already be set; unlike storeNewItem, this neither assigns a key nor retries.
bool ItemDatabase::DBInsertClip(qint32 index, DbMode mode) {
    qint16 step = 1;
    try {
        if (refuseWrite("DBInsertClip", mode))
            return false;
        ClipRecord& row = m_tables.clipAt(index);
        row.itemencrypted = encryptionFlag(row, mode);
        step = 3;
        Connection connection(m_session.connectionString(mode));
        inTransaction(connection, [&] { insertRows(connection, row, mode); });
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBInsertClip"}, error, step);
    }
    return false;
}

// The record's key is 0 until a store succeeds, so a failed add leaves key 0, which
// AddNewItemToTable removes. Each attempt works on a copy, so a retry starts from the unchanged
// record.
bool ItemDatabase::storeNewItem(qint32 index, DbMode mode) {
    qint16 step = 1;
    ClipRecord& row = m_tables.clipAt(index);
    row.lClipKey = 0;
    row.itemencrypted = encryptionFlag(row, mode);
    try {
        if (refuseWrite("DBInsertClip", mode))
            return false;
        Connection connection(m_session.connectionString(mode));
        // Thrown out of the transaction when no key could be read, after its own log record.
        struct NoKey : std::exception {};
        try {
            retryingTakenKeys([&] {
                step = 2;
                ClipRecord stored = row;
                inTransaction(connection, [&] {
                    lockKeyAssignment(connection);
                    try {
                        stored.lClipKey = nextKey(connection, mode);
                    } catch (const std::exception& error) {
                        logFailure(LogSite{kModule, "GetNextClipKey"}, error, 2);
                        throw NoKey{};
                    }
                    step = 3;
                    insertRows(connection, stored, mode);
                });
                // The key reaches the table row only after the commit.
                row.lClipKey = stored.lClipKey;
            });
        } catch (const NoKey&) {
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBInsertClip"}, error, step);
    }
    return false;
}

// The item row's statement and, for the styles that have one, its new body; step tells the log how far it
// came.
void ItemDatabase::updateRows(Connection& connection, const ClipRecord& row, qint32 flags, DbMode mode,
                              qint16 version, qint16& step) {
    // Step 2 covers escaping the caption, 3 the item statement, 4 the body rows, and 5 the version
    // of a kept body.
    step = 2;
    const QString caption = EscapeDBText(row.sMenuText);
    step = 3;
    QString sql = QStringLiteral("Update ClipboardItems set LastUpdateDateTime=") +
                  m_session.nowFunction(mode) +
                  QStringLiteral(", LastUserId = ?, versionnumber=? ,smenutext=?,itemencrypted =?");
    QVariantList values{m_session.user.username, qint32(version), caption, qint32(row.itemencrypted)};
    if (flags & kUpdateStyle) {
        sql += QStringLiteral(",bmenustyle=?");
        values << row.bMenuStyle;
    }
    if (flags & kUpdateCategory) {
        sql += QStringLiteral(",icategory=?");
        values << row.iTextOrTemplate;
    }
    if (flags & kUpdateLevel) {
        sql += QStringLiteral(",ilevel=?");
        values << qint32(row.iLevel);
    }
    if (flags & kUpdateParent) {
        sql += QStringLiteral(",lparentkey=?");
        values << row.lParentKey;
    }
    sql += QStringLiteral(" where lclipkey =?");
    values << row.lClipKey;
    // Bar breaks, folders and disabled items never get a new body row, even with the body flag
    // set.
    const bool rewriteBody = (flags & kUpdateBody) && row.bMenuStyle != kStyleBarBreak &&
                             row.bMenuStyle != kStyleFolder && row.bMenuStyle != kStyleDisabled;
    const QString body = rewriteBody ? memoBody(row, mode) : QString();
    // The replaced version is recorded before anything changes, and only where the version table
    // was made.
    if (rewriteBody && recordsVersions(mode))
        ItemHistory::recordReplacedVersion(connection, row.lClipKey);
    // The stored mark is read before the update overwrites it, to tell how the history bodies are
    // stored now.
    const qint16 mark = rewriteBody ? storedMark(connection, row.lClipKey) : row.itemencrypted;
    connection.execute(sql, values);
    step = 4;
    if (rewriteBody) {
        moveBodiesToHistory(connection, row.lClipKey);
        // Example: stored mark 0, new mark 1; each readable history body is escaped plain text and
        // is re-stored enciphered.
        if (mark != row.itemencrypted)
            remarkHistory(*this, connection, row.lClipKey, mode, mark, row.itemencrypted);
        insertMemo(connection, row.lClipKey, body, version);
    } else {
        // The body keeps its row, but must carry the item's new version: bodies are read by version.
        step = 5;
        connection.execute(QStringLiteral("update ClipboardMemo set versionnumber=? where lmemokey =?"),
                           {qint32(version), row.lClipKey});
    }
}

// No flags means nothing to store, so it returns true. The new version is written in the
// transaction, but iversion takes it only after commit. Example: 3 writes 4 and keeps 4 on
// success; a failure restores 3.
bool ItemDatabase::RecordUpdate(qint32 index, qint32 flags, DbMode mode) {
    if (flags == 0)
        return true;
    ClipRecord& row = m_tables.clipAt(index);
    const qint16 oldVersion = row.iversion;
    qint16 step = 1;
    try {
        if (refuseWrite("RecordUpdate", mode))
            return false;
        const qint16 version = static_cast<qint16>(row.iversion + 1);
        // A body kept as it is keeps its mark: it was stored under it.
        if (flags & kUpdateBody)
            row.itemencrypted = encryptionFlag(row, mode);
        Connection connection(m_session.connectionString(mode));
        inTransaction(connection, [&] { updateRows(connection, row, flags, mode, version, step); });
        row.iversion = version;
        return true;
    } catch (const std::exception& error) {
        row.iversion = oldVersion;
        // The body of an enciphered item is a secret: it never goes into the log.
        QString description = describe(error) + QStringLiteral("\r\n") + EscapeDBText(row.sMenuText);
        if (row.itemencrypted == 0)
            description += QStringLiteral("\r\n") + row.mUserText;
        logFailure(LogSite{kModule, "RecordUpdate"}, description, numberOf(error), step);
    }
    return false;
}

// The item row is kept and only marked deleted. Text and bar-break bodies move to the history in
// the same transaction.
bool ItemDatabase::DBDeleteClip(qint32 key, DbMode mode, qint32 menuStyle) {
    try {
        if (refuseWrite("DBDeleteClip", mode))
            return false;
        Connection connection(m_session.connectionString(mode));
        inTransaction(connection, [&] {
            connection.execute(QStringLiteral("update  ClipboardItems set itemDeleted=1 where lclipkey =?"),
                               {key});
            if (menuStyle == kStyleText || menuStyle == kStyleBarBreak)
                moveBodiesToHistory(connection, key);
        });
        return true;
    } catch (const std::exception&) {
        // Deleting reports its failure to its caller only.
    }
    return false;
}

// Rows are grouped by parent, level and category. Example: three rows moving to parent 10 at level
// 2 and one moving to parent 11 give two groups, each written with one statement per 500 keys.
bool ItemDatabase::DBRelocateClips(const std::vector<Relocation>& rows, DbMode mode) {
    try {
        if (refuseWrite("DBRelocateClips", mode))
            return false;
        Connection connection(m_session.connectionString(mode));
        const QString sql =
            QStringLiteral("Update ClipboardItems set LastUpdateDateTime=") + m_session.nowFunction(mode) +
            QStringLiteral(
                ", LastUserId = ?, lparentkey=?, ilevel=?, icategory=? where itemDeleted is null and "
                "lclipkey in (");
        // Rows that end up alike (the items of one folder) share a statement.
        std::map<std::tuple<qint32, qint16, qint32>, std::vector<qint32>> alike;
        for (const Relocation& row : rows)
            alike[{row.parentKey, row.level, row.category}].push_back(row.key);
        inTransaction(connection, [&] {
            for (const auto& [place, keys] : alike) {
                const auto& [parentKey, level, category] = place;
                inKeyGroups(keys, [&](const QString& list, const QVariantList& keyValues) {
                    QVariantList values{m_session.user.username, parentKey, qint32(level), category};
                    values += keyValues;
                    connection.execute(sql + list + QLatin1Char(')'), values);
                });
            }
        });
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBRelocateClips"}, error, 1);
    }
    return false;
}

// A run of count keys from the next key, returned only when none of them is live. Example: first
// 2000 and count 50 checks 2000 to 2049. The whole run must fit in the range.
std::optional<qint32> ItemDatabase::freeKeyRun(Connection& connection, DbMode mode, std::size_t count) {
    const auto range = keyRange(mode);
    const qint32 first = nextKey(connection, mode);
    const qint64 last = qint64(first) + qint64(count) - 1;
    if (!range || last > range->last)
        return std::nullopt;
    // The key after the newest is followed by free keys only; the lowest free key, taken once the range
    // is used up, may not be.
    auto taken =
        connection.open(QStringLiteral("select count(*) from ClipboardItems where itemDeleted is null "
                                       "and lclipkey >= ? and lclipkey <= ?"),
                        {first, qint32(last)});
    if (!taken.eof() && taken.value(0).toLongLong() > 0)
        return std::nullopt;
    return first;
}

// Each group binds 80 rows of 9 values, 720 in all; each body group binds 160.
void ItemDatabase::insertRowGroups(Connection& connection, const std::vector<ClipRecord>& rows, DbMode mode) {
    const QString now = m_session.nowFunction(mode);
    const QString& user = m_session.user.username;
    const QString itemValues =
        QStringLiteral("(?,?,?,?,?,?,") + now + QLatin1Char(',') + now + QStringLiteral(",1,?,?,?)");
    std::vector<qint32> keys;
    std::vector<const ClipRecord*> withBody;
    for (const ClipRecord& row : rows) {
        keys.push_back(row.lClipKey);
        if (hasBody(row))
            withBody.push_back(&row);
    }
    // Example: 200 rows give groups of 80, 80 and 40.
    for (std::size_t from = 0; from < rows.size(); from += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, rows.size() - from);
        QVariantList values;
        for (std::size_t i = from; i < from + count; ++i) {
            const ClipRecord& row = rows[i];
            values << row.lClipKey << row.bMenuStyle << row.lParentKey << EscapeDBText(row.sMenuText)
                   << qint32(row.iLevel) << row.iTextOrTemplate << user << user << qint32(row.itemencrypted);
        }
        connection.execute(
            QStringLiteral("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,"
                           "icategory,CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,"
                           "LastUserId,itemencrypted ) Values ") +
                placeholderList(count, itemValues),
            values);
    }
    // Body rows that deleted items of the same keys left behind must not become the new items' bodies.
    moveBodiesToHistory(connection, keys);
    for (std::size_t from = 0; from < withBody.size(); from += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, withBody.size() - from);
        QVariantList values;
        for (std::size_t i = from; i < from + count; ++i)
            values << withBody[i]->lClipKey << memoBody(*withBody[i], mode);
        connection.execute(
            QStringLiteral("Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values ") +
                placeholderList(count, QStringLiteral("(?,?,1)")),
            values);
    }
}

// Parents must come before their children in rows: a parent key is remapped only when its row was
// already given a new key. A parent outside the subtree keeps its key. Example, run 5000: row 0
// with key 7 becomes 5000; row 1 with parent 7 gets parent 5000 and key 5001. beforeCommit sees
// the new keys inside the transaction, and any throw from it rolls everything back.
bool ItemDatabase::DBInsertSubtree(std::vector<ClipRecord>& rows, DbMode mode,
                                   const std::function<void(const std::vector<ClipRecord>&)>& beforeCommit) {
    try {
        if (refuseWrite("DBInsertSubtree", mode))
            return false;
        Connection connection(m_session.connectionString(mode));
        // Only rows with a body get their mark set again; the others keep theirs.
        for (ClipRecord& row : rows)
            if (hasBody(row))
                row.itemencrypted = encryptionFlag(row, mode);
        retryingTakenKeys([&] {
            std::vector<ClipRecord> stored = rows;
            inTransaction(connection, [&] {
                lockKeyAssignment(connection);
                // Keys in one run let every row be written in groups; without a free run, each row takes the
                // next free key, which needs the rows before it stored.
                const std::optional<qint32> run = freeKeyRun(connection, mode, stored.size());
                std::unordered_map<qint32, qint32> newKeys;
                for (std::size_t i = 0; i < stored.size(); ++i) {
                    ClipRecord& row = stored[i];
                    const auto parent = newKeys.find(row.lParentKey);
                    if (parent != newKeys.end())
                        row.lParentKey = parent->second;
                    const qint32 key = run ? *run + static_cast<qint32>(i) : nextKey(connection, mode);
                    newKeys[row.lClipKey] = key;
                    row.lClipKey = key;
                    row.DBMode = mode;
                    row.iversion = 1;
                    if (!run)
                        insertRows(connection, row, mode);
                }
                if (run)
                    insertRowGroups(connection, stored, mode);
                if (beforeCommit)
                    beforeCommit(stored);
            });
            // rows is replaced only after the commit, so a retry starts again from the old keys.
            rows = std::move(stored);
        });
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBInsertSubtree"}, error, 1);
    }
    return false;
}

// Only live rows are marked deleted. Bodies of text and bar-break items move to the history in the
// same transaction.
bool ItemDatabase::DBDeleteClips(const std::vector<ClipRecord>& rows, DbMode mode) {
    try {
        if (refuseWrite("DBDeleteClips", mode))
            return false;
        std::vector<qint32> keys;
        std::vector<qint32> bodies;
        for (const ClipRecord& row : rows) {
            keys.push_back(row.lClipKey);
            if (hasBody(row))
                bodies.push_back(row.lClipKey);
        }
        Connection connection(m_session.connectionString(mode));
        inTransaction(connection, [&] {
            inKeyGroups(keys, [&](const QString& list, const QVariantList& values) {
                connection.execute(
                    QStringLiteral("update  ClipboardItems set itemDeleted=1 where itemDeleted is null and "
                                   "lclipkey in (") +
                        list + QLatin1Char(')'),
                    values);
            });
            moveBodiesToHistory(connection, bodies);
        });
        return true;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "DBDeleteClips"}, error, 1);
    }
    return false;
}

// Mark 0 means stored escaped in clear. Any other mark is deciphered, and a failure throws its
// description.
QString ItemDatabase::storedBodyToText(const QString& stored, DbMode mode, qint16 itemencrypted) {
    if (itemencrypted == 0)
        return UnescapeDBText(stored);
    Expected<QString> plain = decipherBody(mode, stored, itemencrypted);
    if (!plain)
        throw std::runtime_error(plain.error().description.toStdString());
    return *plain;
}

bool ItemDatabase::DBGetMemoData(ClipRecord& record) {
    // Other modes keep no bodies in a database: true, with the record unchanged.
    if (record.DBMode != kModeShared && record.DBMode != kModePersonal)
        return true;
    try {
        Connection connection(m_session.connectionString(record.DBMode));
        auto rows = connection.open(bodyQuery(), {record.lClipKey, qint32(record.iversion)});
        // Without a body row the record stays uncached and the call still succeeds.
        if (rows.eof())
            return true;
        record.mUserText =
            rows.isNull(0) ? QString()
                           : storedBodyToText(rows.value(0).toString(), record.DBMode, record.itemencrypted);
        record.bCached = true;
        return true;
    } catch (const std::exception&) {
        // Silent: the caller decides whether a notice is due.
    }
    return false;
}

Expected<QString> ItemDatabase::DBGetMemoData(DbMode mode, qint32 key, qint16 version, qint16 itemencrypted) {
    // Any mode other than Shared and Personal, a missing row and a null body all give empty text;
    // a failure gives an Error.
    if (mode != kModeShared && mode != kModePersonal)
        return QString();
    try {
        Connection connection(m_session.connectionString(mode));
        auto rows = connection.open(bodyQuery(), {key, qint32(version)});
        if (!rows.eof() && !rows.isNull(0))
            return storedBodyToText(rows.value(0).toString(), mode, itemencrypted);
        return QString();
    } catch (const std::exception& error) {
        return Error{describe(error), numberOf(error)};
    }
}

// The first column is a key and the second its stored body. Keys not in the table, or already
// cached, are skipped. A failure ends the loop, and the rows cached before it stay cached.
void ItemDatabase::preload(DbMode mode, const QString& sql, const QVariantList& values,
                           const char* procedure) {
    try {
        Connection connection(m_session.connectionString(mode));
        auto rows = connection.open(sql, values);
        for (; !rows.eof(); rows.moveNext()) {
            const qint32 index = m_tables.GetIndexFromClipKey(rows.value(0).toInt(), mode);
            if (index < 0)
                continue;
            ClipRecord& row = m_tables.clip(index);
            if (row.bCached)
                continue;
            row.bCached = true;
            row.mUserText = rows.isNull(1)
                                ? QString()
                                : storedBodyToText(rows.value(1).toString(), mode, row.itemencrypted);
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, procedure}, error, 1);
    }
}

void ItemDatabase::PreloadFromDBOnSearchTerms(const QStringList& terms, int lastIndex) {
    QString sql = QStringLiteral(
        "select Clipboardmemo.lmemokey, Clipboardmemo.musertext from Clipboardmemo, clipboarditems where "
        "clipboarditems.itemDeleted is null and Clipboardmemo.lmemokey = clipboarditems.lclipkey and "
        "clipboarditems.versionnumber = Clipboardmemo.versionnumber and ");
    QVariantList patterns;
    // Terms 0 to lastIndex are all required; each is wrapped by likeContaining and matched with
    // kLikeEscape as the escape character. Shared is searched only while it is in use.
    for (int i = 0; i <= lastIndex && i < terms.size(); ++i) {
        if (i > 0)
            sql += QStringLiteral(" and ");
        sql += QStringLiteral(" Clipboardmemo.musertext like ? escape '") + platform::kLikeEscape +
               QLatin1Char('\'');
        patterns << platform::likeContaining(terms[i]);
    }
    preload(kModePersonal, sql, patterns, "PreloadFromDBOnSearchTerms");
    if (m_session.options.bSharedUse)
        preload(kModeShared, sql, patterns, "PreloadFromDBOnSearchTerms");
}

void ItemDatabase::PreloadOnParentKey(DbMode mode, const QString& sql) {
    preload(mode, sql, {}, "PreloadOnParentKey");
}

QString ItemDatabase::DBGetSQLQuery(qint32 id) {
    try {
        Connection connection(m_session.connectionString(kModeBuiltIn));
        auto rows = connection.open(QStringLiteral("select strSQLText from SQLText where lSQLID =?"), {id});
        if (!rows.eof())
            return rows.value(0).toString();
    } catch (const std::exception&) {
    }
    // Empty when no row holds the id or the read failed.
    return {};
}

std::vector<qint32> ItemDatabase::ExecuteSQLGetClipKey(DbMode mode, const QString& sql) {
    // At most 901 keys are read, from the column named lClipKey. An empty result or a failure
    // gives the single key 0.
    constexpr std::size_t kMaxKeys = 901;
    std::vector<qint32> keys;
    try {
        Connection connection(m_session.connectionString(mode));
        auto rows = connection.open(sql);
        const int column = rows.eof() ? 0 : rows.columnIndex(QStringLiteral("lClipKey"));
        for (; !rows.eof() && keys.size() < kMaxKeys; rows.moveNext())
            keys.push_back(rows.value(column).toInt());
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "ExecuteSQLGetClipKey"}, error, 1);
    }
    if (keys.empty())
        keys.push_back(0);
    return keys;
}

bool ItemDatabase::LoadTextManipulationMenuFromDB() {
    // Help lines are loaded whatever the menu load gave; only the menu load decides the result.
    bool loaded = false;
    try {
        loaded = DBLoadKXToMemory(false, systemLoadQuery(), kModeBuiltIn);
        MemoryLoadHelpItems(QStringLiteral("select lclipkey, shelp from help"));
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "LoadTextManipulationMenuFromDB"}, error, 1);
        loaded = false;
    }
    return loaded;
}

void ItemDatabase::MemoryLoadHelpItems(const QString& sql) {
    // HelpCount -1 means no lines; it ends as the last index. The check allows kHelpCapacity + 1
    // lines, and the next one throws number 9, which is logged with the lines read so far kept.
    m_tables.HelpCount = -1;
    // Only the lines there are take memory; the capacity stays the limit.
    std::vector<HelpRecord>().swap(m_tables.helpRows());
    try {
        Connection connection(m_session.connectionString(kModeBuiltIn));
        auto rows = connection.open(sql);
        for (; !rows.eof(); rows.moveNext()) {
            if (m_tables.HelpCount >= ItemTables::kHelpCapacity)
                throw DbError(QStringLiteral("Subscript out of range"), 9);
            HelpRecord help;
            help.lClipKey = rows.value(0).toInt();
            help.shelp = rows.isNull(1) ? QString() : rows.value(1).toString();
            m_tables.helpRows().push_back(std::move(help));
            ++m_tables.HelpCount;
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "MemoryLoadHelpItems"}, error, 1);
    }
}

// Only mark 1 with encryption enabled is transformed. A decipher failure is logged and gives empty
// text. Modern enciphering may create the salt; an exception from the old scheme leaves the text
// as it was.
QString ItemDatabase::CryptMemoText(bool decrypt, DbMode mode, const QString& text, qint16 itemencrypted) {
    if (itemencrypted != 1 || !m_session.encryptionEnabled(mode))
        return text;
    if (decrypt) {
        const Expected<QString> plain = decipherBody(mode, text, itemencrypted);
        if (plain)
            return *plain;
        logFailure(LogSite{kModule, "CryptMemoText"}, plain.error().description, plain.error().number);
        return QString();
    }
    if (m_session.modernEncryption(mode))
        return clsEncryption::encipherModern(modernKey(mode, true), text);
    try {
        return clsEncryption::encipher(m_session.passphrase(mode), text);
    } catch (const std::exception&) {
        return text;
    }
}

// The stored text's own format picks the scheme. The modern key is derived with create false, so
// reading never makes a salt, and a missing salt turns into an Error.
Expected<QString> ItemDatabase::decipherBody(DbMode mode, const QString& stored, qint16 itemencrypted) {
    if (itemencrypted != 1 || !m_session.encryptionEnabled(mode))
        return stored;
    if (!clsEncryption::isModern(stored))
        return clsEncryption::decipher(m_session.passphrase(mode), stored);
    try {
        return clsEncryption::decipherModern(modernKey(mode, false), stored);
    } catch (const std::exception& error) {
        return Error{describe(error), numberOf(error)};
    }
}

// The modern key is derived here, making the salt if needed, before any write transaction starts.
// The version table is tried once per mode slot: Ready on success, Missing after a DbError. Other
// exceptions reach the caller.
void ItemDatabase::readyWrite(DbMode mode) {
    if (m_session.encryptionEnabled(mode) && m_session.modernEncryption(mode))
        modernKey(mode, true);
    VersionTable& table =
        m_versionTables.at(static_cast<std::size_t>(toNumber(mode)) % m_versionTables.size());
    if (table != VersionTable::Unknown)
        return;
    // A database the user may not add tables to still takes every save; its versions just show no dates.
    try {
        Connection connection(m_session.connectionString(mode));
        ItemHistory::ensureVersionTable(connection);
        table = VersionTable::Ready;
    } catch (const DbError& error) {
        logFailure(LogSite{kModule, "readyWrite"}, error, 1);
        table = VersionTable::Missing;
    }
}

bool ItemDatabase::recordsVersions(DbMode mode) const {
    return m_versionTables.at(static_cast<std::size_t>(toNumber(mode)) % m_versionTables.size()) ==
           VersionTable::Ready;
}

// Derived once per passphrase: Argon2id is slow on purpose. Its own connection, so that a salt made here is
// committed before any write uses it.
const QByteArray& ItemDatabase::modernKey(DbMode mode, bool create) {
    // Derived again when the slot is empty or the session's passphrase has changed since.
    ModernKey& cached = m_modernKeys.at(static_cast<std::size_t>(toNumber(mode)) % m_modernKeys.size());
    const QString passphrase = m_session.passphrase(mode);
    if (cached.key.isEmpty() || cached.passphrase != passphrase) {
        Connection connection(m_session.connectionString(mode));
        cached.key = store::CipherSalt::key(connection, passphrase, create);
        cached.passphrase = passphrase;
    }
    return cached.key;
}

qint32 ItemDatabase::AddNewItemToTable(const QString& caption, const QString& body, qint32 parentKey,
                                       DbMode mode, qint32 category) {
    // The level is one below the parent's when the parent is loaded, otherwise 1. A negative index
    // from IncrementClipIndex means no row could be reserved.
    const qint32 parent = m_tables.GetIndexFromClipKey(parentKey, mode);
    const qint16 level = parent >= 0 ? static_cast<qint16>(m_tables.clip(parent).iLevel + 1) : 1;
    const qint32 index = m_tables.IncrementClipIndex();
    if (index < 0)
        return -1;
    ClipRecord& row = m_tables.clip(index);
    row.iLevel = level;
    row.iTextOrTemplate = category;
    row.bCached = true;
    row.lParentKey = parentKey;
    row.bMenuStyle = kStyleText;
    row.sMenuText = caption;
    row.mUserText = body;
    row.DBMode = mode;
    row.iversion = 1;
    if (!storeNewItem(index, mode)) {
        // Nothing was stored: the reserved row goes again, so no row of key 0 stays behind.
        m_tables.removeRow(index);
        return -1;
    }
    // The path is computed only once the key is known.
    row.fullyQualifiedName = m_tables.storedPath(row.lClipKey, mode);
    if (m_menus)
        m_menus->itemAdded(index);
    return index;
}

bool ItemDatabase::UpdateItemInTable(qint32 key, DbMode mode, qint32 category, qint16 level, qint32 style,
                                     qint32 cached, qint32 root, qint32 menuItem, const QString& caption,
                                     const QString& body, qint16 itemencrypted) {
    // Returns false when the key is not loaded in that mode. Every field is saved, using
    // kUpdateAll.
    const qint32 index = m_tables.GetIndexFromClipKey(key, mode);
    if (index < 0)
        return false;
    ClipRecord& row = m_tables.clip(index);
    row.itemencrypted = itemencrypted;
    row.iTextOrTemplate = category;
    row.iLevel = level;
    row.bMenuStyle = style;
    row.bCached = cached == 1;
    row.bRootItem = root == 1;
    row.bUserMenuItems = menuItem == 1;
    row.sMenuText = caption;
    row.mUserText = body;
    return SaveItemAndMenu(index, kUpdateAll, mode);
}

bool ItemDatabase::SaveItemAndMenu(qint32 row, qint32 flags, DbMode mode) {
    // The menus are told of the row even when saving failed.
    const bool saved = RecordUpdate(row, flags, mode);
    if (m_menus)
        m_menus->itemUpdated(row);
    return saved;
}

} // namespace mivora
