#pragma once

#include <QString>

namespace mivora::platform {
class Connection;
}

namespace mivora::store {

/// The two ways a text marked encrypted is stored: the old scheme every older program reads, and the modern,
/// authenticated one (see `clsEncryption::encipherModern`).
enum class TextScheme { Old, Modern };

/// Moves every enciphered text of an item database, current and earlier versions, to one scheme, in one
/// transaction: a text that cannot be deciphered, or that the old scheme cannot hold unchanged (characters
/// outside its code page), stops it with nothing changed.
class DatabaseReencipher {
public:
    struct Outcome {
        int converted = 0; ///< texts now under the chosen scheme that were not before
        int skipped = 0;   ///< texts of a key that also belongs to an item stored in clear, left as they are
    };
    /// Throws std::runtime_error (or `platform::DbError`) with a message for the user.
    static Outcome run(platform::Connection& connection, const QString& passphrase, TextScheme to);

    /// Clears the mark of every item, for a database without a passphrase: its texts were stored as they
    /// are, and the mark would make them garbage once a passphrase is set. Returns how many items changed.
    static int unmarkClearTexts(platform::Connection& connection);
};

} // namespace mivora::store
