#pragma once

#include "common/DbMode.h"
#include "common/Expected.h"

#include <QString>
#include <optional>
#include <vector>

namespace mivora {

class ItemDatabase;
class Session;

/// What a move from one database to the other is doing, kept in a file until it is over. The two databases
/// cannot share a transaction: a program that ends between storing the copies and removing the originals
/// would leave the items in both. The record is written inside the transaction that stores the copies,
/// before it commits, so whenever the copies exist it names them, and the next start finishes the move.
struct MoveRecord {
    struct Source {
        qint32 key = 0;
        bool hasBody = false;
    };
    DbMode from = kModeBuiltIn;
    DbMode to = kModeBuiltIn;
    QString caption;              ///< the moved item's caption, as stored at both places
    qint32 destinationParent = 0; ///< the folder it went to
    std::vector<Source> sources;  ///< every row at the old place, the item first
    std::vector<qint32> copies;   ///< the rows' keys at the new place, the item first
};

class MoveJournal {
public:
    /// The journal of the current profile, beside the options.
    MoveJournal();
    explicit MoveJournal(QString path);

    const QString& path() const { return m_path; }
    /// Stores `record` in place of any earlier one; the file is replaced whole, mode 0600.
    Expected<void> write(const MoveRecord& record) const;
    /// The record of a move that has not ended; none when there is none. A file that cannot be read as one
    /// gives an error, never an empty journal, so that nothing is decided on it.
    Expected<std::optional<MoveRecord>> read() const;
    void clear() const;

    static QString defaultPath();

private:
    QString m_path;
};

/// How the next start dealt with a move that the previous program left unfinished.
enum class MoveRecovery {
    NothingToDo,
    Completed, ///< the copies were stored: the originals still there were removed
    Undone,    ///< the copies had not been stored: the originals stay, nothing else to do
    Failed,    ///< a database could not be reached or refused: the record stays for the next start
};

/// Finishes or undoes the move `journal` records, before the item table is read, so that every moved item
/// is in exactly one database. Logs what it did (module "Shared.", procedure "FinishInterruptedMove").
MoveRecovery finishInterruptedMove(const Session& session, ItemDatabase& database,
                                   const MoveJournal& journal);

} // namespace mivora
