/*
 * Keeps the record of a move between the Shared and Personal databases in a JSON file and uses it
 * at start to finish or drop such a move. `write` serializes the record through QSaveFile, so an
 * earlier file is replaced only by a complete one. `read` parses it back and rejects any file that
 * does not name two different item databases with at least one source and one copy.
 * `finishInterruptedMove` checks whether the moved item exists at its destination. Then it either
 * clears the journal or removes the originals still left and clears it. A failed step leaves the
 * journal for the next start.
 */
#include "store/move/MoveJournal.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace mivora {
namespace {

// Every log entry of the recovery goes under this module and procedure.
const LogSite kSite{QStringLiteral("Shared."), QStringLiteral("FinishInterruptedMove")};

QString databaseName(DbMode mode) {
    return mode == kModeShared ? QStringLiteral("Shared") : QStringLiteral("Personal");
}

// A missing or non-numeric value reads as -1; any mode but Shared or Personal gives nullopt, so
// `read` rejects the record.
std::optional<DbMode> itemMode(const QJsonValue& value) {
    const std::optional<DbMode> mode = dbModeFromNumber(value.toInt(-1));
    if (mode != kModeShared && mode != kModePersonal)
        return std::nullopt;
    return mode;
}

// Keys 12, 15 and 20 give "12,15,20", the body of an SQL `in (...)` list.
QString keyList(const std::vector<qint32>& keys) {
    QStringList list;
    for (const qint32 key : keys)
        list << QString::number(key);
    return list.join(QLatin1Char(','));
}

} // namespace

MoveJournal::MoveJournal() : MoveJournal(defaultPath()) {
}

MoveJournal::MoveJournal(QString path) : m_path(std::move(path)) {
}

QString MoveJournal::defaultPath() {
    return platform::Paths::dataFolder() + QStringLiteral("/move-in-progress.json");
}

