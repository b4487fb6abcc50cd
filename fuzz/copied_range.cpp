// The spreadsheet range reader: any text must read, and a range written as spreadsheet programs write it
// must read back cell for cell. Both layouts of the import are built from what was read.
#include "FuzzSupport.h"
#include "organizer/import/CopiedRange.h"
#include "organizer/import/SheetEntries.h"

#include <cstdlib>

using namespace mivora;
using namespace mivora::import;

namespace {

// A cell is quoted only when it holds a tab, a line break or a quote, with inner quotes doubled:
// a"b is written as "a""b".
QString written(const QString& cell) {
    if (!cell.contains(u'\t') && !cell.contains(u'\n') && !cell.contains(u'\r') && !cell.contains(u'"'))
        return cell;
    return u'"' + QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Builds all four sheets, two layouts times two purposes, and aborts when a sheet claims more used
// rows than were read or an entry points at a row outside the range.
void buildBoth(const CopiedRange& range) {
    for (auto layout : {ImportLayout::FolderColumns, ImportLayout::IdentityHeaders})
        for (auto purpose : {SheetEntries::Purpose::Preview, SheetEntries::Purpose::Import}) {
            const SheetEntries sheet = SheetEntries::build(range, layout, purpose);
            if (sheet.usedRows > range.rowCount())
                std::abort();
            for (const SheetEntry& e : sheet.entries) {
                if (e.sourceRow < 0 || e.sourceRow >= range.rowCount())
                    std::abort();
                (void)isNoValue(e.value);
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The first choice splits the runs: arbitrary text that only has to read without crashing, or
    // rows written as spreadsheets write them that must read back the same.
    if (in.ConsumeBool()) {
        const CopiedRange range = CopiedRange::read(fuzz::restText(in));
        for (const QStringList& row : range.rows())
            for (const QString& cell : row)
                (void)cleanCell(cell);
        buildBoth(range);
        return 0;
    }

    // One choice for the whole text: every row ends in CR LF or every row in LF.
    const bool crlf = in.ConsumeBool();
    QList<QStringList> rows;
    QString text;
    // At most 64 rows of 1 to 8 cells, each cell at most 64 bytes; rows stop as soon as the input
    // is used up.
    while (in.remaining_bytes() > 0 && rows.size() < 64) {
        QStringList row;
        const int cells = in.ConsumeIntegralInRange(1, 8);
        for (int c = 0; c < cells; ++c)
            row << fuzz::takeText(in, 64);
        QStringList cellsWritten;
        for (const QString& cell : row)
            cellsWritten << written(cell);
        // Every row, the last too, ends with a line end, so the range read must have exactly as
        // many rows as were built.
        text += cellsWritten.join(u'\t') + (crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        rows << row;
    }
    const CopiedRange range = CopiedRange::read(text);
    // A row count differing from the built rows aborts before any cell is compared, so the
    // indexing below stays within the range.
    if (range.rowCount() != rows.size())
        std::abort();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (range.rows()[r].size() != rows[r].size())
            std::abort();
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            // A line break inside a cell is LF in the program, whichever the clipboard used.
            if (range.rows()[r][c] !=
                QString(rows[r][c]).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                std::abort();
    }
    buildBoth(range);
    return 0;
}
