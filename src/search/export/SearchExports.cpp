#include "search/export/SearchExports.h"

#include "common/Session.h"
#include "platform/Database.h"
#include "search/TermSearch.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <functional>
#include <unordered_map>

namespace mivora {

namespace {

const QString kLevelSeparator = QStringLiteral(" > ");

/// The rows an export reads: the results, without the column breaks of the results popup.
std::vector<qint32> inputRows(const ItemTables& tables) {
    std::vector<qint32> rows;
    const qint32 last = std::min<qint32>(tables.SearchCount, tables.searchRowsStored() - 1);
    for (qint32 row = search::kFirstResultRow; row <= last; ++row)
        if (tables.search(row).bMenuStyle != kStyleColumnBreak)
            rows.push_back(row);
    return rows;
}

QString csvField(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1Char(' '));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

/// How many captions two folders' caption lists share, counted until it is known to be more than two.
int sharedCaptions(const QStringList& theirs, const QStringList& own) {
    int equal = 0;
    for (qsizetype a = 0; a + 1 < theirs.size(); ++a)
        for (qsizetype b = 0; b + 1 < own.size() && equal <= 2; ++b)
            if (theirs[a] == own[b])
                ++equal;
    return equal;
}

/// Both caption lists in one, each caption once, theirs first.
QString mergedCaptions(const QStringList& theirs, const QStringList& own) {
    QStringList merged;
    for (qsizetype a = 0; a + 1 < theirs.size(); ++a)
        if (!merged.contains(theirs[a]))
            merged << theirs[a];
    for (qsizetype b = 0; b + 1 < own.size(); ++b)
        if (!merged.contains(own[b]))
            merged << own[b];
    return merged.join(QLatin1Char('\t'));
}

/// The matrix export's layout: a column of bodies per folder with more than one result, under a column of the
/// captions the folder shares with similar folders, then a line for each result no column took.
class MatrixLayout {
public:
    MatrixLayout(std::vector<ClipRecord>& table, std::vector<qint32> rows,
                 std::function<void(qint32)> loadBody)
        : m_table(table), m_rows(std::move(rows)), m_loadBody(std::move(loadBody)), m_rowPaths(m_rows.size()),
          m_used(m_rows.size(), false) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_rowPaths[i] = record(i).fullyQualifiedName.toString();
            if (m_pathIndex.try_emplace(m_rowPaths[i], m_paths.size()).second)
                m_paths.push_back({m_rowPaths[i]});
        }
    }

    /// Folders holding enough of the same captions share one caption list, and with it one caption column.
    void groupFolders() {
        for (PathEntry& entry : m_paths)
            groupFolder(entry);
        for (const PathEntry& entry : m_paths)
            m_longest = std::max<qsizetype>(m_longest, entry.count);
        std::sort(m_paths.begin(), m_paths.end(), [](const PathEntry& a, const PathEntry& b) {
            return a.count != b.count ? a.count > b.count : a.path > b.path;
        });
    }

    /// The columns of the folders with more than one result, the folders with most first.
    void fillColumns() {
        QString previous;
        std::size_t captionColumn = 0;
        qsizetype captionCount = 0;
        for (const PathEntry& entry : m_paths) {
            if (entry.count < 2)
                break;
            const QString& list = m_groups[static_cast<std::size_t>(entry.group)];
            if (!previous.startsWith(list) || m_columns.empty()) {
                captionColumn = addCaptionColumn(list, captionCount);
                previous = list;
                cell(0, captionColumn) = entry.path;
            }
            m_columns.emplace_back();
            fillBodies(entry.path, captionColumn, captionCount, m_columns.size() - 1);
        }
    }

    /// The columns as lines, then the results no column took.
    QString text() {
        QStringList lines;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            QString line = SearchExports::splitPath(cell(0, c));
            for (qsizetype k = 1; k <= m_longest; ++k)
                line += QLatin1Char('\t') + SearchExports::cellText(cell(k, c));
            lines << line;
        }
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_used[i])
                continue;
            m_loadBody(m_rows[i]);
            lines << SearchExports::splitPath(m_rowPaths[i]) + QLatin1Char('\t') +
                         SearchExports::cellText(record(i).sMenuText) + QLatin1Char('\t') +
                         SearchExports::quotedBody(record(i).mUserText);
        }
        return lines.join(QStringLiteral("\r\n"));
    }

