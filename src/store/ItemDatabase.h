#pragma once

#include "common/DbMode.h"
#include "common/Expected.h"
#include "store/MenuSync.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace mivora::platform {
class Connection;
}

namespace mivora {

struct Session;
struct ClipRecord;
class ItemTables;

/// The hot-key combination shown for a program function ("ctrl+alt+k"), empty when none is configured.
class HotKeyLookup {
public:
    virtual ~HotKeyLookup() = default;
    virtual QString getKeyCombo(const QString& programFunction) const = 0;
};

/// Field flags of `RecordUpdate`.
enum UpdateFlags : qint32 {
    kUpdateStyle = 0x01,
    kUpdateLevel = 0x04,
    kUpdateParent = 0x10,
    kUpdateBody = 0x20,
    kUpdateCaption = 0x40,
    kUpdateCategory = 0x80,
    kUpdateAll = 0xFF,
};

/// Every statement the program sends to the item databases, and the moves of rows between them and the item
/// table. Each operation opens its own connection and closes it before returning; failures are logged (module
/// "DBTeam.") and end in a neutral result, and every operation a caller may need to report says whether it
/// succeeded. Values go into statements as bound parameters only. Each write is one transaction: it happens
/// completely or not at all. A database whose start-up load failed is never written to afterwards: what the
/// program holds of it is incomplete.
class ItemDatabase {
public:
    ItemDatabase(Session& session, ItemTables& tables, const HotKeyLookup* hotKeys = nullptr,
                 MenuSync* menus = nullptr);

    void setHotKeys(const HotKeyLookup* hotKeys) { m_hotKeys = hotKeys; }
    void setMenus(MenuSync* menus) { m_menus = menus; }

    /// The load queries, as sent.
    static QString personalLoadQuery();
    static QString systemLoadQuery();
    /// The Shared rows changed from `from` to `to`, both inclusive, with the technology's date delimiter.
    static QString sharedLoadQuery(const QString& delimiter, const QDateTime& from, const QDateTime& to);
    /// Every live item's current body as stored (key, text): for reading a whole database's bodies at once.
    static QString currentBodiesQuery();
    /// The zero date from which the first Shared load reads.
    static QDateTime zeroDate();

    /// One row of a load query as read, before it joins the table: reading may happen on another thread
    /// (the Shared refresh reads off the event loop's thread), storing it happens on the table's.
    struct LoadedRow {
        qint32 key = 0;
        qint32 style = 0;
        qint32 parent = 0;
        qint16 level = 0;
        QString caption;
        bool captionNull = false;
        std::optional<qint32> category;
        qint16 version = 1;
        qint16 encrypted = 0;
    };
    /// Every row of a load query; throws DbError when any cannot be read whole. Touches no table.
    static std::vector<LoadedRow> readLoadedRows(platform::Connection& connection, const QString& sql);
    /// Stores rows read by `readLoadedRows` as `DBLoadKXToMemory` would.
    void storeLoadedRows(const std::vector<LoadedRow>& rows, bool reload, DbMode mode);

    /// The Shared rows written by transactions from `changeMark` on (every live row for an empty mark).
    static QString sharedChangedSinceQuery(const QString& changeMark);
    /// On a server database whose writes carry the writing transaction's number: the oldest transaction
    /// still running as of now. Every transaction before it has ended, so a read that starts after this
    /// one sees all of their rows; what a later read needs is the rows of transactions from this mark on.
    /// Empty for a database file or a server database without the number. Throws DbError.
    static std::optional<QString> readChangeMark(platform::Connection& connection);
    /// The mark read before the Shared start-up load; empty when there is none.
    QString sharedLoadedMark() const { return m_sharedLoadedMark; }

    /// Appends (or, when reloading Shared rows, overwrites) item rows from a load query. False when the rows
    /// could not all be read; after a failed first load (not a reload) the database counts as unreadable.
    /// `connection`, when given, is used instead of a connection of the operation's own.
    bool DBLoadKXToMemory(bool reload, const QString& sql, DbMode mode,
                          platform::Connection* connection = nullptr);
    /// The Shared start-up load: every live row up to the last change time, which it returns (and remembers
    /// as the point the refresh continues from). Whether it succeeded tells `isReadable(kModeShared)`.
    QDateTime loadSharedAtStartUp();
    /// False once a first load of the mode's database failed; writes to it are then refused.
    bool isReadable(DbMode mode) const;
    QDateTime sharedLoadedUpTo() const { return m_sharedLoadedUpTo; }

