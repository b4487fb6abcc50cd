/*
 * Turns a parsed clipboard range into SheetEntry records under one of two layouts, taking the
 * width from row 0. Every row is cut or padded to that width and cleaned with cleanCell before
 * use, and single-cell rows may be passed over depending on whether a preview or an import asks.
 * IdentityHeaders reads row 0 as column names; FolderColumns treats every row as data and fills
 * empty cells from the row used before it.
 */
#include "organizer/import/SheetEntries.h"

#include <algorithm>

namespace mivora::import {

namespace {

bool isFolderHeader(const QString& header) {
    const QString upper = header.toUpper();
    return upper == QLatin1String("IDENTITY") || upper == QLatin1String("IDENTIFY");
}

/// The row's cells cut or padded to the column count, each cleaned.
QStringList cleanedCells(const QStringList& cells, qint32 columnCount) {
    QStringList cleaned;
    cleaned.reserve(columnCount);
    for (qint32 i = 0; i < columnCount; ++i)
        cleaned << (i < cells.size() ? cleanCell(cells[i]) : QString());
    return cleaned;
}

// Only a row of exactly one cell can be skipped, judged as copied, before cleaning; for the import
// an empty cell counts as all blanks, since all_of over no characters is true.
bool skipped(const QStringList& cells, SheetEntries::Purpose purpose) {
    if (cells.size() != 1)
        return false;
    if (purpose == SheetEntries::Purpose::Preview)
        return cells[0].isEmpty();
    return std::all_of(cells[0].cbegin(), cells[0].cend(), [](QChar c) { return c == u' '; });
}

} // namespace

bool isNoValue(const QString& value) {
    const QString upper = value.toUpper();
    return value.isEmpty() || upper == QLatin1String("N/A") || upper == QLatin1String("NA");
}

SheetEntries SheetEntries::build(const CopiedRange& range, ImportLayout layout, Purpose purpose) {
    SheetEntries result;
    const auto& rows = range.rows();
    if (rows.size() < 2)
        return result;
    // Counted in full width: a range of any size is read without a counter running over.
    result.columnCount = static_cast<qint32>(std::min<qsizetype>(rows[0].size(), INT32_MAX));
    if (result.columnCount == 1) {
        result.shape = Shape::SingleColumn;
        return result;
    }
    result.shape = Shape::Entries;
    const qint32 n = result.columnCount;

    if (layout == ImportLayout::IdentityHeaders) {
        const QStringList headers = cleanedCells(rows[0], n);
        std::vector<bool> folderColumn(static_cast<std::size_t>(n));
        for (qint32 c = 0; c < n; ++c)
            folderColumn[static_cast<std::size_t>(c)] = isFolderHeader(headers[c]);
        for (qsizetype r = 1; r < rows.size(); ++r) {
            if (skipped(rows[r], purpose))
                continue;
            ++result.usedRows;
            const QStringList cells = cleanedCells(rows[r], n);
            QStringList folders;
            for (qint32 c = 0; c < n; ++c)
                if (folderColumn[static_cast<std::size_t>(c)])
                    folders << cells[c];
            // A row gives one entry per non-folder column even when its value is empty, as
            // isNoValue filters later; a row of only folder columns counts in usedRows but gives
            // no entry.
            for (qint32 c = 0; c < n; ++c)
                if (!folderColumn[static_cast<std::size_t>(c)])
                    result.entries.push_back({static_cast<qint32>(r), folders, headers[c], cells[c]});
        }
        return result;
    }

    QStringList previous;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (skipped(rows[r], purpose))
            continue;
        ++result.usedRows;
        QStringList cells = cleanedCells(rows[r], n);
        // Leading cells left empty continue the folders of the row above; a row of tabs repeats it.
        if (!previous.isEmpty())
            for (qint32 c = 0; c < n; ++c)
                if (cells[c].isEmpty())
                    cells[c] = previous[c];
        // Every empty cell takes the one above, key and value included: after A, B, k, v the row
        // "", "", k2, "" becomes A, B, k2, v. With two columns the folder list is empty.
        result.entries.push_back({static_cast<qint32>(r), cells.mid(0, n - 2), cells[n - 2], cells[n - 1]});
        previous = std::move(cells);
    }
    return result;
}

} // namespace mivora::import
