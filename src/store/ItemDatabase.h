#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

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

/// The menu layer's part in the write-through operations: keeping popup entries in step with the item table.
class MenuSync {
public:
    virtual ~MenuSync() = default;
    /// A row was added: make sure its parent's popup exists, insert the row's entry, redraw the menu bar.
    virtual void itemAdded(qint32 row) = 0;
    /// A row changed: update its entry in its parent's popup, redraw the menu bar.
    virtual void itemUpdated(qint32 row) = 0;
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
/// "DBTeam.") and end in a neutral result.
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
    /// The zero date from which the first Shared load reads.
    static QDateTime zeroDate();

    /// Appends (or, when reloading Shared rows, overwrites) item rows from a load query.
    void DBLoadKXToMemory(bool reload, const QString& sql, qint32 mode);
    /// The Shared start-up load: every live row up to the last change time, which it returns (and remembers as the
    /// point the refresh continues from).
    QDateTime loadSharedAtStartUp();
    QDateTime sharedLoadedUpTo() const { return m_sharedLoadedUpTo; }
    void setSharedLoadedUpTo(const QDateTime& when) { m_sharedLoadedUpTo = when; }

    /// The next free key of a database; 0 after a failure or when its key range is used up.
    qint32 GetNextClipKey(qint32 mode);
    /// The latest change time of live rows; the current time when there are none. Throws when the database
    /// cannot be read.
    QDateTime readLastUpdateDateTime(qint32 mode);
    /// The same, with a failure logged and the current time instead.
    QDateTime GetLastUpdateDateTime(qint32 mode);

    void DBInsertClip(qint16 row, qint32 mode);
    void RecordUpdate(qint16 row, qint32 flags, qint32 mode);
    void DBDeleteClip(qint32 key, qint32 mode, qint32 menuStyle);
    /// Loads the body of a record into it (modes 1 and 2).
    void DBGetMemoData(ClipRecord& record);
    QString DBGetMemoData(qint32 mode, qint32 key, qint16 version, qint16 itemencrypted);
    void PreloadFromDBOnSearchTerms(const QStringList& terms, int lastIndex);
    void PreloadOnParentKey(qint32 mode, const QString& sql);
    QString DBGetSQLQuery(qint32 id);
    std::vector<qint32> ExecuteSQLGetClipKey(qint32 mode, const QString& sql);
    void LoadTextManipulationMenuFromDB();
    void MemoryLoadHelpItems(const QString& sql);

    /// Enciphers or deciphers a body when the item is marked encrypted and its database has encryption on.
    QString CryptMemoText(bool decrypt, qint32 mode, const QString& text, qint16 itemencrypted);

    qint32 AddNewItemToTable(const QString& caption, const QString& body, qint32 parentKey, qint32 mode,
                             qint32 category);
    void UpdateItemInTable(qint32 key, qint32 mode, qint32 category, qint16 level, qint32 style, qint32 cached,
                           qint32 root, qint32 menuItem, const QString& caption, const QString& body,
                           qint16 itemencrypted);
    void SaveItemAndMenu(qint16 row, qint32 flags, qint32 mode);

private:
    enum class InsertOutcome { Inserted, DuplicateKey, Failed };
    InsertOutcome insertClip(qint32 row, qint32 mode);
    QString memoBody(const ClipRecord& record, qint32 mode);
    QString storedBodyToText(const QString& stored, qint32 mode, qint16 itemencrypted);
    void preload(qint32 mode, const QString& sql, const char* procedure);
    QString decoratedCaption(qint32 key, const QString& caption) const;
    QString quotedUser() const;

    Session& m_session;
    ItemTables& m_tables;
    const HotKeyLookup* m_hotKeys;
    MenuSync* m_menus;
    QDateTime m_sharedLoadedUpTo;
};

/// A text placed inside a quoted SQL literal: every apostrophe doubled, so that it can neither end the literal nor
/// change what the statement matches or stores.
QString sqlLiteralText(const QString& text);

} // namespace mivora