    /// The next free key of a database; 0 after a failure or when its key range is used up.
    qint32 GetNextClipKey(DbMode mode);
    /// The latest change time of the live rows a connection reaches; the current time when there are none.
    /// Throws DbError. Touches no table.
    static QDateTime newestChangeTime(platform::Connection& connection);
    /// The latest change time of live rows; the current time when there are none. Throws when the database
    /// cannot be read.
    QDateTime readLastUpdateDateTime(DbMode mode, platform::Connection* connection = nullptr);
    /// The same, with a failure logged and the current time instead.
    QDateTime GetLastUpdateDateTime(DbMode mode);

    /// Inserts a row under the key it already has. Creators of new items use `storeNewItem`.
    bool DBInsertClip(qint32 row, DbMode mode);
    /// Gives a row that is not stored yet the next free key of its database and inserts it, taking the next
    /// key again when another program took that one first. The only way new items reach a database. On
    /// failure the row keeps key 0 and nothing is stored.
    bool storeNewItem(qint32 row, DbMode mode);
    /// On failure the row keeps its version and the database is unchanged.
    bool RecordUpdate(qint32 row, qint32 flags, DbMode mode);
    bool DBDeleteClip(qint32 key, DbMode mode, qint32 menuStyle);

    /// Where a stored row goes when a subtree moves within its database.
    struct Relocation {
        qint32 key = 0;
        qint32 parentKey = 0;
        qint16 level = 0;
        qint32 category = 0;
    };
    /// Changes parent, level and category of stored rows, all in one transaction.
    bool DBRelocateClips(const std::vector<Relocation>& rows, DbMode mode);
    /// Stores a subtree under fresh keys of a database, in one transaction. `rows` lists it parents first,
    /// under the keys they have elsewhere; a row whose parent is in the list follows its parent's new key.
    /// On success each row carries its new key and version 1; on failure nothing is stored and the rows are
    /// as they were. `beforeCommit`, when given, sees the rows under their new keys inside the transaction,
    /// just before it commits; what it throws undoes the transaction.
    bool DBInsertSubtree(std::vector<ClipRecord>& rows, DbMode mode,
                         const std::function<void(const std::vector<ClipRecord>&)>& beforeCommit = {});
    /// Marks rows deleted (their bodies go to the history), all in one transaction.
    bool DBDeleteClips(const std::vector<ClipRecord>& rows, DbMode mode);
    /// Loads the body of a record into it (modes 1 and 2). False when the database could not be read (for
    /// example another program holds a lock for longer than a moment); the record is then unchanged. True
    /// also when the item has no body row.
    bool DBGetMemoData(ClipRecord& record);
    /// The body of an item, read as the record's overload reads it (empty when it has none), or why the
    /// database could not be read.
    Expected<QString> DBGetMemoData(DbMode mode, qint32 key, qint16 version, qint16 itemencrypted);
    /// Terms match literally (wildcard characters included) and without regard to case on both engines.
    void PreloadFromDBOnSearchTerms(const QStringList& terms, int lastIndex);
    void PreloadOnParentKey(DbMode mode, const QString& sql);
    QString DBGetSQLQuery(qint32 id);
    std::vector<qint32> ExecuteSQLGetClipKey(DbMode mode, const QString& sql);
    bool LoadTextManipulationMenuFromDB();
    void MemoryLoadHelpItems(const QString& sql);

    /// 1 when a row's body is to be stored enciphered: the row asks for it and its database has a passphrase.
    /// Without one the text is stored as it is, and so it must not be marked, or setting a passphrase later
    /// would turn it into garbage.
    qint16 encryptionFlag(const ClipRecord& row, DbMode mode) const;
    Session& session() const { return m_session; }
    /// Whether texts of a database can be stored enciphered at all (it has a passphrase).
    bool enciphers(DbMode mode) const;

