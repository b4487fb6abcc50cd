/*
 * Plans an import of sheet entries below a destination folder, then writes it, keeping a progress
 * record so an interrupted import can go on. run digests the sheet's data rows, reads any earlier
 * record and indexes the item table, then plans created folders and items as FreshRow entries and
 * every change as a Write, with lookups that see the table plus the plan. The writes are committed
 * in transactions of aligned data-row blocks, and each committed block is copied into the item
 * table and the menus. Nothing clears the plan members, so each object serves one run.
 */
#include "organizer/import/SheetImport.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "store/ItemDatabase.h"
#include "store/ItemWriteBatch.h"
#include "store/MenuSync.h"
#include "store/table/ItemTables.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

namespace mivora::import {

namespace {

const QString kModule = QStringLiteral("frmImport.");
const LogSite kSite{kModule, QStringLiteral("SaveAndExit")};

QString databaseName(DbMode mode) {
    return mode == kModeShared ? QStringLiteral("Shared") : QStringLiteral("Personal");
}

} // namespace

// The count is raised to at least 1 so every transaction covers a row; an empty path takes the
// profile's record.
SheetImport::SheetImport(ItemTables& tables, ItemDatabase& database, MenuSync* menus,
                         qint32 rowsPerTransaction, QString progressPath)
    : m_tables(tables), m_database(database), m_menus(menus),
      m_rowsPerTransaction(std::max(rowsPerTransaction, 1)),
      m_progressPath(progressPath.isEmpty() ? defaultProgressPath() : std::move(progressPath)) {
}

QString SheetImport::defaultProgressPath() {
    return platform::Paths::dataFolder() + QStringLiteral("/import-in-progress.json");
}

// Each data row's entries chained to the digest of the rows before it: a later run compares the beginning
// of its sheet with what an earlier one stored without keeping the sheet itself.
void SheetImport::hashRows(const SheetEntries& sheet) {
    // Entry 0 digests only the destination, so a record written for another mode or folder never
    // matches. Then m_prefixHash[k+1] is SHA-1 over data row k's entries followed by
    // m_prefixHash[k]; a data row ends where sourceRow changes, so rows giving no entries take no
    // slot.
    m_prefixHash.assign(
        1,
        QCryptographicHash::hash(
            QStringLiteral("%1/%2").arg(toNumber(m_destination.mode)).arg(m_destination.folderKey).toUtf8(),
            QCryptographicHash::Sha1));
    QCryptographicHash row(QCryptographicHash::Sha1);
    qint32 lastSource = -1;
    const auto close = [&] {
        row.addData(m_prefixHash.back());
        m_prefixHash.push_back(row.result());
        row.reset();
    };
    for (const SheetEntry& entry : sheet.entries) {
        if (entry.sourceRow != lastSource && lastSource >= 0)
            close();
        lastSource = entry.sourceRow;
        row.addData((entry.folders.join(QChar(0x1f)) + QChar(0x1e) + entry.key + QChar(0x1e) + entry.value +
                     QChar(0x1d))
                        .toUtf8());
    }
    if (lastSource >= 0)
        close();
}

SheetImport::Resume SheetImport::readProgress() const {
    Resume resume;
    QFile file(m_progressPath);
    if (!file.open(QIODevice::ReadOnly))
        return resume;
    // A file that is not a JSON object gives an empty object; stored then reads as -1 and cannot
    // match.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const qint32 stored = record.value(QStringLiteral("stored")).toInt(-1);
    const qint32 pending = record.value(QStringLiteral("pending")).toInt(-1);
    // A count matches only when the sheet has at least that many data rows and its digest over
    // them equals the stored hex.
    const auto matches = [&](qint32 rows, const char* name) {
        return rows >= 0 && rows < qint32(m_prefixHash.size()) &&
               m_prefixHash[std::size_t(rows)].toHex() ==
                   record.value(QLatin1String(name)).toString().toLatin1();
    };
    const QString earlier = QStringLiteral("An earlier import stopped after %1 of %2 rows")
                                .arg(record.value(QStringLiteral("shownStored")).toInt())
                                .arg(record.value(QStringLiteral("rowsTotal")).toInt());
    if (!matches(stored, "storedHash")) {
        resume.note = earlier + QStringLiteral("; this sheet does not begin with the rows it stored, so all "
                                               "of its rows are imported. ");
        return resume;
    }
    resume.from = stored;
    // With stored 500 and pending 1000 both matching, from is 500 and uncertain 1000: rows 500 to
    // 999 are planned again and Append skips those whose text already ends with the value.
    resume.uncertain = matches(pending, "pendingHash") ? pending : stored;
    resume.note = stored == 0
                      ? QStringLiteral("An earlier import of this sheet stopped before it stored a row. ")
                      : earlier + QStringLiteral("; those rows are not imported again. ");
    return resume;
}

void SheetImport::writeProgress(qint32 stored, qint32 pending, qint32 rowsTotal) const {
    // Both counts index m_prefixHash directly, so neither may exceed the number of data rows.
    const QJsonObject record{
        {QStringLiteral("stored"), stored},
        {QStringLiteral("storedHash"), QString::fromLatin1(m_prefixHash[std::size_t(stored)].toHex())},
        {QStringLiteral("pending"), pending},
        {QStringLiteral("pendingHash"), QString::fromLatin1(m_prefixHash[std::size_t(pending)].toHex())},
        {QStringLiteral("shownStored"), std::min(stored, rowsTotal)},
        {QStringLiteral("rowsTotal"), rowsTotal}};
    // QSaveFile replaces the record only on commit, so a failed write leaves the previous record
    // whole; the failure is thrown as a Failure.
    QSaveFile file(m_progressPath);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw Failure(errors::kFileAccess, m_progressPath + QStringLiteral(": ") + file.errorString());
}

void SheetImport::indexTable() {
    // Upwards, so that the latest row of a caption is the one kept, as a scan from the end finds it.
    for (qint32 row = std::max(m_tables.SystemItemBoundary + 1, 0); row <= m_tables.ClipCount; ++row) {
        const ClipRecord& record = m_tables.clip(row);
        // Captions are indexed for every row whatever its mode or style, in upper case; folders
        // only for folder rows of the destination's mode, case kept. insert replaces, so the
        // highest row of a parent and caption wins.
        m_captions.insert({refOf(record.lParentKey), record.sMenuText.toUpper()}, Target{row, -1});
        if (record.DBMode == m_destination.mode && record.bMenuStyle == kStyleFolder)
            m_folders.insert({refOf(record.lParentKey), record.sMenuText}, refOf(record.lClipKey));
    }
}

qint16 SheetImport::levelBelow(ParentRef parent) const {
    // A created parent gives its planned level plus one; a key GetIndexFromClipKey does not find
    // gives level 1.
    if (parent >= freshRef(0))
        return static_cast<qint16>(m_fresh[static_cast<std::size_t>(parent - freshRef(0))].level + 1);
    const qint32 row = m_tables.GetIndexFromClipKey(static_cast<qint32>(parent), m_destination.mode);
    return row >= 0 ? static_cast<qint16>(m_tables.clip(row).iLevel + 1) : 1;
}

SheetImport::ParentRef SheetImport::walkFolders(const QStringList& folders, qint32 dataRow,
                                                qint32 sourceRow) {
    ParentRef current = refOf(m_destination.folderKey);
    for (const QString& caption : folders) {
        // A folder without a caption would vanish from every path below it; its items stay one level up.
        if (caption.trimmed().isEmpty()) {
            // Rows are numbered from 1; a row's entries are planned together, so checking the last
            // number lists each row once even when several keys walk the same empty cell.
            if (m_rowsWithEmptyFolder.empty() || m_rowsWithEmptyFolder.back() != sourceRow + 1)
                m_rowsWithEmptyFolder.push_back(sourceRow + 1);
            continue;
        }
        // Folders match with their exact letter case, so Inbox and inbox below one parent become
        // two folders, while item captions match without case.
        const auto found = m_folders.constFind({current, caption});
        if (found != m_folders.cend()) {
            current = *found;
            continue;
        }
        FreshRow folder;
        if (current >= freshRef(0))
            folder.parentFresh = static_cast<qint32>(current - freshRef(0));
        else
            folder.parentKey = static_cast<qint32>(current);
        folder.level = levelBelow(current);
        folder.style = kStyleFolder;
        folder.caption = caption;
        const auto fresh = static_cast<qint32>(m_fresh.size());
        m_fresh.push_back(folder);
        // The folder's creation Write is queued before anything inside it, which freshRecord and
        // applyBatch rely on to resolve parent keys and table rows.
        m_writes.push_back({dataRow, fresh, {}, caption, {}, 0, 1});
        // A folder is an item of its parent too: a key of the same caption finds it.
        m_captions.insert({current, caption.toUpper()}, Target{-1, fresh});
        m_folders.insert({current, caption}, freshRef(fresh));
        current = freshRef(fresh);
    }
    return current;
}

bool SheetImport::currentBody(const Target& target, QString& body) {
    // The plan comes first: an item already given a text by an earlier row of this run is appended
    // to that text, not the table's; then a created item's body, a cached text, last the database.
    const auto planned = m_bodies.constFind(bodyKey(target));
    if (planned != m_bodies.cend()) {
        body = *planned;
        return true;
    }
    if (target.isFresh()) {
        body = m_fresh[static_cast<std::size_t>(target.fresh)].body;
        return true;
    }
    const ClipRecord& row = m_tables.clip(target.row);
    if (row.bCached) {
        body = row.mUserText;
        return true;
    }
    Expected<QString> stored =
        m_database.DBGetMemoData(row.DBMode, row.lClipKey, row.iversion, row.itemencrypted);
    if (!stored)
        return false;
    body = *std::move(stored);
    return true;
}

void SheetImport::applyValue(const SheetEntry& entry, ParentRef folder, qint32 dataRow) {
    // An entry without a value neither creates an item nor changes one, even under Update.
    if (isNoValue(entry.value))
        return;
    const auto found = m_captions.constFind({folder, entry.key.toUpper()});
    if (found == m_captions.cend()) {
        FreshRow item;
        if (folder >= freshRef(0))
            item.parentFresh = static_cast<qint32>(folder - freshRef(0));
        else
            item.parentKey = static_cast<qint32>(folder);
        item.level = levelBelow(folder);
        item.style = kStyleText;
        item.caption = entry.key;
        item.body = entry.value;
        const auto fresh = static_cast<qint32>(m_fresh.size());
        m_fresh.push_back(item);
        m_writes.push_back({dataRow, fresh, {}, entry.key, entry.value, 0, 1});
        // Registered at once, so a later row with this key in this folder finds it as a duplicate.
        m_captions.insert({folder, entry.key.toUpper()}, Target{-1, fresh});
        return;
    }
    if (m_rule == DuplicateRule::Ignore)
        return;
    // The target may be a folder found by its caption; Update or Append then write a text onto it.
    const Target target = *found;
    QString body = entry.value;
    if (m_rule == DuplicateRule::Append) {
        QString stored;
        if (!currentBody(target, stored)) {
            // Replacing a text nobody could read would lose it: this value is left out instead.
            logFailure(
                kSite,
                QStringLiteral("The text of \"%1\" could not be read, so row %2 was not appended to it")
                    .arg(entry.key)
                    .arg(entry.sourceRow + 1),
                0, 3);
            return;
        }
        // A row of a transaction that may have committed before the earlier run ended is there already.
        if (dataRow < m_resume.uncertain &&
            (stored == entry.value || stored.endsWith(QStringLiteral(", ") + entry.value)))
            return;
        // A stored red and a value blue give red, blue.
        body = stored + QStringLiteral(", ") + entry.value;
    }
    const qint64 id = bodyKey(target);
    // Versions count on from what this run last gave the item, else from the table's iversion, or
    // 1 for a created item: a table item at version 4 updated by two rows is written as 5 then 6.
    qint16 version = m_versions.value(id, 0);
    if (version == 0)
        version = target.isFresh() ? 1 : m_tables.clip(target.row).iversion;
    ++version;
    m_versions.insert(id, version);
    m_bodies.insert(id, body);
    m_writes.push_back({dataRow, -1, target, entry.key, body, qint16(m_encrypt ? 1 : 0), version});
}

ClipRecord SheetImport::freshRecord(qint32 fresh, const std::vector<qint32>& keys) const {
    const FreshRow& planned = m_fresh[static_cast<std::size_t>(fresh)];
    ClipRecord record;
    // keys holds database keys by created index; a created parent's key is already there because
    // its creation Write comes earlier.
    record.lClipKey = keys[static_cast<std::size_t>(fresh)];
    record.lParentKey =
        planned.parentFresh >= 0 ? keys[static_cast<std::size_t>(planned.parentFresh)] : planned.parentKey;
    record.bMenuStyle = planned.style;
    record.sMenuText = planned.caption;
    record.mUserText = planned.body;
    record.iLevel = planned.level;
    record.iTextOrTemplate = m_destination.category;
    record.iMenuKind = planned.style == kStyleFolder ? m_destination.category : 0;
    record.DBMode = m_destination.mode;
    record.bCached = true;
    record.iversion = 1;
    return record;
}

void SheetImport::writeBatch(std::size_t first, std::size_t last, ItemWriteBatch& batch,
                             std::vector<qint32>& keys) {
    batch.begin();
    for (std::size_t i = first; i < last; ++i) {
        const Write& write = m_writes[i];
        if (write.fresh >= 0) {
            // keys is this attempt's copy, so keys a rolled-back transaction handed out are
            // dropped with it.
            keys[static_cast<std::size_t>(write.fresh)] = batch.insert(freshRecord(write.fresh, keys));
            continue;
        }
        // An update of a created item is rebuilt from its plan with the keys known now.
        ClipRecord record =
            write.target.isFresh() ? freshRecord(write.target.fresh, keys) : m_tables.clip(write.target.row);
        record.sMenuText = write.caption;
        record.mUserText = write.body;
        record.itemencrypted = write.encrypted;
        batch.update(record, write.version);
    }
    batch.commit();
}

void SheetImport::applyBatch(std::size_t first, std::size_t last, const std::vector<qint32>& keys) {
    for (std::size_t i = first; i < last; ++i) {
        const Write& write = m_writes[i];
        qint32 row = -1;
        if (write.fresh >= 0) {
            // Reserved and filled in one go: nothing may see a half-made row.
            row = m_tables.IncrementClipIndex();
            if (row < 0)
                throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("The item table is full"));
            ClipRecord& record = m_tables.clip(row);
            record = freshRecord(write.fresh, keys);
            record.fullyQualifiedName = m_tables.storedPath(record.lClipKey, record.DBMode);
            m_freshRows[static_cast<std::size_t>(write.fresh)] = row;
            if (record.bMenuStyle == kStyleFolder)
                ++m_foldersCreated;
            else
                ++m_itemsCreated;
            if (m_menus)
                m_menus->itemAdded(row);
            continue;
        }
        // A created item's table row comes from m_freshRows, filled when its creation was applied
        // in this or an earlier block.
        row = write.target.isFresh() ? m_freshRows[static_cast<std::size_t>(write.target.fresh)]
                                     : write.target.row;
        ClipRecord& record = m_tables.clip(row);
        record.sMenuText = write.caption;
        record.mUserText = write.body;
        record.bCached = true;
        record.itemencrypted = write.encrypted;
        record.iversion = write.version;
        record.fullyQualifiedName = m_tables.storedPath(record.lClipKey, record.DBMode);
        // An item created by this import and changed by a later row counts once, as created.
        if (!write.target.isFresh())
            m_changed.insert(row);
        if (m_menus)
            m_menus->itemUpdated(row);
    }
}

