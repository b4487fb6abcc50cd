#pragma once

#include "menus/hotkeys/KeyBindings.h"
#include "store/ItemDatabase.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace mivora {
namespace platform {
class HotKeyService;
class UserMessages;
} // namespace platform

/// The hot keys of systemkeys.dat: which combination runs which program function. One instance per process,
/// created by the main window's start-up work; it registers every valid combination with the hot-key service
/// and answers the two lookups the rest of the program needs. The names of the procedures are those the
/// program has always used.
class clsKeyRegister : public KeyBindings {
public:
    static constexpr int kMaxEntries = 50;

    /// What `init` leaves the caller to do.
    enum class InitResult {
        Done,     ///< read and registered; lines that could not be registered have been reported
        MustExit, ///< the file could not be read: the message has been shown and the program must shut down
    };

    /// One line of the file. Position 0 of the table is never filled.
    struct Entry {
        QString functionName; ///< upper case
        QString combination;  ///< upper case, as written
        qint32 hotKeyId = -1; ///< -1 while the combination is not registered (invalid, or never reached)
        qint32 keyCode = 0;   ///< the virtual-key code, 0 when invalid
        int line = 0;         ///< line number in the file, from 1
    };

    /// A combination read by the key-file grammar.
    struct Combination {
        bool valid = false;
        quint32 modifiers = 0; ///< HotKeyService::kControl and kAlt
        qint32 keyCode = 0;
        QString problem;        ///< why an invalid combination is one, in plain words
        qint32 errorNumber = 0; ///< the error number a bad function-key number is logged with
    };

    explicit clsKeyRegister(platform::HotKeyService& service);

    /// Creation: `readkeysfromfile`, then `RegisterGlobalKeys`. When the file cannot be read, shows the full
    /// path followed by " not found." through `messages` (when given), registers nothing and returns
    /// MustExit: the caller then shuts the program down. Entries beyond the first 50 and lines that could not
    /// be registered are told in one message (each is in the error log too) and the program goes on.
    InitResult init(platform::UserMessages* messages = nullptr);

    /// Reads the key file into the table; false when it cannot be read (missing file or folder, a read
    /// error). Only the first 50 entries are held; the others are counted and logged.
    bool readkeysfromfile();
    /// Registers every valid combination of the table. Each line that cannot be registered (a combination
    /// that is not one, or one the system refuses) is logged and noted in `problems`; the lines after it
    /// still register. A desktop that takes no key at all (it gives a binding note) is noted once, with its
    /// note, instead of once per key.
    void RegisterGlobalKeys();

    /// Entries of the file beyond the first 50, which are ignored.
    int ignoredEntries() const { return m_ignoredEntries; }
    /// One line per entry that could not be registered: the line number, the entry and the reason.
    const QStringList& problems() const { return m_problems; }
    /// Unregisters every registered combination and releases its identifier; failures are ignored.
    void unregisterhotkeys();

    /// The function of the first entry whose key code equals `keyCode` (the modifiers play no part); empty
    /// when none.
    QString getProgramFunction(qint32 keyCode) const override;
    /// The combination of the first entry named `programFunction` (any case), in lower case; empty when none.
    QString getKeyCombo(const QString& programFunction) const override;

    /// The overview of all hot keys shown at start-up and on request: the version text, " Hot Keys", and one
    /// line "[combination] label" per program function, CR LF line breaks. Where the desktop assigned a
    /// trigger of its own, the line shows that one, and what the desktop said about the bindings ends the
    /// text.
    QString hotKeySummary(const QString& versionText) const;

    /// Reads a combination; an invalid one says why.
    static Combination parseCombination(const QString& combination);

    /// The file `readkeysfromfile` reads: the data folder + "/systemkeys.dat".
    static QString keysFilePath();

    /// Positions 1 to `entryCount()` hold the file's entries.
    int entryCount() const { return static_cast<int>(m_entries.size()) - 1; }
    const Entry& entry(int position) const { return m_entries.at(position); }

private:
    qint32 atomFor(const QString& text);

    platform::HotKeyService& m_service;
    std::vector<Entry> m_entries{Entry{}};
    int m_ignoredEntries = 0;
    QStringList m_problems;
    QStringList m_atoms; // index + kFirstAtom is the identifier of the text
};

} // namespace mivora