    /// Enciphers or deciphers a body when the item is marked encrypted and its database has encryption on:
    /// with the modern scheme when the database's options choose it, and a stored text with that scheme's
    /// marker always with it. Enciphering throws when the modern scheme's key cannot be had (the text is then
    /// not stored); a text that cannot be deciphered is logged and comes back empty, never as garbage.
    QString CryptMemoText(bool decrypt, DbMode mode, const QString& text, qint16 itemencrypted);
    /// A stored body as the user wrote it, or why it cannot be deciphered (wrong passphrase, changed text).
    Expected<QString> decipherBody(DbMode mode, const QString& stored, qint16 itemencrypted);
    /// What a write needs before it opens its transaction: the modern scheme's key when the database's
    /// options choose that scheme, and the table of version dates. Throws when either cannot be had.
    void readyWrite(DbMode mode);

    /// The new row's index, or -1 when the item could not be stored (then neither the table nor the menus
    /// changed).
    qint32 AddNewItemToTable(const QString& caption, const QString& body, qint32 parentKey, DbMode mode,
                             qint32 category);
    bool UpdateItemInTable(qint32 key, DbMode mode, qint32 category, qint16 level, qint32 style,
                           qint32 cached, qint32 root, qint32 menuItem, const QString& caption,
                           const QString& body, qint16 itemencrypted);
    bool SaveItemAndMenu(qint32 row, qint32 flags, DbMode mode);

private:
    void storeLoadedRow(const LoadedRow& loaded, bool reload, DbMode mode);
    /// Bulk writers share the statements of single writes, on a connection of their own.
    friend class ItemWriteBatch;

    void insertRows(platform::Connection& connection, const ClipRecord& row, DbMode mode);
    void updateRows(platform::Connection& connection, const ClipRecord& row, qint32 flags, DbMode mode,
                    qint16 version, qint16& step);
    qint32 nextKey(platform::Connection& connection, DbMode mode);
    /// Makes other programs that add items wait until this transaction ends before they read the next key.
    static void lockKeyAssignment(platform::Connection& connection);
    /// The server lock that `lockKeyAssignment` takes; any number that no other lock of the database uses.
    static constexpr qint64 kKeyAssignmentLock = 0x6d69766f7261;
    /// The first of `count` free keys in a row, taken from the next free key; none when no such run is there.
    std::optional<qint32> freeKeyRun(platform::Connection& connection, DbMode mode, std::size_t count);
    /// Inserts rows that carry their new keys, with their bodies, a group of rows per statement.
    void insertRowGroups(platform::Connection& connection, const std::vector<ClipRecord>& rows, DbMode mode);
    /// Whether a key lies in the range new keys of the database are taken from.
    static bool inKeyRange(qint32 key, DbMode mode);
    /// How many keys of the database's range no live row holds.
    qint64 freeKeyCount(platform::Connection& connection, DbMode mode);
    bool refuseWrite(const char* procedure, DbMode mode);
    QString memoBody(const ClipRecord& record, DbMode mode);
    QString storedBodyToText(const QString& stored, DbMode mode, qint16 itemencrypted);
    void preload(DbMode mode, const QString& sql, const QVariantList& values, const char* procedure);
    QString decoratedCaption(qint32 key, const QString& caption) const;

    Session& m_session;
    ItemTables& m_tables;
    const HotKeyLookup* m_hotKeys;
    MenuSync* m_menus;
    QDateTime m_sharedLoadedUpTo;
    QString m_sharedLoadedMark;
    std::array<bool, 4> m_unreadable{};
    /// The modern scheme's key of each mode and the passphrase it was derived from.
    struct ModernKey {
        QString passphrase;
        QByteArray key;
    };
    std::array<ModernKey, 4> m_modernKeys;
    enum class VersionTable { Unknown, Ready, Missing };
    std::array<VersionTable, 4> m_versionTables{};
    bool recordsVersions(DbMode mode) const;
    const QByteArray& modernKey(DbMode mode, bool create);
};

} // namespace mivora