private:
    struct PathEntry {
        QString path;
        int count = 0;
        int group = -1;
    };

    ClipRecord& record(std::size_t i) { return m_table[static_cast<std::size_t>(m_rows[i])]; }

    /// Cell `k` of column `c`, row 0 being the header; the column grows to reach it.
    QString& cell(qsizetype k, std::size_t c) {
        QStringList& column = m_columns[c];
        while (column.size() <= k)
            column << QString();
        return column[k];
    }

    void groupFolder(PathEntry& entry) {
        QString captions;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rowPaths[i] == entry.path) {
                ++entry.count;
                captions += QLatin1Char('\t') + record(i).sMenuText;
            }
        const auto same = std::find(m_groups.begin(), m_groups.end(), captions);
        if (same != m_groups.end()) {
            entry.group = static_cast<int>(same - m_groups.begin());
            return;
        }
        const QStringList own = captions.split(QLatin1Char('\t'));
        for (std::size_t g = 0; g < m_groups.size() && entry.group < 0; ++g) {
            const QStringList theirs = m_groups[g].split(QLatin1Char('\t'));
            if (sharedCaptions(theirs, own) <= 2)
                continue;
            m_groups[g] = mergedCaptions(theirs, own);
            entry.group = static_cast<int>(g);
        }
        if (entry.group < 0 && entry.count > 1) {
            m_groups.push_back(captions);
            entry.group = static_cast<int>(m_groups.size()) - 1;
        }
    }

    /// A new column listing the captions of `list`; `captionCount` becomes their number.
    std::size_t addCaptionColumn(const QString& list, qsizetype& captionCount) {
        m_columns.emplace_back();
        const std::size_t column = m_columns.size() - 1;
        const QStringList parts = list.split(QLatin1Char('\t'));
        for (qsizetype k = 1; k < parts.size(); ++k)
            cell(k, column) = parts[k];
        captionCount = parts.size() - 1;
        m_longest = std::max(m_longest, captionCount);
        return column;
    }

    /// Column `c`: the bodies of the folder's results, each beside its caption in the caption column.
    void fillBodies(const QString& path, std::size_t captionColumn, qsizetype captionCount, std::size_t c) {
        cell(0, c) = path;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rowPaths[i] != path)
                continue;
            const QString caption = record(i).sMenuText.trimmed();
            // Two items of one folder with the same caption take the two places the caption list has for
            // it, so neither body is lost; only a caption the list has fewer places for overwrites.
            qsizetype found = -1;
            for (qsizetype k = 1; k <= captionCount; ++k) {
                if (cell(k, captionColumn).trimmed() != caption)
                    continue;
                if (found < 0)
                    found = k;
                if (cell(k, c).isEmpty()) {
                    found = k;
                    break;
                }
            }
            if (found < 0)
                continue;
            m_used[i] = true;
            m_loadBody(m_rows[i]);
            cell(found, c) = SearchExports::quotedBody(record(i).mUserText);
        }
    }

    std::vector<ClipRecord>& m_table;
    const std::vector<qint32> m_rows;
    const std::function<void(qint32)> m_loadBody;
    std::vector<QString> m_rowPaths;
    std::vector<PathEntry> m_paths;
    std::unordered_map<QString, std::size_t> m_pathIndex;
    std::vector<QString> m_groups;
    std::vector<QStringList> m_columns;
    std::vector<bool> m_used;
    qsizetype m_longest = 0;
};

} // namespace

