#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mivora::import {

/// A cell range as spreadsheet programs put it on the clipboard: rows ended by a line break, cells separated
/// by tabs, and a cell that holds a tab, a line break or a double quote written between double quotes with
/// its own quotes doubled.
class CopiedRange {
public:
    /// Reads the text: a line break is CR LF or LF, and one inside a quoted cell stays in the cell as LF.
    /// What follows the last line break is not a row (a copied range ends with one).
    static CopiedRange read(const QString& text);

    /// The rows' cells as copied, quotes undone.
    const QList<QStringList>& rows() const { return m_rows; }
    qsizetype rowCount() const { return m_rows.size(); }

private:
    QList<QStringList> m_rows;
};

/// What every cell goes through before use: tabs, backspaces, carriage returns and double quotes become
/// blanks, then blanks at both ends go. A line feed stays.
QString cleanCell(const QString& cell);

} // namespace mivora::import
