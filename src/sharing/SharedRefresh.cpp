/*
 * Reads changed Shared rows from the server into the item tables and reports what was added or
 * changed to the menus and the listener. The place reached is a server change mark when one can be
 * read, otherwise a change time. `tick` reads on this thread through a kept PostgreSQL connection
 * and retries once on a new one. `work` packages the same read for another thread with copies of
 * the place and settings, and returns `apply` to run afterwards. `apply` stores the rows and
 * compares each marked row with the remembered content to skip overlap re-reads. It logs any
 * failure and moves the place only when a window was read completely.
 */
#include "sharing/SharedRefresh.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "platform/Database.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

namespace {

// The change markers the reload leaves on rows.
constexpr qint32 kMarkNew = 4;
// `apply` resets each marker it handles to 0, so a row is reported once per load.
constexpr qint32 kMarkReread = 5;

const QString kModule = QStringLiteral("DBTeam.");

} // namespace

// Assignment: a later failure in the same window replaces an earlier one.
void SharedRefresh::Window::failed(const char* procedure, qint16 step, const std::exception& error) {
    failure = Failure{procedure, step, describe(error), numberOf(error)};
}

// The place starts where the database last loaded; an invalid time becomes the zero date, so the
// first read covers every live row.
SharedRefresh::SharedRefresh(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus)
    : m_session(session), m_tables(tables), m_database(database),
      m_menus(menus), m_place{database.sharedLoadedMark(), database.sharedLoadedUpTo().isValid()
                                                               ? database.sharedLoadedUpTo()
                                                               : ItemDatabase::zeroDate()} {
}

SharedRefresh::~SharedRefresh() = default;

// Returns null for a non-PostgreSQL database and also when opening fails; callers then open a
// connection for one read only.
platform::Connection* SharedRefresh::keptConnection() {
    if (m_connection)
        return m_connection.get();
    try {
        const QString connectionString = m_session.connectionString(kModeShared);
        if (platform::parseConnectionString(connectionString).engine != platform::Engine::Postgres)
            return nullptr;
        m_connection = std::make_unique<platform::Connection>(connectionString);
    } catch (const std::exception&) {
        // The read opens its own connection and reports what fails.
    }
    return m_connection.get();
}

SharedRefresh::Content SharedRefresh::contentOf(const ClipRecord& row) {
    return {row.sMenuText, row.lParentKey, row.bMenuStyle,   row.iTextOrTemplate,
            row.iLevel,    row.iversion,   row.itemencrypted};
}

// Snapshots the content of the Shared items above the system boundary once, before the first
// apply, so a first overlap re-read of an unchanged row is recognised.
void SharedRefresh::rememberTable() {
    for (qint32 row = m_tables.SystemItemBoundary + 1; row <= m_tables.ClipCount; ++row) {
        const ClipRecord& record = m_tables.clip(row);
        if (record.DBMode == kModeShared)
            m_known[record.lClipKey] = contentOf(record);
    }
    m_remembered = true;
}

SharedRefresh::Window SharedRefresh::read(platform::Connection& connection, const Place& from,
                                          const QString& delimiter) {
    Window window;
    std::optional<QString> mark;
    try {
        // Read before the rows, so that every transaction before the mark has ended when they are read.
        mark = ItemDatabase::readChangeMark(connection);
    } catch (const std::exception& error) {
        window.failed("GetLastUpdateDateTime", 1, error);
        // A mark-based place is kept on failure; a time-based place restarts from the zero date.
        window.startOver = from.mark.isEmpty();
        return window;
    }
    // With no mark available the read falls back to the time window.
    if (!mark)
        return readByTime(connection, from, delimiter);
    // The old time is carried along in case a later read has to fall back to time.
    window.next = Place{*mark, from.time};
    try {
        window.rows =
            ItemDatabase::readLoadedRows(connection, ItemDatabase::sharedChangedSinceQuery(from.mark));
        // One statement: the rows come whole or not at all.
        window.complete = true;
    } catch (const std::exception& error) {
        window.failed("DBLoadKXToMemory", 1, error);
    }
    return window;
}

SharedRefresh::Window SharedRefresh::readByTime(platform::Connection& connection, const Place& from,
                                                const QString& d) {
    Window window;
    QDateTime to;
    try {
        to = ItemDatabase::newestChangeTime(connection);
    } catch (const std::exception& error) {
        // Unreachable: from the zero date the next read that gets through re-reads every live row.
        window.failed("GetLastUpdateDateTime", 1, error);
        window.startOver = true;
        return window;
    }
    const QDateTime zero = ItemDatabase::zeroDate();
    // Starts `kOverlapSeconds` before the last end to re-read rows stamped around it; `apply`
    // drops those whose content is unchanged. Nothing is subtracted from the zero date.
    const QDateTime start = from.time > zero ? from.time.addSecs(-kOverlapSeconds) : zero;
    window.next = Place{QString(), to};
    try {
        window.rows = ItemDatabase::readLoadedRows(connection, ItemDatabase::sharedLoadQuery(d, start, to));
    } catch (const std::exception& error) {
        window.failed("DBLoadKXToMemory", 1, error);
        return window;
    }
    // More rows in the window than were read (rows arrived in it meanwhile): read the same window again next
    // time rather than move past them.
    try {
        auto rows = connection.open(
            QStringLiteral("select count(*) from ClipboardItems where itemDeleted is null and "
                           "lastupdatedatetime >= ") +
            d + platform::sqlDateTime(start) + d + QStringLiteral(" and lastupdatedatetime <= ") + d +
            platform::sqlDateTime(to) + d);
        // Example: 12 live rows counted in the window but 10 read leaves it incomplete, so the
        // place stays; an empty count result also counts as incomplete.
        window.complete = !rows.eof() && rows.value(0).toLongLong() <= qint64(window.rows.size());
    } catch (const std::exception& error) {
        window.failed("DBLoadKXToMemory", 11, error);
        window.startOver = true;
    }
    return window;
}

