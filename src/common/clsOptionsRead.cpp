/*
 * Reads options.dat into the settings object and derives from it what the rest of the program
 * uses. init runs the steps in a fixed order: readFile decodes the file and hands each KEY=value
 * line to applySetting, buildConnectionStrings turns the settings into the three connection
 * strings, readKeyringPassphrases may replace passphrases from the keyring, the encryption flags
 * follow the passphrases, and verifyconnectionsauto tests the Shared connection. A failing step
 * throws a Failure that init logs with the step reached; readFile first records the offending line
 * in m_badLine, so the log names the line and not only the raw error.
 */
#include "common/clsOptionsRead.h"

#include "common/ErrorLog.h"
#include "platform/Codepage.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/UserMessages.h"
#include "platform/crypto/Keyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <limits>

namespace mivora {
namespace {

using namespace errors;

// Whole numbers with an optional sign; fractions, separators and inner blanks are not numbers here.
template <typename T> T toNumber(const QString& value) {
    // Anchored at both ends, so "+7" and "-12" pass while "1.5", "1,000" and "7 8" are type
    // mismatches; values reach here already trimmed.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(value).hasMatch())
        throw Failure(kTypeMismatch, QStringLiteral("Type mismatch"));
    bool ok = false;
    // toLongLong fails on more digits than a qlonglong holds, which is reported as an overflow
    // like an out-of-range value.
    const qlonglong number = value.toLongLong(&ok);
    // The range is that of the target type: "40000" for a qint16 setting is above 32767 and throws
    // Overflow, while for a qint32 setting it is accepted.
    if (!ok || number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        throw Failure(kOverflow, QStringLiteral("Overflow"));
    return static_cast<T>(number);
}

// Files written on Windows are in its ANSI code page; a byte sequence that is not UTF-8 can only be that.
QString decodeOptionsText(const QByteArray& bytes) {
    QByteArrayView content(bytes);
    // A UTF-8 byte order mark is dropped before either decoding, so it never becomes part of the
    // first key.
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    // Stateless, so one decode call covers the whole content and hasError reports any invalid
    // sequence in it; a file of plain ASCII decodes the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(content);
    if (!utf8.hasError())
        return text;
    // A lone byte such as 0xE9 is not valid UTF-8, so a file carrying it is decoded through the
    // code page instead, from the content after any byte order mark.
    return platform::codepage::toUnicode(content);
}

} // namespace

QString clsOptionsRead::BadLine::describe() const {
    // The multi-argument arg fills %2 and %3 in one pass, so a percent sign in the key cannot be
    // taken for a placeholder by a later substitution.
    return key.isEmpty() ? QStringLiteral("line %1: %2").arg(lineNumber).arg(problem)
                         : QStringLiteral("line %1 (%2): %3").arg(lineNumber).arg(key, problem);
}

QString clsOptionsRead::optionsFilePath() {
    return platform::Paths::dataFolder() + QStringLiteral("/options.dat");
}

QString clsOptionsRead::fileConnectionString(const QString& provider, const QString& dataSource,
                                             const QString& password) {
    // The blanks around "Data Source =" and before ";Jet OLEDB" are part of the form; every caller
    // gets this exact text, so changing it changes the strings they build too.
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source = ") + dataSource +
           QStringLiteral(" ;Jet OLEDB:Database Password=") + password + QStringLiteral(";");
}

QString clsOptionsRead::serverConnectionString(const QString& provider, const QString& dataSource,
                                               const QString& database, const QString& user,
                                               const QString& password) {
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source = ") + dataSource +
           QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";User Id=") + user +
           QStringLiteral(";Password=") + password + QStringLiteral(";");
}

QString clsOptionsRead::sharedServerConnectionString(const QString& provider, const QString& dataSource,
                                                     const QString& database, const QString& user,
                                                     const QString& password) {
    // Providers are compared upper-cased, so "sqloledb" in the file takes the same form as
    // "SQLOLEDB".
    const QString kind = provider.toUpper();
    if (kind == QLatin1String("SQLOLEDB"))
        return serverConnectionString(provider, dataSource, database, user, password);
    // These providers take UId and pwd, with the catalog before the data source.
    if (kind == QLatin1String("SQLNCLI") || kind == QLatin1String("SQLNCLI10"))
        return QStringLiteral("Provider=") + provider + QStringLiteral(";Initial Catalog=") + database +
               QStringLiteral(";Data Source=") + dataSource + QStringLiteral(";UId=") + user +
               QStringLiteral(";pwd=") + password + QStringLiteral(";");
    // Any other provider gets the server form's keys, but with "Data Source=" written without
    // blanks.
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source=") + dataSource +
           QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";User Id=") + user +
           QStringLiteral(";Password=") + password + QStringLiteral(";");
}

