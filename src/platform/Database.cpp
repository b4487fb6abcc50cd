/*
 * Opens a SQLite file or a PostgreSQL server from a semicolon-separated key=value connection
 * string, runs statements written in one SQL dialect after rewriting them for the chosen engine,
 * and reads their rows. parseConnectionString picks the engine; Connection registers a uniquely
 * named Qt connection and, on SQLite, replaces upper and like with Unicode-aware versions.
 * Statements either run as plain text through translateStatement or go through a Command, whose
 * values are bound positionally after encoding. RecordSet reads forward-only and decodes texts
 * back, so a NUL character survives a PostgreSQL round trip. Every failure is thrown as a DbError
 * that carries a native number and a duplicate-key flag.
 */
#include "platform/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace mivora::platform {
namespace {

// Escape marker for texts stored on PostgreSQL: a NUL becomes the marker followed by '0', and the
// marker itself becomes two markers, so "a\0b" is stored as a, marker, '0', b.
constexpr QChar kNulMark = QChar(0xFFFF);

// Keys match without regard to case or surrounding blanks, so " User ID " and "user id" are the
// same key.
QString connectionKey(const QString& key) {
    return key.trimmed().toLower();
}

// The context, usually the statement's text, is appended in brackets. The number is the native
// code when it reads as an integer (a SQLSTATE such as "23505" does) and 0 otherwise (for example
// "42P01").
DbError errorFrom(const QSqlError& error, const QString& context = {}) {
    QString text = error.text().trimmed();
    if (!context.isEmpty())
        text += QStringLiteral(" [") + context + QLatin1Char(']');
    bool numeric = false;
    const QString code = error.nativeErrorCode();
    const int number = code.toInt(&numeric);
    // SQLite reports a constraint failure (19, or 2067 for a unique index); PostgreSQL its SQLSTATE 23505.
    const bool duplicate = code == QLatin1String("23505") || code == QLatin1String("2067") ||
                           (code == QLatin1String("19") && text.contains(QLatin1String("UNIQUE")));
    return DbError(text.isEmpty() ? QStringLiteral("Database error") : text, numeric ? number : 0, duplicate);
}

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Only checks that no identifier character precedes `word`; what follows it is left to the caller,
// as the `like` test in translateStatement does. So "xnow()" does not match at the 'n', but
// "NOW()" does.
bool matchesAt(const QString& sql, qsizetype pos, QLatin1StringView word) {
    if (pos + word.size() > sql.size())
        return false;
    if (pos > 0 && isIdentifierChar(sql[pos - 1]))
        return false;
    return QStringView(sql).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Each Connection and createDatabase call takes the next serial for its Qt connection name. The
// counter is atomic, so connections opened on different threads never share a name.
std::atomic<unsigned> g_connectionSerial{0};

// SQLite's own upper() changes only ASCII letters; the program compares names it upper-cased itself, so the
// database must upper-case the way the program does.
void unicodeUpper(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // A NULL argument gives NULL, as SQLite's built-in upper does.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    // The byte count is halved to get UTF-16 code units.
    const QString upper = QString::fromUtf16(text, bytes / 2).toUpper();
    // SQLITE_TRANSIENT makes SQLite copy the result, because `upper` is destroyed when this
    // function returns.
    sqlite3_result_text16(context, upper.utf16(), static_cast<int>(upper.size() * 2), SQLITE_TRANSIENT);
}

// ASCII takes a fast path; any other code unit is folded on its own, one UTF-16 unit at a time.
inline char16_t foldCase(char16_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

// `like` of both original engines: `%` any run, `_` one character, letters compared without regard to case.
// One remembered `%` is enough to backtrack to, which keeps a match linear in practice.
bool likeMatches(const char16_t* pattern, qsizetype patternLength, const char16_t* text, qsizetype textLength,
                 char16_t escape, bool hasEscape) {
    // Greedy wildcard matching. Tracing pattern "a%c" against "abc": 'a' matches, then '%' records
    // starPattern=2 and starText=1. 'c' fails against 'b', so the match retries from p=2 with t=2.
    // Now 'c' matches, the text ends with p=3, and the result is true.
    constexpr qsizetype kNone = -1;
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starPattern = kNone;
    qsizetype starText = 0;
    while (t < textLength) {
        if (p < patternLength) {
            const char16_t c = pattern[p];
            // An escape character followed by one more pattern character matches that character
            // literally, case-folded. When the escape is the pattern's last character, it is
            // compared as an ordinary character.
            if (hasEscape && c == escape && p + 1 < patternLength) {
                if (foldCase(pattern[p + 1]) == foldCase(text[t])) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == u'%') {
                starPattern = ++p;
                starText = t;
                continue;
            } else if (c == u'_' || foldCase(c) == foldCase(text[t])) {
                ++p;
                ++t;
                continue;
            }
        }
        // Without an earlier '%', any mismatch ends the match. With one, the '%' swallows one more
        // text character and matching resumes just after it.
        if (starPattern == kNone)
            return false;
        p = starPattern;
        t = ++starText;
    }
    // Once the text is used up, only trailing '%' may remain. An empty text therefore matches ""
    // and "%" but not "_".
    while (p < patternLength && pattern[p] == u'%' && !(hasEscape && pattern[p] == escape))
        ++p;
    return p == patternLength;
}

// SQLite's own like() folds ASCII letters only; "KÖLN" must find "Köln" as it does on PostgreSQL.
void unicodeLike(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // SQL semantics: if any argument is NULL, the result is NULL.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    char16_t escape = 0;
    // SQLite calls like(pattern, text) for "text LIKE pattern", with a third argument for an
    // ESCAPE clause. That escape must be exactly one UTF-16 unit, that is, 2 bytes.
    if (argc == 3) {
        const auto* e = static_cast<const char16_t*>(sqlite3_value_text16(argv[2]));
        if (sqlite3_value_bytes16(argv[2]) != 2) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    // Both texts are read before either length: a conversion may move the other value's text.
    const auto* pattern = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const qsizetype patternLength = sqlite3_value_bytes16(argv[0]) / 2;
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    const qsizetype textLength = sqlite3_value_bytes16(argv[1]) / 2;
    // A null pointer here means the UTF-16 conversion could not allocate memory.
    if (!pattern || !text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context,
                       likeMatches(pattern, patternLength, text, textLength, escape, argc == 3) ? 1 : 0);
}

void installSqliteFunctions(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // Only a connection whose driver handle is a sqlite3* is changed; on any other driver this
    // function does nothing.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (auto* sqlite = *static_cast<sqlite3* const*>(handle.data())) {
        // The functions are registered under the built-in names for 1, 2 and 3 arguments, so they
        // replace upper and like on this connection only. SQLITE_DETERMINISTIC tells SQLite that
        // equal inputs give equal results.
        constexpr int kFlags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
        sqlite3_create_function_v2(sqlite, "upper", 1, kFlags, nullptr, unicodeUpper, nullptr, nullptr,
                                   nullptr);
        sqlite3_create_function_v2(sqlite, "like", 2, kFlags, nullptr, unicodeLike, nullptr, nullptr,
                                   nullptr);
        sqlite3_create_function_v2(sqlite, "like", 3, kFlags, nullptr, unicodeLike, nullptr, nullptr,
                                   nullptr);
    }
}

} // namespace

// Qt's PostgreSQL driver sends bound texts as quoted literals and decides once, when it connects, whether
// backslashes inside them need doubling. Every session therefore starts with standard strings, and a
// statement with texts sets them again, so a session that switched them off can never turn a value into SQL.
QString postgresConnectOptions(const ConnectionTarget& target) {
    // The timeouts come from named constants. The `options` entry passes server settings with -c,
    // so every session starts with standard strings and the given lock and statement timeouts.
    QString options =
        QStringLiteral(
            "connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=5;"
            "keepalives_count=3;tcp_user_timeout=%3;"
            "options='-c standard_conforming_strings=on -c lock_timeout=%4 -c statement_timeout=%5'")
            .arg(kConnectTimeoutSeconds)
            .arg(kKeepaliveIdleSeconds)
            .arg(kTcpUserTimeoutMs)
            .arg(kLockWaitMs)
            .arg(kStatementTimeoutMs);
    // Quoted as libpq reads a value, so a folder with blanks in its name stays one value.
    auto quoted = [](QString value) {
        // Backslash and quote are escaped with a backslash inside single quotes. A root
        // certificate path with blanks is thus appended as sslrootcert='...' and stays one value.
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    if (!target.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + quoted(target.sslMode);
    if (!target.sslRootCertificate.isEmpty())
        options += QStringLiteral(";sslrootcert=") + quoted(target.sslRootCertificate);
    return options;
}

namespace {

// Runs on the same session just before a statement with bound texts. A failure is thrown as a
// DbError rather than risking the statement.
void requireStandardStrings(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("set standard_conforming_strings = on")))
        throw errorFrom(query.lastError(), QStringLiteral("set standard_conforming_strings"));
}

// A null string or an invalid variant binds as a null text, and any other null binds as a null
// integer. Non-null strings are escaped for PostgreSQL; all other values pass unchanged.
QVariant boundValue(const QVariant& value, Engine engine) {
    if (value.isNull())
        return value.typeId() == QMetaType::QString || !value.isValid()
                   ? QVariant(QMetaType::fromType<QString>())
                   : QVariant(QMetaType::fromType<int>());
    if (value.typeId() == QMetaType::QString)
        return encodeTextForEngine(value.toString(), engine);
    return value;
}

} // namespace

// The description becomes what() as UTF-8. The number and the duplicate flag are kept for callers
// that test for them.
DbError::DbError(const QString& description, int number, bool duplicateKey)
    : std::runtime_error(description.toStdString()), m_number(number), m_duplicateKey(duplicateKey) {
}

// Parts without '=' are skipped, and a repeated key keeps its last value. Only the first '='
// splits a part, but a ';' inside a value splits it. A "jet oledb:database password" key, even an
// empty one, selects the SQLite file form.
ConnectionTarget parseConnectionString(const QString& connectionString) {
    ConnectionTarget target;
    bool fileForm = false;
    QString dataSource;
    const auto parts = connectionString.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = connectionKey(part.left(eq));
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("data source"))
            dataSource = value;
        else if (key == QLatin1String("initial catalog"))
            target.database = value;
        else if (key == QLatin1String("user id") || key == QLatin1String("uid"))
            target.user = value;
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            target.password = value;
        else if (key == QLatin1String("ssl mode"))
            target.sslMode = value;
        else if (key == QLatin1String("ssl root certificate"))
            target.sslRootCertificate = value;
        else if (key == QLatin1String("jet oledb:database password")) {
            fileForm = true;
            target.password = value;
        }
    }
    if (dataSource.isEmpty())
        throw DbError(QStringLiteral("The connection string names no data source."));
    if (fileForm) {
        target.engine = Engine::Sqlite;
        target.file = dataSource;
        return target;
    }
    target.engine = Engine::Postgres;
    // A numeric suffix after the last colon is the port. For example, "Data Source=dbhost:5433"
    // gives host "dbhost" and port 5433. Without a numeric suffix, the whole data source is the
    // host and the port keeps its default.
    const qsizetype colon = dataSource.lastIndexOf(QLatin1Char(':'));
    target.host = dataSource;
    if (colon > 0) {
        bool ok = false;
        const int port = dataSource.mid(colon + 1).toInt(&ok);
        if (ok) {
            target.host = dataSource.left(colon);
            target.port = port;
        }
    }
    if (target.database.isEmpty())
        throw DbError(QStringLiteral("The connection string names no database (Initial Catalog)."));
    return target;
}