RefreshResult SharedRefresh::tick() {
    RefreshResult result;
    // The result then has `ran` false and nothing is read.
    if (!m_session.options.bSharedUse)
        return result;
    const QString delimiter = m_session.dateDelimiter(kModeShared);
    Window window;
    try {
        if (platform::Connection* kept = keptConnection()) {
            window = read(*kept, m_place, delimiter);
            if (window.failure) {
                // Kept from an earlier tick, it may have outlived a server restart: try once with a new one.
                m_connection.reset();
                if (platform::Connection* fresh = keptConnection())
                    window = read(*fresh, m_place, delimiter);
            }
        } else {
            // This connection lasts for this tick only.
            platform::Connection own(m_session.connectionString(kModeShared));
            window = read(own, m_place, delimiter);
        }
    } catch (const std::exception& error) {
        window.failed("GetLastUpdateDateTime", 1, error);
        window.startOver = m_place.mark.isEmpty();
    }
    // Any failure drops the kept connection so the next tick starts on a fresh one.
    if (window.failure)
        m_connection.reset();
    return apply(std::move(window));
}

platform::DatabaseNotifications::Work SharedRefresh::work() {
    if (!m_session.options.bSharedUse)
        return {};
    // Copies: the work runs on another thread and must not read this object there.
    const Place from = m_place;
    const QString delimiter = m_session.dateDelimiter(kModeShared);
    const QString connectionString = m_session.connectionString(kModeShared);
    return [this, from, delimiter, connectionString](platform::Connection* given) -> std::function<void()> {
        // A shared pointer lets the copyable continuation carry the rows without copying them, and
        // `apply` moves them out.
        auto window = std::make_shared<Window>();
        try {
            std::optional<platform::Connection> own;
            // With no connection given, one is opened for this read and closed when the scope
            // ends.
            platform::Connection& connection = given ? *given : own.emplace(connectionString);
            *window = read(connection, from, delimiter);
        } catch (const std::exception& error) {
            window->failed("GetLastUpdateDateTime", 1, error);
            window->startOver = from.mark.isEmpty();
        }
        // The continuation captures `this`, so this object must outlive it.
        return [this, window] { apply(std::move(*window)); };
    };
}

RefreshResult SharedRefresh::apply(Window window) {
    RefreshResult result;
    // `ran` is set even when the read failed, since rows may still be stored and reported.
    result.ran = true;
    if (!m_remembered)
        rememberTable();
    m_database.storeLoadedRows(window.rows, true, kModeShared);

    for (qint32 row = 0; row <= m_tables.ClipCount; ++row) {
        ClipRecord& record = m_tables.clip(row);
        // Only rows whose markers were left by the store above are handled; every other row is
        // skipped.
        if (record.DBMode != kModeShared || (record.bUndo != kMarkNew && record.bUndo != kMarkReread))
            continue;
        const bool isNew = record.bUndo == kMarkNew;
        record.bUndo = 0;
        const Content content = contentOf(record);
        auto known = m_known.find(record.lClipKey);
        // Example: a row re-read because of the overlap, with the same text, level and version as
        // remembered, is skipped; a changed version is reported as changed.
        if (!isNew && known != m_known.end() && known->second == content)
            continue; // read again only because the windows overlap
        m_known[record.lClipKey] = content;
        if (isNew) {
            // Rows arrive in level order, so a new folder's entry (and popup) exists before its children's.
            m_menus.AddUpdateToMenu(row, false, 0, m_tables.clipRows());
            result.added.push_back(record.lClipKey);
            if (m_listener)
                m_listener->NotifiedOfNewItem(row, kModeShared);
        } else {
            m_menus.itemUpdated(row);
            result.changed.push_back(record.lClipKey);
            if (m_listener)
                m_listener->NotifiedOfChangedItem(row, kModeShared);
        }
    }

    if (window.failure) {
        const auto& failure = *window.failure;
        logFailure(LogSite{kModule, QString::fromLatin1(failure.procedure)}, failure.description,
                   failure.number, failure.step);
        // Restarting from the zero date makes the next successful read reload every live row, and
        // `m_known` filters out the unchanged ones.
        if (window.startOver)
            m_place = Place{QString(), ItemDatabase::zeroDate()};
        return result;
    }
    // An incomplete window without failure keeps the place, so the same window is read again next
    // time.
    if (window.complete) {
        m_place = window.next;
        result.reached = true;
    }
    return result;
}

} // namespace mivora