clsOptionsRead::InitResult clsOptionsRead::init(platform::UserMessages* messages) {
    // step tells the log how far init got: 2 reading the file, 5 building connection strings, 7
    // reading the keyring, 8 setting the flags, 9 verifying the Shared connection.
    qint16 step = 1;
    try {
        // Everything from an earlier init is dropped, so a second call starts from an empty key
        // list and no bad line.
        m_badLine.reset();
        m_keys.clear();
        m_values.clear();
        m_keys.reserve(kMaxSettingLines);
        m_values.reserve(kMaxSettingLines);
        step = 2;
        readFile(optionsFilePath());
        step = 5;
        buildConnectionStrings();
        step = 7;
        // Runs before the flags are set, so a passphrase taken from the keyring counts towards
        // them.
        readKeyringPassphrases();
        step = 8;
        // A passphrase of only blanks counts as none: "   " leaves that database's encryption off.
        bEncryptionSystemEnabled = !sSystemPassphrase.trimmed().isEmpty();
        bEncryptionPersonalEnabled = !sPersonalPassphrase.trimmed().isEmpty();
        bEncryptionSharedEnabled = !sSharedPassphrase.trimmed().isEmpty();
        step = 9;
        verifyconnectionsauto();
    } catch (const Failure& failure) {
        // When a line stopped the reading, its description replaces the failure's, naming the line
        // number and key without the value.
        logFailure(LogSite{QStringLiteral("Win32."), "Init"},
                   m_badLine ? QStringLiteral("options.dat ") + m_badLine->describe() : failure.description(),
                   failure.number(), step);
        // Only a missing file or folder ends the program; an access error or a bad line is logged
        // and init returns Done with the settings read up to that line.
        if (failure.number() == kFileNotFound || failure.number() == kPathNotFound) {
            if (messages)
                messages->message(QStringLiteral("Problem reading the options.dat file"));
            return InitResult::MustExit;
        }
    } catch (const std::exception& error) {
        // Any other exception is logged with error number 0 and also returns Done.
        logFailure(LogSite{QStringLiteral("Win32."), "Init"}, describe(error), 0, step);
    }
    return InitResult::Done;
}

void clsOptionsRead::readFile(const QString& path) {
    QFile file(path);
    // The folder is checked before the file so the two cases get different numbers, kPathNotFound
    // and kFileNotFound; init treats both as a missing file.
    if (!QFileInfo(path).dir().exists())
        throw Failure(kPathNotFound, QStringLiteral("Path not found"));
    if (!file.exists())
        throw Failure(kFileNotFound, QStringLiteral("File not found"));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(kFileAccess, QStringLiteral("Path/File access error"));
    QString text = decodeOptionsText(file.readAll());
    // "\r\n" is replaced before lone "\r", or each Windows line end would become two lines and
    // shift every later line number.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        // Blank and "#" lines are skipped but still counted, so lineNumber matches the line in an
        // editor.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int lineNumber = static_cast<int>(index + 1);
        // The line is split at every "=" and only the text between the first and second is kept:
        // "KEY=a=b" stores "a".
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2) {
            m_badLine = BadLine{lineNumber, QString(), QStringLiteral("a setting line without \"=\"")};
            throw Failure(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        }
        const QString key = parts[0].trimmed().toUpper();
        // Checked before appending, so the limit counts every setting line, repeated keys
        // included; the 62nd setting line stops the reading.
        if (m_keys.size() >= kMaxSettingLines) {
            m_badLine =
                BadLine{lineNumber, key, QStringLiteral("more than %1 setting lines").arg(kMaxSettingLines)};
            throw Failure(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        }
        m_keys.append(key);
        // Repeated keys are all stored, and since each is applied in turn, the last one in the
        // file wins.
        m_values.append(parts[1].trimmed());
        try {
            applySetting(key, m_values.last());
        } catch (const Failure& failure) {
            // The line is recorded and the same Failure rethrown, so init still sees its original
            // number.
            m_badLine = BadLine{lineNumber, key, failure.description()};
            throw;
        }
    }
}

