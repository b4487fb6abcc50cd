#include "organizer/import/CopiedRange.h"

namespace mivora::import {

namespace {

constexpr QChar kTab = u'\t';
constexpr QChar kQuote = u'"';
constexpr QChar kCr = u'\r';
constexpr QChar kLf = u'\n';

/// Length of the line break at `at` (CR LF or LF), 0 when there is none.
qsizetype lineBreakAt(const QString& text, qsizetype at) {
    if (at < text.size() && text[at] == kLf)
        return 1;
    if (at + 1 < text.size() && text[at] == kCr && text[at + 1] == kLf)
        return 2;
    return 0;
}

/// Reads a quoted cell from its opening quote. Returns false, leaving `cell` and `at` alone, when no closing
/// quote follows: such a cell was never quoted and is read as it stands.
bool readQuoted(const QString& text, qsizetype& at, QString& cell) {
    QString value;
    qsizetype i = at + 1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == kQuote) {
            if (i + 1 < text.size() && text[i + 1] == kQuote) {
                value += kQuote;
                i += 2;
                continue;
            }
            cell = value;
            at = i + 1;
            return true;
        }
        if (const qsizetype brk = lineBreakAt(text, i); brk == 2) {
            value += kLf; // one line end inside the program's cells, whatever the clipboard used
            i += brk;
            continue;
        }
        value += c;
        ++i;
    }
    return false;
}

} // namespace

CopiedRange CopiedRange::read(const QString& text) {
    CopiedRange range;
    QStringList row;
    QString cell;
    qsizetype i = 0;
    bool cellStart = true;
    while (i < text.size()) {
        if (cellStart && text[i] == kQuote && readQuoted(text, i, cell)) {
            cellStart = false;
            continue;
        }
        cellStart = false;
        const QChar c = text[i];
        if (c == kTab) {
            row << cell;
            cell.clear();
            cellStart = true;
            ++i;
        } else if (const qsizetype brk = lineBreakAt(text, i)) {
            row << cell;
            cell.clear();
            range.m_rows << row;
            row.clear();
            cellStart = true;
            i += brk;
        } else {
            // Text after a closing quote belongs to the cell too: nothing is dropped.
            cell += c;
            ++i;
        }
    }
    return range;
}

QString cleanCell(const QString& cell) {
    QString cleaned = cell;
    for (QChar& c : cleaned)
        if (c == kTab || c == QChar(8) || c == kCr || c == kQuote)
            c = u' ';
    // Only blanks go at the ends; a line feed is part of the text.
    qsizetype first = 0;
    qsizetype last = cleaned.size();
    while (first < last && cleaned[first] == u' ')
        ++first;
    while (last > first && cleaned[last - 1] == u' ')
        --last;
    return cleaned.mid(first, last - first);
}

} // namespace mivora::import
