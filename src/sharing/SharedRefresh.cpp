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
constexpr qint32 kMarkReread = 5;

} // namespace

SharedRefresh::SharedRefresh(Session& session, ItemTables& tables, ItemDatabase& database, MenuBuilder& menus)
    : m_session(session), m_tables(tables), m_database(database), m_menus(menus),
      m_point(database.sharedLoadedUpTo().isValid() ? database.sharedLoadedUpTo()
                                                    : ItemDatabase::zeroDate()) {
}

SharedRefresh::~SharedRefresh() = default;

platform::Connection* SharedRefresh::keptConnection() {
    if (m_connection)
        return m_connection.get();
    try {
        const QString connectionString = m_session.connectionString(kModeShared);
        if (platform::parseConnectionString(connectionString).engine != platform::Engine::Postgres)
            return nullptr;
        m_connection = std::make_unique<platform::Connection>(connectionString);
    } catch (const std::exception&) {
        // The reads open their own connections and report what fails.
    }
    return m_connection.get();
}

SharedRefresh::Content SharedRefresh::contentOf(const ClipRecord& row) {
    return {row.sMenuText, row.lParentKey, row.bMenuStyle,   row.iTextOrTemplate,
            row.iLevel,    row.iversion,   row.itemencrypted};
}

void SharedRefresh::rememberTable() {
    for (qint32 row = m_tables.SystemItemBoundary + 1; row <= m_tables.ClipCount; ++row) {
        const ClipRecord& record = m_tables.clip(row);
        if (record.DBMode == kModeShared)
            m_known[record.lClipKey] = contentOf(record);
    }
    m_remembered = true;
}

std::optional<QDateTime> SharedRefresh::newestChangeTime() {
    if (m_connection) {
        try {
            return m_database.readLastUpdateDateTime(kModeShared, m_connection.get());
        } catch (const std::exception&) {
            // Kept from an earlier tick, it may have outlived a server restart: try once with a new one.
            m_connection.reset();
        }
    }
    try {
        return m_database.readLastUpdateDateTime(kModeShared, keptConnection());
    } catch (const std::exception& error) {
        m_connection.reset();
        logFailure(LogSite{QStringLiteral("DBTeam."), "GetLastUpdateDateTime"}, error, 1);
    }
    return std::nullopt;
}

std::optional<qint64> SharedRefresh::rowsInWindow(const QDateTime& from, const QDateTime& to) {
    try {
        const QString d = m_session.dateDelimiter(kModeShared);
        std::optional<platform::Connection> own;
        platform::Connection& connection =
            m_connection ? *m_connection : own.emplace(m_session.connectionString(kModeShared));
        auto rows = connection.open(
            QStringLiteral("select count(*) from ClipboardItems where itemDeleted is null and "
                           "lastupdatedatetime >= ") +
            d + platform::sqlDateTime(from) + d + QStringLiteral(" and lastupdatedatetime <= ") + d +
            platform::sqlDateTime(to) + d);
        if (!rows.eof())
            return rows.value(0).toLongLong();
    } catch (const std::exception& error) {
        m_connection.reset();
        logFailure(LogSite{QStringLiteral("DBTeam."), "DBLoadKXToMemory"}, error, 11);
    }
    return std::nullopt;
}

RefreshResult SharedRefresh::tick() {
    RefreshResult result;
    if (!m_session.options.bSharedUse)
        return result;
    result.ran = true;
    if (!m_remembered)
        rememberTable();

    const QDateTime previous = m_point;
    const std::optional<QDateTime> newest = newestChangeTime();
    if (!newest) {
        // Unreachable: from the zero date the next tick that gets through re-reads every live row.
        m_point = ItemDatabase::zeroDate();
        return result;
    }
    const QDateTime from =
        previous > ItemDatabase::zeroDate() ? previous.addSecs(-kOverlapSeconds) : ItemDatabase::zeroDate();
    const QDateTime to = *newest;
    if (!m_database.DBLoadKXToMemory(
            true, ItemDatabase::sharedLoadQuery(m_session.dateDelimiter(kModeShared), from, to), kModeShared,
            m_connection.get()))
        m_connection.reset();

    qint64 marked = 0;
    for (qint32 row = 0; row <= m_tables.ClipCount; ++row) {
        ClipRecord& record = m_tables.clip(row);
        if (record.DBMode != kModeShared || (record.bUndo != kMarkNew && record.bUndo != kMarkReread))
            continue;
        ++marked;
        const bool isNew = record.bUndo == kMarkNew;
        record.bUndo = 0;
        const Content content = contentOf(record);
        auto known = m_known.find(record.lClipKey);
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

    // The load reports no failure of its own, so count the window afterwards. Unreadable: start over from the
    // zero date, as after any failure to reach the database. More rows than were read (the load stopped
    // early, or rows arrived in the window meanwhile): read the same window again next time rather than move
    // past them.
    const std::optional<qint64> expected = rowsInWindow(from, to);
    if (!expected) {
        m_point = ItemDatabase::zeroDate();
        return result;
    }
    if (*expected > marked)
        return result;
    m_point = to;
    result.reached = true;
    return result;
}

} // namespace mivora