void clsOptionsRead::applySetting(const QString& key, const QString& value) {
    // Member-pointer tables map each upper-cased key to the field it sets; keys found in no table
    // are ignored.
    struct Number16 {
        const char* key;
        qint16 clsOptionsRead::*field;
    };
    static const Number16 numbers16[] = {
        {"INDENT", &clsOptionsRead::iIndent},
        {"ADDLINENUMBERS", &clsOptionsRead::iAddLineNumbers},
        {"STARTINGNUMBER", &clsOptionsRead::iStartingNumber},
        {"SEQUENCE", &clsOptionsRead::iSequence},
        {"KEYSEQUENCE", &clsOptionsRead::iKeySequence},
        {"OPACITY", &clsOptionsRead::iopacity},
        {"SLAVEREFRESHLAGSECONDS", &clsOptionsRead::iSLAVERefreshLagSeconds},
    };
    struct Text {
        const char* key;
        QString clsOptionsRead::*field;
    };
    static const Text texts[] = {
        {"SHAREDDATABASE", &clsOptionsRead::sSharedDatabase},
        {"SHAREDPROVIDER", &clsOptionsRead::sSharedProvider},
        {"SHAREDDATASOURCE", &clsOptionsRead::sSharedDataSource},
        {"SHAREDUSERID", &clsOptionsRead::sSharedUserID},
        {"SHAREDPASSWORD", &clsOptionsRead::sSharedPassword},
        {"SHAREDPASSPHRASE", &clsOptionsRead::sSharedPassphrase},
        {"SHAREDTLSMODE", &clsOptionsRead::sSharedTLSMode},
        {"SHAREDTLSCAFILE", &clsOptionsRead::sSharedTLSCAFile},
        {"PERSONALDATABASE", &clsOptionsRead::sPersonalDatabase},
        {"PERSONALPROVIDER", &clsOptionsRead::sPersonalProvider},
        {"PERSONALDATASOURCE", &clsOptionsRead::sPersonalDataSource},
        {"PERSONALUSERID", &clsOptionsRead::sPersonalUserID},
        {"PERSONALPASSWORD", &clsOptionsRead::sPersonalPassword},
        {"PERSONALPASSPHRASE", &clsOptionsRead::sPersonalPassphrase},
        {"SYSTEMDATABASE", &clsOptionsRead::sSystemDatabase},
        {"SYSTEMPROVIDER", &clsOptionsRead::sSystemProvider},
        {"SYSTEMDATASOURCE", &clsOptionsRead::sSystemDataSource},
        {"SYSTEMUSERID", &clsOptionsRead::sSystemUserID},
        {"SYSTEMPASSWORD", &clsOptionsRead::sSystemPassword},
        {"SYSTEMPASSPHRASE", &clsOptionsRead::sSystemPassphrase},
    };
    static const Text technologies[] = {
        {"SHAREDDBTECHNOLOGY", &clsOptionsRead::sSharedTechnology},
        {"PERSONALTECHNOLOGY", &clsOptionsRead::sPersonalTechnology},
        {"SYSTEMDBTECHNOLOGY", &clsOptionsRead::sSystemDBTechnology},
        {"SHAREDENCRYPTION", &clsOptionsRead::sSharedEncryption},
        {"PERSONALENCRYPTION", &clsOptionsRead::sPersonalEncryption},
        {"SHAREDPASSPHRASESOURCE", &clsOptionsRead::sSharedPassphraseSource},
        {"PERSONALPASSPHRASESOURCE", &clsOptionsRead::sPersonalPassphraseSource},
    };

    // These fields are qint16, so their values must fit -32768 to 32767 or the line stops the
    // reading.
    for (const auto& n : numbers16)
        if (key == QLatin1String(n.key)) {
            this->*n.field = toNumber<qint16>(value);
            return;
        }
    if (key == QLatin1String("MEMORYALLOCATION")) {
        lMemoryAllocation = toNumber<qint32>(value);
        return;
    }
    if (key == QLatin1String("UDPPORT")) {
        lUDPPort = toNumber<qint32>(value);
        return;
    }
    if (key == QLatin1String("SHAREDUSE")) {
        const QString answer = value.toUpper();
        // Only "YES" or "Y", in any case, turns shared use on; any other value, "TRUE" included,
        // turns it off.
        bSharedUse = answer == QLatin1String("YES") || answer == QLatin1String("Y");
        return;
    }
    for (const auto& t : technologies)
        if (key == QLatin1String(t.key)) {
            // These values are upper-cased, so the later comparisons with "MDB" and "KEYRING"
            // ignore the case written in the file.
            this->*t.field = value.toUpper();
            return;
        }
    for (const auto& t : texts)
        if (key == QLatin1String(t.key)) {
            // Plain texts are kept as written, so passwords and passphrases keep their case.
            this->*t.field = value;
            return;
        }
}

