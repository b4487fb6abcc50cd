#pragma once

#include "common/DbMode.h"
#include "organizer/import/SheetEntries.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace mivora {
class ItemTables;
class ItemWriteBatch;
class ItemDatabase;
class MenuSync;
struct ClipRecord;
} // namespace mivora

namespace mivora::import {

/// The folder an import stores below, as the folder picker reports it.
struct ImportDestination {
    DbMode mode = kModeBuiltIn;
    qint32 folderKey = 0;
    qint32 category = 0; ///< 15 knowledge items, 16 templates: what new folders and items get
};

/// What happens to an item that exists already (the positions of the "If Duplicate" options).
enum class DuplicateRule : int { Ignore = 0, Update = 1, Append = 2 };

/// How an import went.
struct ImportOutcome {
    enum class Status {
        Done,    ///< every row is stored
        Refused, ///< nothing was written: the database has no room for all the new rows
        Stopped, ///< a write failed: the rows before `rowsStored` are stored, nothing after them
    };
    Status status = Status::Done;
    qint32 itemsCreated = 0;
    qint32 itemsChanged = 0;
    qint32 foldersCreated = 0;
    qint32 rowsStored = 0; ///< data rows completely stored
    qint32 rowsTotal = 0;
    /// What the user is told: the count of items added, or why the import was refused or stopped.
    QString message;
    /// Rows of the copied range (counted from 1, the header row included) with an empty folder cell: no
    /// folder without a caption is made, their items go into the folder the cells before it name.
    std::vector<qint32> rowsWithEmptyFolder;
};

/// The note for the user about rows whose folder cell was empty; empty when there were none.
QString emptyFolderNote(const std::vector<qint32>& rows);

/// Stores what a sheet describes below a destination folder: folders found by caption (with its letter case)
/// or created, and one text item per entry whose value is not empty or "N/A"; an item of the same caption
/// (without regard to case) in the same folder is ignored, updated or appended to. The latest row of the item
/// table answers for a caption, and rows this import creates count as the latest.
///
/// Everything is worked out before anything is written, so an import that would not fit is refused whole.
/// It is then written over one connection, a transaction per `kRowsPerTransaction` sheet rows; the item table
/// and the menus take each transaction once it is committed. A failed transaction ends the import: what the
/// transactions before it stored stays, and the outcome says how far it got. Failures are logged (module
/// "frmImport.", procedure "SaveAndExit").
///
/// Until it ends, an import keeps a record of how far it has come (a digest of the rows stored, the
/// destination), so that one that failed or whose program ended half-way is told of on the next run. A run
/// into the same folder whose sheet begins with the rows stored then goes on after them instead of storing
/// them again, which under Append would double their texts; for the rows of a transaction that may or may
/// not have committed, Append leaves a text that already ends with the value as it is.
class SheetImport {
public:
    static constexpr qint32 kRowsPerTransaction = 500;

    /// `progressPath` keeps how far an import has come until it ends (the profile's record unless given).
    SheetImport(ItemTables& tables, ItemDatabase& database, MenuSync* menus,
                qint32 rowsPerTransaction = kRowsPerTransaction, QString progressPath = {});

    /// The profile's record of an import that has not ended, beside the options.
    static QString defaultProgressPath();

    ImportOutcome run(const SheetEntries& sheet, const ImportDestination& destination, DuplicateRule rule,
                      bool encrypt);

private:
    /// An item the import writes to: a row of the table, or a row it creates (`fresh`).
    struct Target {
        qint32 row = -1;
        qint32 fresh = -1;
        bool isFresh() const { return fresh >= 0; }
    };
    /// A folder or item the import creates; `parentFresh` names a parent it creates too.
    struct FreshRow {
        qint32 parentKey = 0;
        qint32 parentFresh = -1;
        qint16 level = 1;
        qint32 style = 0;
        QString caption;
        QString body;
    };
    /// One write in order: a new row, or the complete new state of an item.
    struct Write {
        qint32 dataRow = 0; ///< ordinal of the sheet row it comes from
        qint32 fresh = -1;  ///< a new row, else an update of `target`
        Target target;
        QString caption;
        QString body;
        qint16 encrypted = 0;
        qint16 version = 0; ///< the version an update gives
    };
    /// Where a folder or a caption stands below a parent: real keys as they are, created ones above 2^32.
    using ParentRef = qint64;
    static ParentRef refOf(qint32 key) { return key; }
    static ParentRef freshRef(qint32 fresh) { return (qint64(1) << 32) + fresh; }

    /// How far an earlier run came, read from the record: where this one goes on, and what it says.
    struct Resume {
        qint32 from = 0;      ///< sheet rows before this one are stored already
        qint32 uncertain = 0; ///< rows before this one may be stored too
        QString note;         ///< what the user is told about the earlier run, empty without one
    };
    void hashRows(const SheetEntries& sheet);
    Resume readProgress() const;
    void writeProgress(qint32 stored, qint32 pending, qint32 rowsTotal) const;
    /// Whether Append would add to `target` what it holds at its end already.
    bool endsWithValue(const Target& target, const QString& value);

    void indexTable();
    ParentRef walkFolders(const QStringList& folders, qint32 dataRow, qint32 sourceRow);
    void applyValue(const SheetEntry& entry, ParentRef folder, qint32 dataRow);
    qint16 levelBelow(ParentRef parent) const;
    /// The item's text as this import leaves it so far; false when it cannot be read.
    bool currentBody(const Target& target, QString& body);
    static qint64 bodyKey(const Target& target) {
        return target.isFresh() ? freshRef(target.fresh) : target.row;
    }
    void writeBatch(std::size_t first, std::size_t last, ItemWriteBatch& batch, std::vector<qint32>& keys);
    ClipRecord freshRecord(qint32 fresh, const std::vector<qint32>& keys) const;
    void applyBatch(std::size_t first, std::size_t last, const std::vector<qint32>& keys);

    ItemTables& m_tables;
    ItemDatabase& m_database;
    MenuSync* m_menus;
    qint32 m_rowsPerTransaction;
    ImportDestination m_destination;
    DuplicateRule m_rule = DuplicateRule::Append;
    bool m_encrypt = false;
    QString m_progressPath;
    /// `m_prefixHash[n]`: the digest of the sheet's first n data rows.
    std::vector<QByteArray> m_prefixHash;
    Resume m_resume;

    QHash<QPair<ParentRef, QString>, ParentRef> m_folders;
    QHash<QPair<ParentRef, QString>, Target> m_captions;
    std::vector<FreshRow> m_fresh;
    std::vector<Write> m_writes;
    /// Bodies and versions of items the plan has written to already.
    QHash<qint64, QString> m_bodies;
    QHash<qint64, qint16> m_versions;
    /// Table rows of created rows, once they are there.
    std::vector<qint32> m_freshRows;
    std::vector<qint32> m_freshKeys;
    qint32 m_itemsCreated = 0;
    QSet<qint64> m_changed;
    qint32 m_foldersCreated = 0;
    std::vector<qint32> m_rowsWithEmptyFolder;
};

} // namespace mivora::import
