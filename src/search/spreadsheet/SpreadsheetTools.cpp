/*
 * Runs text tools on rows copied from a spreadsheet, held in a command's working text. `run`
 * checks that the clipboard holds text, then does one of four things: joins each row's cells,
 * matches a second column against the first, finds the item each row describes, or lists every
 * item in the folders of the matched rows. For matching, the unloaded bodies are read once, and
 * one list of text and folder rows is built. Each entry holds its upper-cased path and body and a
 * 512-bit trigram filter, and each row's cells are then tested against it as substrings. Nothing
 * resets the read and index flags, so one tool object serves a single command.
 */
#include "search/spreadsheet/SpreadsheetTools.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "platform/Clipboard.h"
#include "platform/Database.h"
#include "store/Escaping.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

#include <QStringMatcher>

namespace mivora::search {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPathSeparator = QStringLiteral(" > ");

/// Blanks at both ends go; tabs and other white space stay, as they separate or fill cells.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

const QString SpreadsheetTools::kNotPlainText = QStringLiteral(
    "Only plain text can be used.  This function is used to identify the folder structure for items in the "
    "database.  To use this function, copy a cell range from Excel.  ");

SpreadsheetTools::SpreadsheetTools(Session& session, ItemTables& tables, ItemDatabase& database,
                                   const platform::Clipboard& clipboard,
                                   std::function<void(const QString&)> showMessage)
    : m_session(session), m_tables(tables), m_database(database), m_clipboard(clipboard),
      m_showMessage(std::move(showMessage)) {
}

void SpreadsheetTools::run(qint32 key, QString& text) {
    const platform::ClipboardContent content = m_clipboard.read();
    // Both the clipboard and the working text must hold text; otherwise the notice is shown and
    // the text stays as it was.
    if (content.kind != platform::ClipboardContent::Kind::Text || content.text.isEmpty() || text.isEmpty()) {
        m_showMessage(kNotPlainText);
        return;
    }
    switch (key) {
    case kFindItems:
        text = IdentifyItemForRows(text);
        return;
    case kJoinCells:
        text = JoinRowCells(text);
        return;
    case kListFolderItems:
        // When the folders hold too many items, the working text is left unchanged.
        if (auto listed = ListFolderItemsForRows(text))
            text = *listed;
        else
            m_showMessage(QStringLiteral("The folders of these rows hold more than %1 items, more than one "
                                         "list can take. The clipboard keeps its text.")
                              .arg(kMaxListLines));
        return;
    case kMatchColumns: {
        qsizetype rowWithoutTab = 0;
        // The reported row is counted from 1, and 0 means every row had two cells.
        const QString matched = MatchColumnValues(text, &rowWithoutTab);
        if (rowWithoutTab > 0)
            m_showMessage(
                QStringLiteral("Row %1 has no second cell: every row needs two cells separated by a "
                               "tab. The clipboard keeps its text.")
                    .arg(rowWithoutTab));
        else
            text = matched;
        return;
    }
    default:
        return;
    }
}

QString SpreadsheetTools::JoinRowCells(const QString& text) {
    // A copied cell range ends with a line break, so the last piece of the split is dropped. For
    // example, "a\tb\r\nc\r\n" gives "a\tb" and "c", which are joined back as "a b\r\nc" without a
    // final line break.
    QStringList lines = text.split(kCrLf);
    lines.removeLast();
    for (QString& line : lines)
        if (!line.isEmpty())
            line = trimBlanks(line).split(u'\t').join(u' ');
    return lines.join(kCrLf);
}

QString SpreadsheetTools::MatchColumnValues(const QString& text, qsizetype* rowWithoutTab) {
    QStringList lines = text.split(kCrLf);
    lines.removeLast();
    // Both lists are sized to the line count, so an empty line keeps its place as an empty output
    // line.
    QStringList firsts(lines.size());
    QStringList seconds(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QStringList cells = trimBlanks(lines[i]).split(u'\t');
        if (cells.size() < 2) {
            if (rowWithoutTab)
                *rowWithoutTab = i + 1;
            // The first row without a tab stops the tool: the whole text comes back unchanged and
            // the row number is reported.
            return text;
        }
        firsts[i] = cells[0];
        // The first cell is kept as written for the output, and an upper-cased copy is used for
        // comparing.
        seconds[i] = trimBlanks(cells[1].toUpper());
    }
    QStringList upperFirsts;
    for (const QString& first : firsts)
        upperFirsts << first.toUpper();
    // Each row takes the first cell of the earliest row whose first cell contains the row's second
    // cell; with no such row, it keeps its upper-cased second cell. For example, rows "Apple
    // pie\tpie" and "Pear\tAPPLE" both give "Apple pie".
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (qsizetype k = 0; k < lines.size(); ++k)
            // An empty second cell is found in the first non-empty first cell.
            if (!upperFirsts[k].isEmpty() && upperFirsts[k].contains(seconds[i])) {
                seconds[i] = firsts[k];
                break;
            }
    return seconds.join(kCrLf);
}

void SpreadsheetTools::readUncachedTexts() {
    if (m_read)
        return;
    m_read = true;
    // One reading of each database for the whole command instead of one query per row: a row's cells are
    // then looked for in memory, in the same upper-cased texts its path is compared with.
    QList<DbMode> modes{kModePersonal};
    // The shared database is read only when shared use is switched on.
    if (m_session.options.bSharedUse)
        modes << kModeShared;
    for (const DbMode mode : modes) {
        try {
            platform::Connection connection(m_session.connectionString(mode));
            auto rows = connection.open(ItemDatabase::currentBodiesQuery());
            for (; !rows.eof(); rows.moveNext()) {
                // A row is skipped when its key has no table row, its body is already loaded, or
                // its stored body is null.
                const qint32 row = m_tables.GetIndexFromClipKey(rows.value(0).toInt(), mode);
                if (row < 0 || m_tables.clip(row).bCached || rows.isNull(1))
                    continue;
                const ClipRecord& record = m_tables.clip(row);
                const QString stored = rows.value(1).toString();
                // Encrypted bodies are decrypted with the record's encryption value; all other
                // bodies are unescaped.
                m_uncached[row] = record.itemencrypted != 0
                                      ? m_database.CryptMemoText(true, mode, stored, record.itemencrypted)
                                      : UnescapeDBText(stored);
            }
        } catch (const std::exception& error) {
            // Texts that cannot be read are not looked in: matching relies on the paths for those items.
            logFailure(LogSite{QStringLiteral("DBTeam."), "PreloadFromDBOnSearchTerms"}, describe(error), 0,
                       1);
        }
    }
}

void SpreadsheetTools::addTrigrams(QStringView text, Trigrams& trigrams) {
    // Every run of three characters is hashed, so a text shorter than three adds nothing. The
    // three UTF-16 units are packed into 48 bits, multiplied, and the top 9 bits pick one of 512
    // bits: for example, bit 200 falls in word 3 at bit 8. Different runs can share a bit, so the
    // filter can rule a candidate out but never prove a match.
    for (qsizetype i = 2; i < text.size(); ++i) {
        const quint64 run = (quint64(text[i - 2].unicode()) << 32) | (quint64(text[i - 1].unicode()) << 16) |
                            text[i].unicode();
        const quint64 bit = (run * 0x9E3779B97F4A7C15ull) >> 55; // 0..511
        trigrams[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

void SpreadsheetTools::setBody(Candidate& candidate, const QString& body) const {
    candidate.bodySource = body;
    const QString upperBody = body.toUpper();
    // Cells come from splitting on tabs and so never contain one. A cell found in this joined text
    // therefore lies wholly in the path or wholly in the body.
    candidate.joined = candidate.upperPath + u'\t' + upperBody;
    candidate.hasText = !candidate.upperPath.isEmpty() || !upperBody.isEmpty();
    candidate.trigrams = {};
    addTrigrams(candidate.joined, candidate.trigrams);
}

void SpreadsheetTools::indexCandidates() {
    if (m_indexed)
        return;
    m_indexed = true;
    readUncachedTexts();
    // Upper-casing every path and body for every row was nearly all of the command's time; the table does
    // not change while the command runs, only bodies get loaded, and those are noticed where they are read.
    for (qint32 row = m_tables.ClipCount; row > m_tables.SystemItemBoundary; --row) {
        const ClipRecord& record = m_tables.clip(row);
        if (record.bMenuStyle != kStyleText && record.bMenuStyle != kStyleFolder)
            continue;
        Candidate candidate;
        candidate.row = row;
        candidate.upperPath = record.fullyQualifiedName.toString().toUpper();
        // A body already loaded is taken from the record; otherwise it comes from the preload. A
        // row with neither gets an empty body, so only its path can match.
        if (record.bCached) {
            setBody(candidate, record.mUserText);
        } else {
            const auto found = m_uncached.find(row);
            setBody(candidate, found == m_uncached.end() ? QString() : found->second);
        }
        m_candidates.push_back(std::move(candidate));
    }
}

qint32 SpreadsheetTools::matchRow(const QString& line) {
    indexCandidates();
    std::vector<QString> cells;
    // Cells are trimmed of blanks and upper-cased like the candidate text, so matching ignores
    // case.
    for (const QString& cell : line.split(u'\t'))
        cells.push_back(trimBlanks(cell).toUpper());
    // The longest cell first: it rules most items out soonest.
    std::sort(cells.begin(), cells.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    std::vector<QStringMatcher> matchers;
    Trigrams needed{};
    for (const QString& cell : cells) {
        matchers.emplace_back(cell, Qt::CaseSensitive);
        // needed collects the trigrams of every cell; a candidate must hold all of those bits
        // before it is tested further.
        addTrigrams(cell, needed);
    }
    const auto lacksTrigrams = [&needed](const Trigrams& held) {
        for (std::size_t i = 0; i < needed.size(); ++i)
            if ((held[i] & needed[i]) != needed[i])
                return true;
        return false;
    };

    for (Candidate& candidate : m_candidates) {
        ClipRecord& record = m_tables.clip(candidate.row);
        // A body loaded since the index was made (the folder listing loads its items' bodies) is the one
        // the item shows now.
        if (record.bCached && (record.mUserText.constData() != candidate.bodySource.constData() ||
                               record.mUserText.size() != candidate.bodySource.size()))
            setBody(candidate, record.mUserText);
        if (lacksTrigrams(candidate.trigrams))
            continue;
        bool all = true;
        for (std::size_t c = 0; c < cells.size() && all; ++c) {
            // An empty cell occurs in any text that is not empty.
            all = cells[c].isEmpty() ? candidate.hasText : matchers[c].indexIn(candidate.joined) >= 0;
        }
        if (!all)
            continue;
        // A matched body that came from the preload moves into the table record and is marked as
        // loaded, so later tools and exports see it without reading it again.
        if (!record.bCached) {
            const auto uncached = m_uncached.find(candidate.row);
            if (uncached != m_uncached.end()) {
                record.mUserText = uncached->second;
                record.bCached = true;
                m_uncached.erase(uncached);
            }
        }
        // The first candidate in row order that matches wins, which is the highest-numbered
        // matching row.
        return candidate.row;
    }
    return -1;
}

QString SpreadsheetTools::splitPath(qint32 row) const {
    // For example, a path "A > B > C" becomes "A\tB\tC", so each level fills its own cell.
    return m_tables.clip(row).fullyQualifiedName.toString().replace(kPathSeparator, QStringLiteral("\t"));
}

QString SpreadsheetTools::IdentifyItemForRows(const QString& text) {
    QStringList lines = text.split(kCrLf);
    for (QString& line : lines) {
        if (line.isEmpty())
            continue;
        const qint32 row = matchRow(line);
        if (row >= 0)
            line = splitPath(row) + u'\t' + m_tables.clip(row).sMenuText + u'\t' + line;
    }
    return lines.join(kCrLf);
}

std::optional<QString> SpreadsheetTools::ListFolderItemsForRows(const QString& text) {
    QStringList listed;
    for (const QString& line : text.split(kCrLf)) {
        if (line.isEmpty())
            continue;
        const qint32 match = matchRow(line);
        if (match < 0)
            continue;
        const ClipRecord found = m_tables.clip(match);
        // Asks the database to preload, by parent key, the keys and bodies of every item that
        // shares the matched item's parent, so the list below can show their bodies.
        m_database.PreloadOnParentKey(
            found.DBMode, QStringLiteral("select Clipboardmemo.lmemokey, Clipboardmemo.musertext from "
                                         "Clipboardmemo, clipboarditems where Clipboardmemo.lmemokey = "
                                         "clipboarditems.lclipkey and clipboarditems.lparentkey=") +
                              QString::number(found.lParentKey));
        // Every row with the same parent is listed, whatever its style, the match included. Two
        // lines matching in the same folder list that folder twice.
        for (qint32 row = m_tables.ClipCount; row > m_tables.SystemItemBoundary; --row) {
            const ClipRecord& record = m_tables.clip(row);
            if (record.lParentKey != found.lParentKey)
                continue;
            // The limit is checked before adding a line, so a list can reach kMaxListLines lines;
            // one line more ends the tool with nothing.
            if (listed.size() >= kMaxListLines)
                return std::nullopt;
            listed << splitPath(row) + u'\t' + record.sMenuText + u'\t' + record.mUserText;
        }
    }
    // Lines that match no item add nothing to the list.
    return listed.join(kCrLf);
}

} // namespace mivora::search