void clsOptionsRead::buildConnectionStrings() {
    const QString folder = platform::Paths::databaseFolder();
    // With the MDB technology the DATASOURCE setting is overwritten by the file in the database
    // folder, and the connection string names that file.
    if (sPersonalTechnology == QLatin1String("MDB")) {
        sPersonalDataSource = folder + QStringLiteral("/Personal.mdb");
        m_personalConnection =
            fileConnectionString(sPersonalProvider, sPersonalDataSource, sPersonalPassword);
    } else {
        m_personalConnection = serverConnectionString(sPersonalProvider, sPersonalDataSource,
                                                      sPersonalDatabase, sPersonalUserID, sPersonalPassword);
    }
    if (sSharedTechnology == QLatin1String("MDB")) {
        sSharedDataSource = folder + QStringLiteral("/TeamShare.mdb");
        m_sharedConnection = fileConnectionString(sSharedProvider, sSharedDataSource, sSharedPassword);
    } else {
        m_sharedConnection = sharedServerConnectionString(sSharedProvider, sSharedDataSource, sSharedDatabase,
                                                          sSharedUserID, sSharedPassword);
        // The TLS settings apply only to a server Shared connection; the base string ends in ";",
        // so each pair follows it directly.
        if (!sSharedTLSMode.isEmpty())
            m_sharedConnection += QStringLiteral("SSL Mode=") + sSharedTLSMode + QLatin1Char(';');
        if (!sSharedTLSCAFile.isEmpty())
            m_sharedConnection +=
                QStringLiteral("SSL Root Certificate=") + sSharedTLSCAFile + QLatin1Char(';');
    }
    if (sSystemDBTechnology == QLatin1String("MDB")) {
        sSystemDataSource = folder + QStringLiteral("/System.mdb");
        m_systemConnection = fileConnectionString(sSystemProvider, sSystemDataSource, sSystemPassword);
    } else {
        m_systemConnection = serverConnectionString(sSystemProvider, sSystemDataSource, sSystemDatabase,
                                                    sSystemUserID, sSystemPassword);
    }
}

bool clsOptionsRead::isConnectionGood(const QString& strConnection) const {
    return platform::canConnect(strConnection);
}

std::optional<bool> clsOptionsRead::verifyconnectionsauto() {
    // Cleared first, so sharedRefusal is empty when shared use is not asked for.
    m_sharedRefusal.clear();
    if (!bSharedUse)
        return std::nullopt;
    // Kept in the server's words: "remaining connection slots are reserved" or a certificate that does not
    // match tells the user and the administrator what to do; "cannot be opened" does not.
    m_sharedRefusal = platform::connectionFailure(m_sharedConnection);
    // An empty reason means the connection opened.
    if (!m_sharedRefusal.isEmpty()) {
        // Turning shared use off here leaves the rest of the program running without the Shared
        // database.
        bSharedUse = false;
        return false;
    }
    // The Active fields are copies taken now, so later changes to the Shared settings do not alter
    // the connection in use.
    m_sharedActiveConnection = m_sharedConnection;
    sSharedActiveDBTechnology = sSharedTechnology;
    sSharedActiveDBDatabase = sSharedDatabase;
    sSharedActiveDBProvider = sSharedProvider;
    sSharedActiveDBDataSource = sSharedDataSource;
    sSharedActiveDBUserID = sSharedUserID;
    sSharedActiveDBPassword = sSharedPassword;
    sSharedActiveDBPassphrase = sSharedPassphrase;
    return true;
}

// A keyring that cannot be read leaves the passphrase empty, as an empty key in the file would: the failure
// is logged, and items read as if the database had none.
void clsOptionsRead::readKeyringPassphrases() {
    const struct {
        const QString& source;
        const char* database;
        QString* passphrase;
        QString* active;
    } databases[] = {
        {sSharedPassphraseSource, "shared", &sSharedPassphrase, &sSharedActiveDBPassphrase},
        {sPersonalPassphraseSource, "personal", &sPersonalPassphrase, nullptr},
    };
    for (const auto& d : databases) {
        // Sources were upper-cased by applySetting, so "keyring" in the file matches too.
        if (d.source != QLatin1String("KEYRING"))
            continue;
        try {
            *d.passphrase =
                platform::crypto::Keyring::lookup(QString::fromLatin1(d.database)).value_or(QString());
            if (d.passphrase->isEmpty())
                logFailure(LogSite{QStringLiteral("Win32."), "Init"},
                           QStringLiteral(
                               "The keyring holds no %1 passphrase: run \"mivora-admin passphrase store\".")
                               .arg(QString::fromLatin1(d.database)));
        } catch (const std::runtime_error& error) {
            logFailure(LogSite{QStringLiteral("Win32."), "Init"}, describe(error));
        }
        // Only the Shared database has an active passphrase to keep in step; the Personal row's
        // pointer is null.
        if (d.active)
            *d.active = *d.passphrase;
    }
}

bool clsOptionsRead::verifypersonalconnection() const {
    return isConnectionGood(m_personalConnection);
}

} // namespace mivora