QString SearchExports::quotedBody(const QString& body) {
    QString out = body;
    out.replace(QLatin1Char('"'), QLatin1Char('`'));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString SearchExports::cellText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString SearchExports::splitPath(const QString& path) {
    return cellText(path).replace(kLevelSeparator, QStringLiteral("\t"));
}

void SearchExports::ensureBody(qint32 row) {
    ClipRecord& record = m_tables.search(row);
    if (record.bCached)
        return;
    // A body that cannot be read stays empty and the line is still written; the next export tries again.
    m_database.DBGetMemoData(record);
}

QString SearchExports::ExportToTable(bool plainPath) {
    QStringList lines;
    for (qint32 row : inputRows(m_tables)) {
        const ClipRecord& record = m_tables.search(row);
        if (record.bMenuStyle != kStyleText)
            continue;
        ensureBody(row);
        const QString path = record.fullyQualifiedName.toString();
        lines << (plainPath ? cellText(path) : splitPath(path)) + QLatin1Char('\t') +
                     cellText(record.sMenuText) + QLatin1Char('\t') + quotedBody(record.mUserText);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString SearchExports::ExportToMatrix(const std::function<void(const QString&)>& showText) {
    if (showText)
        showText(QStringLiteral("Please Wait, sorting..."));
    std::vector<ClipRecord>& table = m_tables.searchRows();
    if (m_tables.SearchCount > search::kFirstResultRow)
        SortByMenuText(search::kFirstResultRow, m_tables.SearchCount, table);
    MatrixLayout layout(table, inputRows(m_tables), [this](qint32 row) { ensureBody(row); });
    layout.groupFolders();
    layout.fillColumns();
    return layout.text();
}

QString SearchExports::csvText() {
    const qint32 first = std::max(m_tables.SystemItemBoundary + 1, 0);
    const qint32 last = std::min<qint32>(m_tables.ClipCount, m_tables.clipRowsStored() - 1);
    std::vector<qint32> order;
    for (qint32 row = first; row <= last; ++row)
        if (m_tables.clip(row).bMenuStyle == kStyleText)
            order.push_back(row);
    // Deeper levels first; the live table keeps its order, since the Find window's ticked folders are rows.
    std::stable_sort(order.begin(), order.end(),
                     [&](qint32 a, qint32 b) { return m_tables.clip(a).iLevel > m_tables.clip(b).iLevel; });

    // The bodies not loaded yet, read in one statement per database rather than one per item.
    std::unordered_map<qint32, QString> stored[3]; // by mode number
    for (DbMode mode : {kModeShared, kModePersonal}) {
        const bool needed = std::any_of(order.begin(), order.end(), [&](qint32 row) {
            const ClipRecord& r = m_tables.clip(row);
            return r.DBMode == mode && !r.bCached;
        });
        if (!needed || (mode == kModeShared && !m_session.options.bSharedUse))
            continue;
        try {
            platform::Connection connection(m_session.connectionString(mode));
            auto rows = connection.open(ItemDatabase::currentBodiesQuery());
            for (; !rows.eof(); rows.moveNext())
                if (!rows.isNull(1))
                    stored[toNumber(mode)].emplace(rows.value(0).toInt(), rows.value(1).toString());
        } catch (const std::exception&) {
            // Bodies that cannot be read are written empty, as the menus show them.
        }
    }

    QString text;
    for (qint32 row : order) {
        const ClipRecord& r = m_tables.clip(row);
        QString body = r.mUserText;
        if (!r.bCached && (r.DBMode == kModeShared || r.DBMode == kModePersonal)) {
            const auto found = stored[toNumber(r.DBMode)].find(r.lClipKey);
            body = found == stored[toNumber(r.DBMode)].end() ? QString()
                   : r.itemencrypted != 0
                       ? m_database.CryptMemoText(true, r.DBMode, found->second, r.itemencrypted)
                       : UnescapeDBText(found->second);
        }
        QStringList folders = r.fullyQualifiedName.toString().split(kLevelSeparator);
        folders.removeLast();
        text += csvField(QString::number(r.lClipKey));
        for (const QString& folder : folders)
            text += QLatin1Char(',') + csvField(folder);
        text += QLatin1Char(',') + csvField(r.sMenuText) + QLatin1Char(',') + csvField(body) +
                QStringLiteral("\r\n");
    }
    return text;
}

Expected<void> SearchExports::ExportToCSVFile(const QString& path) {
    const QString text = csvText();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return Error{file.errorString()};
    // The export holds enciphered items in clear: before it takes the name, nobody else may read it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.commit())
        return Error{file.errorString()};
    return {};
}

} // namespace mivora
