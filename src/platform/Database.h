#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace mivora::platform {

/// The two engines behind the connection strings: an embedded SQLite file for technology "MDB", a PostgreSQL
/// server for any other technology.
enum class Engine { Sqlite, Postgres };

/// What a connection string names. Built by `parseConnectionString`.
struct ConnectionTarget {
    Engine engine = Engine::Sqlite;
    QString file; ///< SQLite: the database file ("Data Source").
    QString host; ///< PostgreSQL: "Data Source" before an optional ":port".
    int port = 5432;
    QString database; ///< PostgreSQL: "Initial Catalog".
    QString user;     ///< "User Id" or "UId".
    QString password; ///< "Password" or "pwd"; the file form's database password is not used by SQLite.
    /// PostgreSQL: "SSL Mode" (libpq's sslmode: disable, prefer, require, verify-ca, verify-full); empty
    /// leaves libpq's default.
    QString sslMode;
    /// PostgreSQL: "SSL Root Certificate", the CA file a verifying mode checks the server against.
    QString sslRootCertificate;
};

/// The number of the layer's general failure: a database that cannot be opened at all (the value the original
/// data access layer gave, 0x80004005, so that log readers see the same number).
inline constexpr int kGeneralFailure = static_cast<int>(0x80004005u);

/// A failure of the database layer. `number` is the engine's native error code when it has one, else 0, and
/// `kGeneralFailure` when the database could not be opened.
class DbError : public std::runtime_error {
public:
    DbError(const QString& description, int number = 0, bool duplicateKey = false);
    QString description() const { return QString::fromUtf8(what()); }
    int number() const { return m_number; }
    /// The statement would have given a unique key a second time.
    bool isDuplicateKey() const { return m_duplicateKey; }

private:
    int m_number;
    bool m_duplicateKey;
};

/// Reads the OLE DB style connection strings that the options reader builds. The file form (it carries
/// "Jet OLEDB:Database Password") selects SQLite; every other form selects PostgreSQL. Keys are matched
/// without regard to case or surrounding blanks. Throws DbError when the string names no database.
ConnectionTarget parseConnectionString(const QString& connectionString);

/// Rewrites the Jet and SQL Server forms the program's statements use into the engine's own: `now()` and
/// `getdate()` give the local time to the second, `ucase(` becomes `upper(`, a date between "#" delimiters
/// becomes a quoted literal, and on PostgreSQL `like` compares without regard to case as both original
/// engines did. Quoted literals are never touched.
QString translateStatement(const QString& sql, Engine engine);

/// The one fixed text form of dates and times in statements, the same on both engines.
QString sqlDateTime(const QDateTime& value);

/// The escape character of `like` patterns built by `likeContaining`; a statement names it with `escape '!'`.
/// Neither engine gives it a meaning of its own (PostgreSQL's default escape, the backslash, would eat the
/// backslashes of paths).
inline constexpr QChar kLikeEscape = QLatin1Char('!');

/// A `like` pattern that matches every text containing `term` literally: the wildcards and the escape
/// character inside the term lose their meaning. Use it as a bound value with `like ? escape '!'`.
QString likeContaining(const QString& term);

/// How long a statement waits for another program's lock before it fails, so a busy database never freezes
/// the program for long.
inline constexpr int kLockWaitMs = 1000;

/// Bounds on a server connection, so that a server that stops answering costs a failure, never a wait
/// without end: opening, a statement the server works on, and the network under it (keepalives find a peer
/// that vanished, the user timeout a write never acknowledged).
inline constexpr int kConnectTimeoutSeconds = 5;
inline constexpr int kStatementTimeoutMs = 30000;
inline constexpr int kKeepaliveIdleSeconds = 20;
inline constexpr int kTcpUserTimeoutMs = 20000;

/// The options a PostgreSQL connection to `target` opens with (Qt's connect options: libpq keywords
/// separated by ';').
QString postgresConnectOptions(const ConnectionTarget& target);

class RecordSet;
class Command;

/// One open connection; closed when destroyed. Each operation of the program opens its own.
class Connection {
public:
    /// Opens the database named by the connection string. Throws DbError.
    explicit Connection(const QString& connectionString);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Engine engine() const { return m_target.engine; }
    const ConnectionTarget& target() const { return m_target; }

    /// Runs a statement without results; returns the number of rows it changed. Throws DbError.
    int execute(const QString& sql);
    /// The same with the values of its "?" placeholders, in order (integers, texts or null).
    int execute(const QString& sql, const QVariantList& values);
    /// Opens a forward-only result of a query. Throws DbError.
    RecordSet open(const QString& sql);
    RecordSet open(const QString& sql, const QVariantList& values);
    /// A parameterised statement with "?" placeholders.
    Command command(const QString& sql);

    void beginTransaction();
    void commit();
    void rollback();

    QSqlDatabase& handle() { return m_db; }

private:
    ConnectionTarget m_target;
    QString m_name;
    QSqlDatabase m_db;
};

/// A forward-only row reader, positioned on the first row after opening. A failure while reading throws
/// DbError instead of ending the rows early.
class RecordSet {
public:
    bool eof() const { return m_eof; }
    void moveNext();

    /// Field by position or by name (names compare without regard to case).
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    bool isNull(int column) const { return value(column).isNull(); }
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString text(const QString& name) const { return value(name).toString(); }
    int fieldCount() const;
    /// Position of a field by name (without regard to case); throws DbError when there is none.
    int columnIndex(const QString& name) const;
    /// A date-time field as the engine returns it (a timestamp or the fixed text form).
    QDateTime dateTime(const QString& name) const;

private:
    friend class Connection;
    friend class Command;
    RecordSet(QSqlQuery query, Engine engine);
    void fetch();
    QSqlQuery m_query;
    Engine m_engine;
    bool m_eof = true;
};

/// Parameter types of a parameterised command.
enum class ParamType { Integer, Text, LongText };

class Command {
public:
    /// Adds the next positional parameter. A long text is stored whatever characters it holds.
    void addParameter(const QString& name, ParamType type, const QVariant& value);
    /// Adds the next positional parameter with the type its value has (an integer, a text or null).
    void addValue(const QVariant& value);
    /// Runs a statement without results; returns the number of rows it changed. Throws DbError.
    int execute();
    /// Runs a query; the command is used up. Throws DbError.
    RecordSet open();

private:
    friend class Connection;
    Command(QSqlDatabase db, QString sql, Engine engine);
    void run();
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_sql;
    Engine m_engine;
    QVariantList m_values;
};

/// Creates the empty database a connection string names: the SQLite file (and its folder), or the PostgreSQL
/// database on its server (through the server's maintenance database, with the same login). Returns false
/// when it already existed; throws DbError when it cannot be created.
bool createDatabase(const QString& connectionString);

/// True when the connection string opens; never throws, logs nothing.
bool canConnect(const QString& connectionString);
/// Why the connection string does not open, in the words of the engine or the server ("remaining connection
/// slots are reserved", a certificate that does not match); empty when it opens. Never throws, logs nothing.
QString connectionFailure(const QString& connectionString);

/// PostgreSQL cannot store the NUL character in text. Texts written through the layer carry NUL as the pair
/// U+FFFF '0' and U+FFFF itself as U+FFFF U+FFFF, and come back unchanged when read.
QString encodeTextForEngine(const QString& text, Engine engine);
QString decodeTextFromEngine(const QString& text, Engine engine);

} // namespace mivora::platform