ImportOutcome SheetImport::run(const SheetEntries& sheet, const ImportDestination& destination,
                               DuplicateRule rule, bool encrypt) {
    m_destination = destination;
    m_rule = rule;
    m_encrypt = encrypt && m_database.enciphers(destination.mode);
    ImportOutcome outcome;
    outcome.rowsTotal = sheet.usedRows;

    // hashRows needs m_destination, readProgress needs the digests, and the plan needs the index.
    hashRows(sheet);
    m_resume = readProgress();
    // The plan: every folder walk and every search against the table as it is plus what the import adds.
    indexTable();
    qint32 dataRow = -1;
    qint32 lastSource = -1;
    for (const SheetEntry& entry : sheet.entries) {
        // dataRow counts distinct source rows in entry order, the ordinal the digests use; rows
        // before the resume point are not planned at all.
        if (entry.sourceRow != lastSource) {
            ++dataRow;
            lastSource = entry.sourceRow;
        }
        if (dataRow < m_resume.from)
            continue;
        const ParentRef folder = walkFolders(entry.folders, dataRow, entry.sourceRow);
        applyValue(entry, folder, dataRow);
    }
    outcome.rowsWithEmptyFolder = m_rowsWithEmptyFolder;

    // Items added counts created and changed items, not folders. Only Done removes the record; a
    // stopped import keeps it for the next run.
    auto finish = [&](ImportOutcome::Status status, qint32 rowsStored) {
        outcome.status = status;
        outcome.rowsStored = rowsStored;
        outcome.itemsCreated = m_itemsCreated;
        outcome.itemsChanged = static_cast<qint32>(m_changed.size());
        outcome.foldersCreated = m_foldersCreated;
        const qint32 added = outcome.itemsCreated + outcome.itemsChanged;
        if (status == ImportOutcome::Status::Done)
            outcome.message = QStringLiteral("%1 items added.").arg(added);
        else if (status == ImportOutcome::Status::Stopped)
            outcome.message =
                QStringLiteral("The import stopped after %1 of %2 rows; %3 items added. The error "
                               "log says why.")
                    .arg(rowsStored)
                    .arg(outcome.rowsTotal)
                    .arg(added);
        outcome.message.prepend(m_resume.note);
        if (status == ImportOutcome::Status::Done)
            QFile::remove(m_progressPath);
        return outcome;
    };
    // A plan with no writes, such as every value empty or every row resumed, is Done without a
    // transaction.
    if (m_writes.empty())
        return finish(ImportOutcome::Status::Done, outcome.rowsTotal);

    m_freshKeys.assign(m_fresh.size(), 0);
    m_freshRows.assign(m_fresh.size(), -1);
    // step tells the log where a failure came: 1 opening the batch, 2 checking room, 3 writing
    // progress or a transaction, 4 copying a committed block into the table.
    qint16 step = 1;
    qint32 rowsStored = std::min(m_resume.from, outcome.rowsTotal);
    qint32 storedRows = -1; // in data rows, as the progress record counts them
    const qint32 dataRows = qint32(m_prefixHash.size()) - 1;
    try {
        ItemWriteBatch batch(m_database, m_destination.mode);
        step = 2;
        // Room is the smaller of the keys the database can still give and the rows left below
        // INT32_MAX; a refusal writes nothing, keeps any earlier record and skips finish, so its
        // message carries no note.
        const qint64 room = std::min<qint64>(batch.freeKeys(), qint64(INT32_MAX) - 1 - m_tables.ClipCount);
        if (qint64(m_fresh.size()) > room) {
            outcome.message =
                QStringLiteral("Nothing was imported: the sheet needs %1 new folders and items, "
                               "but the %2 database has room for only %3 more.")
                    .arg(m_fresh.size())
                    .arg(databaseName(m_destination.mode))
                    .arg(std::max<qint64>(room, 0));
            outcome.status = ImportOutcome::Status::Refused;
            return outcome;
        }
        std::size_t first = 0;
        while (first < m_writes.size()) {
            // Blocks end at multiples of m_rowsPerTransaction so a resumed run lines up with the
            // earlier one: with 500 rows per transaction and a first write from data row 730,
            // batchEnd is 1000 and the block takes rows 730 to 999.
            const qint32 batchEnd =
                (m_writes[first].dataRow / m_rowsPerTransaction + 1) * m_rowsPerTransaction;
            std::size_t last = first;
            while (last < m_writes.size() && m_writes[last].dataRow < batchEnd)
                ++last;
            step = 3;
            // Every row before this transaction's first is stored, or had nothing to store.
            storedRows = m_writes[first].dataRow;
            writeProgress(storedRows, std::min(batchEnd, dataRows), outcome.rowsTotal);
            // Another program may take a key first; the transaction then runs again on fresh keys, for a
            // bounded time.
            QElapsedTimer clock;
            clock.start();
            // Each attempt starts from the keys of committed blocks; a database error rolls back,
            // and only a duplicate key within 1500 ms of the first attempt is tried again.
            for (int attempt = 1;; ++attempt) {
                std::vector<qint32> keys = m_freshKeys;
                try {
                    writeBatch(first, last, batch, keys);
                    m_freshKeys = std::move(keys);
                    break;
                } catch (const platform::DbError& error) {
                    batch.rollback();
                    if (!error.isDuplicateKey() || clock.elapsed() >= 1500)
                        throw;
                }
                // The pause is random, from 100 up to 2000 microseconds after the first attempt,
                // its cap doubling to 32000 from the fifth.
                QThread::usleep(
                    QRandomGenerator::global()->bounded(100u, 1000u * std::min(1 << attempt, 32)));
            }
            step = 4;
            // Moved before applyBatch: the block is committed, so a failure while copying it still
            // reports its rows, and the record, left at the block's start with pending at its end,
            // lets Append recognise them next run.
            rowsStored = std::min(batchEnd, outcome.rowsTotal);
            applyBatch(first, last, m_freshKeys);
            first = last;
        }
    } catch (const std::exception& error) {
        logFailure(kSite, error, step);
        // The failed transaction was rolled back: nothing after the stored rows is in doubt.
        if (step == 3 && storedRows >= 0) {
            try {
                // Pending goes back to stored, so the next run treats none of the failed block as
                // possibly stored.
                writeProgress(storedRows, storedRows, outcome.rowsTotal);
            } catch (const std::exception& progress) {
                logFailure(kSite, progress, step);
            }
        }
        return finish(ImportOutcome::Status::Stopped, rowsStored);
    }
    return finish(ImportOutcome::Status::Done, outcome.rowsTotal);
}

QString emptyFolderNote(const std::vector<qint32>& rows) {
    if (rows.empty())
        return {};
    // 23 rows list the first 20 and then " and 3 more".
    constexpr std::size_t kListed = 20;
    QStringList numbers;
    for (std::size_t i = 0; i < rows.size() && i < kListed; ++i)
        numbers << QString::number(rows[i]);
    QString list = numbers.join(QStringLiteral(", "));
    if (rows.size() > kListed)
        list += QStringLiteral(" and %1 more").arg(rows.size() - kListed);
    return QStringLiteral("The folder cell was empty in row%1 %2 of the copied range: no folder without a "
                          "name was made, and the items of %3 went into the folder above it.")
        .arg(rows.size() == 1 ? QString() : QStringLiteral("s"), list,
             rows.size() == 1 ? QStringLiteral("that row") : QStringLiteral("these rows"));
}

} // namespace mivora::import
