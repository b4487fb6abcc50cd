#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora {
namespace platform {
class UserMessages;
}

/// The options read from options.dat: every setting, the three connection strings and whether the Shared
/// database is in use. One instance per process, created and initialised by the login window; nothing else
/// reads the file. The property names are those the rest of the program and the file's users know.
class clsOptionsRead {
public:
    static constexpr int kMaxSettingLines = 61;

    /// What `init` leaves the caller to do.
    enum class InitResult {
        Done,     ///< read (possibly only in part, after a logged failure)
        MustExit, ///< the file is missing: the message has been shown and the program must shut down
    };

    qint16 iIndent = 0;
    qint16 iAddLineNumbers = 0;
    qint16 iStartingNumber = 0;
    qint16 iSequence = 0;
    qint16 iKeySequence = 0;
    qint32 lUDPPort = 0;
    qint16 iSLAVERefreshLagSeconds = 0;
    qint32 lMemoryAllocation = 0;
    qint16 iopacity = 0;
    bool bEncryptionPersonalEnabled = false;
    bool bEncryptionSharedEnabled = false;
    bool bEncryptionSystemEnabled = false;
    bool bSharedUse = false;
    QString sSharedTechnology;
    QString sSharedDatabase;
    QString sSharedProvider;
    QString sSharedDataSource;
    QString sSharedUserID;
    QString sSharedPassword;
    QString sSharedPassphrase;
    /// How the Shared server's connection is encrypted (SharedTLSMode: require, verify-ca or verify-full)
    /// and the CA file a verifying mode trusts (SharedTLSCAFile); empty leaves the server library's default.
    QString sSharedTLSMode;
    QString sSharedTLSCAFile;
    QString sSharedActiveDBTechnology;
    QString sSharedActiveDBDatabase;
    QString sSharedActiveDBProvider;
    QString sSharedActiveDBDataSource;
    QString sSharedActiveDBUserID;
    QString sSharedActiveDBPassword;
    QString sSharedActiveDBPassphrase;
    QString sSharedActiveSynchonization;
    QString sPersonalTechnology;
    QString sPersonalDatabase;
    QString sPersonalProvider;
    QString sPersonalDataSource;
    QString sPersonalUserID;
    QString sPersonalPassword;
    QString sPersonalPassphrase;
    QString sSystemDBTechnology;
    /// The scheme new and re-saved item texts are enciphered with: empty or "RC4" (the one existing databases
    /// hold), or "XCHACHA20" (authenticated, key from the passphrase with Argon2id).
    QString sSharedEncryption;
    QString sPersonalEncryption;
    /// "KEYRING": the database's passphrase is read from the desktop's keyring (`mivora-admin passphrase
    /// store`), not from its PASSPHRASE key.
    QString sSharedPassphraseSource;
    QString sPersonalPassphraseSource;
    QString sSystemDatabase;
    QString sSystemProvider;
    QString sSystemDataSource;
    QString sSystemUserID;
    QString sSystemPassword;
    QString sSystemPassphrase;

    /// A line of the file that stopped the reading.
    struct BadLine {
        int lineNumber = 0; ///< counted from 1 over every line of the file, comments and blank lines included
        QString key;        ///< the line's key, upper-cased; empty when the line has no "="
        QString problem;    ///< what was wrong with it
        /// "line 7 (UDPPORT): Overflow", for messages and the log; never the line's value, which may be a
        /// password.
        QString describe() const;
    };

    /// Reads the options file, builds the connection strings, derives the encryption flags and verifies the
    /// Shared connection. A missing file shows "Problem reading the options.dat file" through `messages`
    /// (when given) and returns MustExit; any other failure is logged and leaves what was read so far. The
    /// file is read as UTF-8 when it is valid UTF-8, else as Windows-1252 (a file written on Windows).
    InitResult init(platform::UserMessages* messages = nullptr);

    /// The line that stopped the last `init`, if a line did.
    const std::optional<BadLine>& badLine() const { return m_badLine; }

    /// Whether a connection can be opened with the string; never reports anything.
    bool isConnectionGood(const QString& strConnection) const;
    /// With shared use asked for: tests the Shared connection and either turns shared use off or makes the
    /// Shared settings the active ones. Without shared use: nothing, and no value.
    std::optional<bool> verifyconnectionsauto();
    /// Why the Shared database asked for could not be opened, in the server's own words; empty when it
    /// opened or was not asked for.
    const QString& sharedRefusal() const { return m_sharedRefusal; }
    bool verifypersonalconnection() const;

    QString getSharedConnectionString() const { return m_sharedConnection; }
    QString getPersonalConnectionString() const { return m_personalConnection; }
    QString getSystemDBConnectionString() const { return m_systemConnection; }
    QString getSharedSlaveConnectionString() const { return m_sharedSlaveConnection; }
    QString getSharedActiveConnectionString() const { return m_sharedActiveConnection; }

    /// The file `init` reads: the data folder + "/options.dat".
    static QString optionsFilePath();

    /// The connection-string forms, exposed for the administration command, which must build strings exactly
    /// as the program does.
    static QString fileConnectionString(const QString& provider, const QString& dataSource,
                                        const QString& password);
    static QString serverConnectionString(const QString& provider, const QString& dataSource,
                                          const QString& database, const QString& user,
                                          const QString& password);
    static QString sharedServerConnectionString(const QString& provider, const QString& dataSource,
                                                const QString& database, const QString& user,
                                                const QString& password);

private:
    void readFile(const QString& path);
    void applySetting(const QString& key, const QString& value);
    void buildConnectionStrings();
    void readKeyringPassphrases();

    std::optional<BadLine> m_badLine;
    QStringList m_keys;
    QStringList m_values;
    QString m_sharedConnection;
    QString m_personalConnection;
    QString m_systemConnection;
    QString m_sharedSlaveConnection;
    QString m_sharedActiveConnection;
    QString m_sharedRefusal;
};

} // namespace mivora
