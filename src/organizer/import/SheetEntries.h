#pragma once

#include "organizer/import/CopiedRange.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace mivora::import {

/// The two ways a copied range can describe folders and items (the positions of the import type list).
enum class ImportLayout : int {
    /// Every row is data: the cells before the last two are folders, outermost first; then key and value.
    FolderColumns = 0,
    /// Row 0 holds headers: "IDENTITY" (or "IDENTIFY") marks a folder column, any other header is a key.
    IdentityHeaders = 1,
};

/// One item a sheet describes: where it goes below the destination, its caption and its text.
struct SheetEntry {
    qint32 sourceRow = 0; ///< the row of the copied range it comes from
    QStringList folders;  ///< folder captions from the destination inwards
    QString key;
    QString value;
};

/// What a copied range gives under a layout, for the preview or for the import: the preview passes over only
/// rows that are empty as copied, the import also rows of nothing but blanks.
class SheetEntries {
public:
    enum class Purpose { Preview, Import };
    enum class Shape {
        Entries,      ///< `entries` holds what the range describes (possibly nothing)
        TooFewRows,   ///< fewer than two rows: nothing to preview or import
        SingleColumn, ///< row 0 has one cell: not a range copied from a spreadsheet
    };

    static SheetEntries build(const CopiedRange& range, ImportLayout layout, Purpose purpose);

    Shape shape = Shape::TooFewRows;
    qint32 columnCount = 0;
    /// The data rows that were used, in order; several entries may come from one row.
    qint32 usedRows = 0;
    std::vector<SheetEntry> entries;
};

/// True for a value that stores nothing: empty, or "N/A" or "NA" in any letter case.
bool isNoValue(const QString& value);

} // namespace mivora::import
