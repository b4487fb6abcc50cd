#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mivora {
struct Session;
class ItemTables;
class ItemDatabase;
namespace platform {
class Clipboard;
}
} // namespace mivora

namespace mivora::search {

/// The four commands of the Text Manipulation menu that work on a cell range copied from a spreadsheet (rows
/// ended by CR LF, cells separated by tabs) and leave their result in the working text: two find, for each
/// row, the item whose path or text holds all its cells; two reshape the rows. A command that cannot do its
/// work says why and leaves the working text as it was, so the clipboard keeps it.
class SpreadsheetTools {
public:
    static constexpr qint32 kFindItems = 801;       ///< "Find Items for Sheet Rows"
    static constexpr qint32 kJoinCells = 802;       ///< "Join Sheet Cells With Blanks"
    static constexpr qint32 kListFolderItems = 803; ///< "List Folder Items for Sheet Rows"
    static constexpr qint32 kMatchColumns = 805;    ///< "Match Second Column to First"
    static constexpr qsizetype kMaxListLines = 10001;

    static const QString kNotPlainText;

    SpreadsheetTools(Session& session, ItemTables& tables, ItemDatabase& database,
                     const platform::Clipboard& clipboard, std::function<void(const QString&)> showMessage);

    /// Runs one of the four commands on the working text.
    void run(qint32 key, QString& text);

    /// Each row's cells joined by single blanks; what follows the last line break is dropped.
    static QString JoinRowCells(const QString& text);
    /// Each row's second cell replaced by the first first-column cell that contains it; the number of the
    /// first row (from 1) that has no second cell when one has not.
    static QString MatchColumnValues(const QString& text, qsizetype* rowWithoutTab = nullptr);

    QString IdentifyItemForRows(const QString& text);
    /// Empty when the rows' folders hold more than `kMaxListLines` items.
    std::optional<QString> ListFolderItemsForRows(const QString& text);

private:
    /// The table row of the item a line's cells point at, or -1.
    qint32 matchRow(const QString& line);
    /// The texts of the items whose text is not cached, read once for a whole command.
    void readUncachedTexts();
    /// The items a row may match, highest table row first, with their texts upper-cased once per command.
    void indexCandidates();
    QString splitPath(qint32 row) const;

    Session& m_session;
    ItemTables& m_tables;
    ItemDatabase& m_database;
    const platform::Clipboard& m_clipboard;
    std::function<void(const QString&)> m_showMessage;

    std::unordered_map<qint32, QString> m_uncached; ///< by table row, as the item shows it
    bool m_read = false;

    /// Which three-character runs a text holds, hashed into a few bits: a text lacking a bit that a cell
    /// sets cannot hold that cell, which rules most items out before any text is searched.
    using Trigrams = std::array<quint64, 8>;
    static void addTrigrams(QStringView text, Trigrams& trigrams);

    /// An item as rows are matched against it: its upper-cased path and body joined by a tab, which no cell
    /// holds, so a cell found in the joined text is found in one of the two.
    struct Candidate {
        qint32 row = 0;
        QString upperPath;
        QString bodySource; ///< the body the upper-cased one was made from, to notice a body loaded since
        QString joined;
        bool hasText = false; ///< path or body not empty: what an empty cell occurs in
        Trigrams trigrams;    ///< of `joined`
    };
    void setBody(Candidate& candidate, const QString& body) const;
    std::vector<Candidate> m_candidates;
    bool m_indexed = false;
};

} // namespace mivora::search