// Rewrites one statement token by token while copying quoted literals untouched. Dates written as
// #text# become 'text' with the inside trimmed; an unclosed '#' is copied as it is. now() and
// getdate() become the engine's local current time, and ucase( becomes upper(.
QString translateStatement(const QString& sql, Engine engine) {
    const QString nowForm = engine == Engine::Sqlite ? QStringLiteral("datetime('now','localtime')")
                                                     : QStringLiteral("localtimestamp(0)");
    QString out;
    out.reserve(sql.size() + 32);
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            // Copy the literal through its closing quote; a doubled quote stays inside it.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal is copied to the end of the statement, and i then passes n,
            // which ends the loop.
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('#')) {
            const qsizetype close = sql.indexOf(QLatin1Char('#'), i + 1);
            if (close > i) {
                out += QLatin1Char('\'');
                out += QStringView(sql).mid(i + 1, close - i - 1).trimmed();
                out += QLatin1Char('\'');
                i = close + 1;
                continue;
            }
        }
        if (matchesAt(sql, i, QLatin1StringView("now()"))) {
            out += nowForm;
            i += 5;
            continue;
        }
        if (matchesAt(sql, i, QLatin1StringView("getdate()"))) {
            out += nowForm;
            i += 9;
            continue;
        }
        if (matchesAt(sql, i, QLatin1StringView("ucase("))) {
            out += QLatin1String("upper(");
            i += 6;
            continue;
        }
        // On PostgreSQL only the whole word like becomes ilike, so matching ignores case as the
        // Unicode like does on SQLite. Words such as "likes" or "ilike" are left alone.
        if (engine == Engine::Postgres && matchesAt(sql, i, QLatin1StringView("like")) &&
            (i + 4 >= n || !isIdentifierChar(sql[i + 4]))) {
            out += QLatin1String("ilike");
            i += 4;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Writes the same form that RecordSet::dateTime reads first.
QString sqlDateTime(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds a pattern that finds `term` anywhere. Each '%', '_' and kLikeEscape in it is preceded by
// kLikeEscape, so "a%b" becomes "%a", kLikeEscape, "%b%". The statement must name kLikeEscape in
// its ESCAPE clause, and an empty term gives "%%", which matches every text.
QString likeContaining(const QString& term) {
    QString pattern;
    pattern.reserve(term.size() + 8);
    pattern += QLatin1Char('%');
    for (QChar c : term) {
        if (c == kLikeEscape || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QString encodeTextForEngine(const QString& text, Engine engine) {
    if (engine != Engine::Postgres)
        return text;
    // Texts with neither a NUL nor the marker come back unchanged, and SQLite texts are never
    // changed.
    if (!text.contains(QChar(0)) && !text.contains(kNulMark))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == QChar(0)) {
            out += kNulMark;
            out += QLatin1Char('0');
        } else if (c == kNulMark) {
            out += kNulMark;
            out += kNulMark;
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses encodeTextForEngine: the marker followed by '0' gives NUL, and the marker followed by
// anything else gives that character, so two markers give one. A marker at the very end is kept as
// it is.
QString decodeTextFromEngine(const QString& text, Engine engine) {
    if (engine != Engine::Postgres || !text.contains(kNulMark))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == kNulMark && i + 1 < text.size()) {
            out += text[i + 1] == QLatin1Char('0') ? QChar(0) : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Parses first, so a bad connection string throws before any Qt connection is registered.
Connection::Connection(const QString& connectionString)
    : m_target(parseConnectionString(connectionString)),
      m_name(QStringLiteral("mivora-%1").arg(g_connectionSerial.fetch_add(1))) {
    if (m_target.engine == Engine::Sqlite) {
        // A file database that does not exist cannot be opened; SQLite would silently create an empty one.
        if (!QFileInfo(m_target.file).isFile())
            throw DbError(QStringLiteral("Could not find file '%1'.").arg(m_target.file), kGeneralFailure);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(m_target.file);
        // Makes SQLite wait up to the lock wait time for another writer instead of failing at
        // once.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockWaitMs));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(m_target.host);
        m_db.setPort(m_target.port);
        m_db.setDatabaseName(m_target.database);
        m_db.setUserName(m_target.user);
        m_db.setPassword(m_target.password);
        m_db.setConnectOptions(postgresConnectOptions(m_target));
    }
    // On failure, the registered connection is removed before throwing. The error keeps the
    // driver's text but takes kGeneralFailure as its number.
    if (!m_db.open()) {
        const DbError error = errorFrom(m_db.lastError());
        // The handle is released before removeDatabase, because Qt warns about and keeps a
        // connection that a QSqlDatabase object still refers to. The destructor follows the same
        // order.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(error.description(), kGeneralFailure);
    }
    // Keeps server notices below warning level from reaching the client. A failure of this setting
    // does not stop the connection.
    if (m_target.engine == Engine::Postgres)
        QSqlQuery(m_db).exec(QStringLiteral("set client_min_messages to warning"));
    else
        installSqliteFunctions(m_db);
}

Connection::~Connection() {
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Runs a statement that has no bound values and returns the affected row count that the driver
// reports. The error context is the statement as the caller wrote it, before translation.
int Connection::execute(const QString& sql) {
    QSqlQuery query(m_db);
    if (!query.exec(translateStatement(sql, m_target.engine)))
        throw errorFrom(query.lastError(), sql);
    return query.numRowsAffected();
}

// The values bind in order to the statement's positional ? placeholders.
int Connection::execute(const QString& sql, const QVariantList& values) {
    Command statement = command(sql);
    for (const QVariant& v : values)
        statement.addValue(v);
    return statement.execute();
}

RecordSet Connection::open(const QString& sql, const QVariantList& values) {
    Command statement = command(sql);
    for (const QVariant& v : values)
        statement.addValue(v);
    return statement.open();
}

RecordSet Connection::open(const QString& sql) {
    QSqlQuery query(m_db);
    // Forward-only, so rows are streamed rather than cached. RecordSet's constructor fetches the
    // first row, so eof is known at once.
    query.setForwardOnly(true);
    if (!query.exec(translateStatement(sql, m_target.engine)))
        throw errorFrom(query.lastError(), sql);
    return RecordSet(std::move(query), m_target.engine);
}

Command Connection::command(const QString& sql) {
    return Command(m_db, sql, m_target.engine);
}

// On PostgreSQL, Qt's own transaction call begins the transaction.
void Connection::beginTransaction() {
    if (m_target.engine == Engine::Sqlite) {
        // A deferred transaction that reads before it writes cannot wait for another writer: SQLite refuses
        // the upgrade at once to avoid a deadlock, whatever the busy timeout. Taking the write lock at the
        // start makes a second writer wait its turn like any other lock.
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("begin immediate")))
            throw errorFrom(begin.lastError(), QStringLiteral("begin transaction"));
        return;
    }
    if (!m_db.transaction())
        throw errorFrom(m_db.lastError(), QStringLiteral("begin transaction"));
}

void Connection::commit() {
    if (!m_db.commit())
        throw errorFrom(m_db.lastError(), QStringLiteral("commit"));
}

// A failure to roll back is not reported, because this is called while another error is already
// being handled.
void Connection::rollback() {
    m_db.rollback();
}

// An empty result is at eof straight after construction.
RecordSet::RecordSet(QSqlQuery query, Engine engine) : m_query(std::move(query)), m_engine(engine) {
    fetch();
}

// Calling this after eof does nothing.
void RecordSet::moveNext() {
    if (!m_eof)
        fetch();
}

// The end of a result and a failure while reading it (a damaged page, a lock) both end the rows; only the
// error tells them apart, and a failure must never pass for a shorter result.
void RecordSet::fetch() {
    m_eof = !m_query.next();
    if (m_eof && m_query.lastError().type() != QSqlError::NoError)
        throw errorFrom(m_query.lastError(), QStringLiteral("reading a result"));
}

// Only PostgreSQL strings are decoded, because only they were encoded on the way in.
QVariant RecordSet::value(int column) const {
    QVariant v = m_query.value(column);
    if (m_engine == Engine::Postgres && v.typeId() == QMetaType::QString)
        return decodeTextFromEngine(v.toString(), m_engine);
    return v;
}

int RecordSet::columnIndex(const QString& name) const {
    // QSqlRecord::indexOf looks a name up without regard to case. An unknown name throws rather
    // than returning -1.
    const int column = m_query.record().indexOf(name);
    if (column < 0)
        throw DbError(QStringLiteral("Item cannot be found in the collection: %1").arg(name), 3265);
    return column;
}

QVariant RecordSet::value(const QString& name) const {
    return value(columnIndex(name));
}

int RecordSet::fieldCount() const {
    return m_query.record().count();
}

// A null value gives an invalid QDateTime. SQLite hands back text, which is parsed first in the
// sqlDateTime form and then as ISO 8601; text that fits neither also gives an invalid value.
QDateTime RecordSet::dateTime(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString();
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed;
}

Command::Command(QSqlDatabase db, QString sql, Engine engine)
    : m_db(db), m_query(db), m_sql(std::move(sql)), m_engine(engine) {
}

// The name is ignored: values bind by position, in the order of these calls. An Integer value is
// converted with toInt, and any other type is bound as text.
void Command::addParameter(const QString&, ParamType type, const QVariant& value) {
    if (type == ParamType::Integer)
        m_values.append(value.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(value.toInt()));
    else if (value.isNull())
        m_values.append(QVariant(QMetaType::fromType<QString>()));
    else
        m_values.append(encodeTextForEngine(value.toString(), m_engine));
}

void Command::addValue(const QVariant& value) {
    m_values.append(boundValue(value, m_engine));
}

void Command::run() {
    // Standard strings are set again only when a non-null text is bound, right before the
    // statement is prepared on the same session.
    if (m_engine == Engine::Postgres &&
        std::any_of(m_values.cbegin(), m_values.cend(),
                    [](const QVariant& v) { return v.typeId() == QMetaType::QString && !v.isNull(); })) {
        requireStandardStrings(m_db);
    }
    if (!m_query.prepare(translateStatement(m_sql, m_engine)))
        throw errorFrom(m_query.lastError(), m_sql);
    for (const QVariant& v : m_values)
        m_query.addBindValue(v);
    if (!m_query.exec())
        throw errorFrom(m_query.lastError(), m_sql);
}

int Command::execute() {
    run();
    return m_query.numRowsAffected();
}

// The query is moved into the RecordSet, so a Command can be opened only once.
RecordSet Command::open() {
    m_query.setForwardOnly(true);
    run();
    return RecordSet(std::move(m_query), m_engine);
}

// Returns true only when this call created the database. An existing SQLite file returns false
// without being touched. On PostgreSQL, the call connects to the "postgres" database and checks
// pg_database for the name first.
bool createDatabase(const QString& connectionString) {
    const ConnectionTarget target = parseConnectionString(connectionString);
    const QString name = QStringLiteral("mivora-create-%1").arg(g_connectionSerial.fetch_add(1));
    bool created = false;
    {
        QSqlDatabase db;
        if (target.engine == Engine::Sqlite) {
            if (QFileInfo(target.file).exists())
                return false;
            if (!QDir().mkpath(QFileInfo(target.file).absolutePath()))
                throw DbError(QStringLiteral("Cannot create the folder of '%1'.").arg(target.file));
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(target.file);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(target.host);
            db.setPort(target.port);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(target.user);
            db.setPassword(target.password);
            db.setConnectOptions(postgresConnectOptions(target));
        }
        try {
            if (!db.open())
                throw errorFrom(db.lastError());
            QSqlQuery query(db);
            if (target.engine == Engine::Sqlite) {
                // SQLite writes the file only with its first page.
                if (!query.exec(QStringLiteral("pragma user_version = 1")))
                    throw errorFrom(query.lastError());
                created = true;
            } else {
                query.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
                query.addBindValue(target.database);
                if (!query.exec())
                    throw errorFrom(query.lastError());
                if (!query.next()) {
                    QString quoted = target.database;
                    // Double quotes in the name are doubled, so the name stays one quoted
                    // identifier in create database.
                    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    // upper() must know non-ASCII letters (names are compared upper-cased); servers without
                    // the C.UTF-8 locale get their default one.
                    const QString create =
                        QStringLiteral("create database \"%1\" encoding 'UTF8' template template0")
                            .arg(quoted);
                    // The C.UTF-8 locale is tried first. If that fails, the statement is retried
                    // without it, and the server's default locale applies.
                    if (!query.exec(create + QStringLiteral(" lc_ctype 'C.UTF-8' lc_collate 'C.UTF-8'")) &&
                        !query.exec(create))
                        throw errorFrom(query.lastError());
                    created = true;
                }
            }
        } catch (const std::exception&) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return created;
}

// Opens and at once drops a full Connection, so a missing SQLite file or an unreachable server
// gives false.
bool canConnect(const QString& connectionString) {
    try {
        Connection connection(connectionString);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty result means the connection opened. Otherwise the result is the failure's message, or a
// fixed text when that message is empty.
QString connectionFailure(const QString& connectionString) {
    try {
        Connection connection(connectionString);
        return {};
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        return text.isEmpty() ? QStringLiteral("The database could not be opened.") : text;
    }
}

} // namespace mivora::platform