// Each source is stored as a pair: key 1005 with no body becomes [1005,false].
Expected<void> MoveJournal::write(const MoveRecord& record) const {
    QJsonArray sources;
    for (const MoveRecord::Source& source : record.sources)
        sources.append(QJsonArray{source.key, source.hasBody});
    QJsonArray copies;
    for (const qint32 key : record.copies)
        copies.append(key);
    const QJsonObject object{{QStringLiteral("from"), toNumber(record.from)},
                             {QStringLiteral("to"), toNumber(record.to)},
                             {QStringLiteral("caption"), record.caption},
                             {QStringLiteral("destinationParent"), record.destinationParent},
                             {QStringLiteral("sources"), sources},
                             {QStringLiteral("copies"), copies}};
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{m_path + QStringLiteral(": ") + file.errorString()};
    // Only the owner may read or write the journal.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The file takes the place of the old one only on commit; a failed write or commit leaves any
    // earlier record as it was.
    if (file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return Error{m_path + QStringLiteral(": ") + file.errorString()};
    return {};
}

Expected<std::optional<MoveRecord>> MoveJournal::read() const {
    QFile file(m_path);
    if (!file.exists())
        return std::optional<MoveRecord>{};
    if (!file.open(QIODevice::ReadOnly))
        return Error{m_path + QStringLiteral(": ") + file.errorString()};
    // Text that is not a JSON object yields an empty object, which fails the check below, so a
    // damaged file is an error rather than "no record".
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    MoveRecord record;
    const auto from = itemMode(object.value(QStringLiteral("from")));
    const auto to = itemMode(object.value(QStringLiteral("to")));
    const QJsonArray sources = object.value(QStringLiteral("sources")).toArray();
    const QJsonArray copies = object.value(QStringLiteral("copies")).toArray();
    // A record naming the same database twice is refused, since no recovery step makes sense for
    // it.
    if (!from || !to || *from == *to || sources.isEmpty() || copies.isEmpty())
        return Error{m_path + QStringLiteral(" is not the record of a move between the two databases.")};
    record.from = *from;
    record.to = *to;
    record.caption = object.value(QStringLiteral("caption")).toString();
    record.destinationParent = object.value(QStringLiteral("destinationParent")).toInt();
    for (const QJsonValue& source : sources)
        record.sources.push_back({source.toArray().at(0).toInt(), source.toArray().at(1).toBool()});
    for (const QJsonValue& key : copies)
        record.copies.push_back(key.toInt());
    return std::optional<MoveRecord>{std::move(record)};
}

void MoveJournal::clear() const {
    // Whether the file was there or could be removed is not checked.
    QFile::remove(m_path);
}

namespace {

// The item's copy is there, under its caption in the folder it went to, exactly when the transaction that
// stored the copies committed.
bool copiesStored(const Session& session, const MoveRecord& record) {
    // Only the first copy, the moved item itself, is looked for, with the parent and caption from
    // the record; all copies are stored in one transaction, so its presence stands for all of
    // them.
    platform::Connection connection(session.connectionString(record.to));
    auto rows = connection.open(
        QStringLiteral("select count(*) from ClipboardItems where itemDeleted is null and lclipkey = ? and "
                       "lparentkey = ? and smenutext = ?"),
        {record.copies.front(), record.destinationParent, record.caption});
    return !rows.eof() && rows.value(0).toInt() > 0;
}

// The originals not removed yet: a removal that committed before the program ended is not done twice.
std::vector<ClipRecord> originalsLeft(const Session& session, const MoveRecord& record) {
    std::vector<qint32> keys;
    for (const MoveRecord::Source& source : record.sources)
        keys.push_back(source.key);
    platform::Connection connection(session.connectionString(record.from));
    std::vector<ClipRecord> left;
    // Keys are queried in groups of at most 500, so 1,200 sources take three queries of 500, 500
    // and 200.
    for (std::size_t from = 0; from < keys.size(); from += 500) {
        const std::vector<qint32> group(keys.begin() + static_cast<std::ptrdiff_t>(from),
                                        keys.begin() +
                                            static_cast<std::ptrdiff_t>(std::min(from + 500, keys.size())));
        for (auto rows =
                 connection.open(QStringLiteral("select lclipkey from ClipboardItems where itemDeleted is "
                                                "null and lclipkey in (") +
                                 keyList(group) + QLatin1Char(')'));
             !rows.eof(); rows.moveNext()) {
            ClipRecord row;
            row.lClipKey = rows.value(0).toInt();
            // The style is taken from the record's `hasBody`: text when the row had a body, folder
            // otherwise, as `DBDeleteClips` receives it.
            for (const MoveRecord::Source& source : record.sources)
                if (source.key == row.lClipKey)
                    row.bMenuStyle = source.hasBody ? kStyleText : kStyleFolder;
            left.push_back(row);
        }
    }
    return left;
}

} // namespace

MoveRecovery finishInterruptedMove(const Session& session, ItemDatabase& database,
                                   const MoveJournal& journal) {
    // `step` tells how far recovery got and goes into every log entry, including one for an
    // exception.
    qint16 step = 0;
    try {
        const Expected<std::optional<MoveRecord>> read = journal.read();
        if (!read) {
            logFailure(kSite, read.error().description, 0, step);
            return MoveRecovery::Failed;
        }
        if (!read->has_value())
            return MoveRecovery::NothingToDo;
        const MoveRecord& record = **read;
        const QString what = QStringLiteral("A move of \"%1\" (%2 items) from the %3 to the %4 database was "
                                            "interrupted; ")
                                 .arg(record.caption)
                                 .arg(record.sources.size())
                                 .arg(databaseName(record.from), databaseName(record.to));
        step = 1;
        // Without the copy the originals were never touched, so dropping the record is all that is
        // left.
        if (!copiesStored(session, record)) {
            journal.clear();
            logFailure(kSite,
                       what + QStringLiteral("nothing had been stored at the new place, so the items stay "
                                             "where they were."),
                       0, step);
            return MoveRecovery::Undone;
        }
        step = 2;
        const std::vector<ClipRecord> left = originalsLeft(session, record);
        step = 3;
        // An empty list means an earlier removal already committed; nothing is deleted and the
        // journal is still cleared.
        if (!left.empty() && !database.DBDeleteClips(left, record.from)) {
            logFailure(kSite,
                       what +
                           QStringLiteral("the originals could not be removed; the next start tries again."),
                       0, step);
            return MoveRecovery::Failed;
        }
        // The journal goes only once the originals are gone, so a crash before this line repeats a
        // removal that finds nothing left.
        journal.clear();
        logFailure(kSite,
                   what + QStringLiteral("it was completed: %1 originals were removed from the %2 database.")
                              .arg(left.size())
                              .arg(databaseName(record.from)),
                   0, step);
        return MoveRecovery::Completed;
    } catch (const std::exception& error) {
        logFailure(kSite, error, step);
    }
    return MoveRecovery::Failed;
}

} // namespace mivora
