/*
 * Gives each test its own profile folders and databases, and puts everything back afterwards.
 * TempProfile saves USERPROFILE and MIVORA_HOME, points them at two temporary folders, creates the
 * log and data folders, and on destruction restores each saved value or unsets a variable that was
 * unset. PgServer reads a server from the environment. ScratchDatabase creates either a file
 * database in a temporary folder or a uniquely named PostgreSQL database, and drops the latter on
 * destruction over a separate Qt connection. EngineTest::SetUp chooses between the two by the test
 * parameter.
 */
#include "TestSupport.h"

#include "common/clsOptionsRead.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <unistd.h>

namespace mivora::test {
namespace {

// An empty optional means the variable was unset before the test, so it is unset again rather than
// set to an empty value.
void setEnv(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// Shared by every ScratchDatabase in the process; fetch_add gives each caller a distinct number,
// for database names and for drop-connection names alike.
std::atomic<int> g_databaseSerial{0};

} // namespace

TempProfile::TempProfile() {
    // Saving must come before the qputenv calls below, or the saved values would be the temporary
    // paths.
    for (const char* name : {"USERPROFILE", "MIVORA_HOME"}) {
        m_saved[name] =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    qputenv("USERPROFILE", m_profile.path().toUtf8());
    qputenv("MIVORA_HOME", m_program.path().toUtf8());
    QDir().mkpath(m_program.path() + QStringLiteral("/log"));
    QDir().mkpath(dataFolder());
}

TempProfile::~TempProfile() {
    // This body runs before the QTemporaryDir members are destroyed, so the environment is
    // restored before the folders are removed.
    for (const auto& [name, value] : m_saved)
        setEnv(name.constData(), value);
}

QString TempProfile::dataFolder() const {
    return m_profile.path() + QStringLiteral("/My Documents/mivora");
}

QString TempProfile::logText() const {
    QFile file(logPath());
    // A log that was never written cannot be opened, and reads as an empty text rather than as an
    // error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TempProfile::writeDataFile(const QString& name, const QByteArray& content) const {
    QFile file(dataFolder() + QLatin1Char('/') + name);
    // Truncate makes a rewrite of an existing file leave none of its old bytes; failure throws
    // because there is no result to report it in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    file.write(content);
}

std::optional<PgServer> PgServer::fromEnvironment() {
    // Host and user are both required; port and password may be missing.
    if (!qEnvironmentVariableIsSet("MIVORA_PG_HOST") || !qEnvironmentVariableIsSet("MIVORA_PG_USER"))
        return std::nullopt;
    PgServer server;
    server.host = qEnvironmentVariable("MIVORA_PG_HOST");
    // An unset or non-numeric port reads as 0 and becomes 5432, e.g. MIVORA_PG_PORT=abc gives
    // 5432.
    server.port = qEnvironmentVariableIntValue("MIVORA_PG_PORT");
    if (server.port == 0)
        server.port = 5432;
    server.user = qEnvironmentVariable("MIVORA_PG_USER");
    server.password = qEnvironmentVariable("MIVORA_PG_PASSWORD");
    return server;
}

QString PgServer::connectionString(const QString& database) const {
    return clsOptionsRead::serverConnectionString(
        QStringLiteral("PGSQL"), host + QLatin1Char(':') + QString::number(port), database, user, password);
}

std::unique_ptr<ScratchDatabase> ScratchDatabase::sqlite() {
    // The constructor is private, so make_unique cannot reach it and new is used inside the class.
    std::unique_ptr<ScratchDatabase> db(new ScratchDatabase);
    db->m_engine = platform::Engine::Sqlite;
    db->m_folder = std::make_unique<QTemporaryDir>();
    const QString file = db->m_folder->path() + QStringLiteral("/Test.mdb");
    db->m_connection =
        clsOptionsRead::fileConnectionString(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), file, QString());
    platform::createDatabase(db->m_connection);
    return db;
}

std::unique_ptr<ScratchDatabase> ScratchDatabase::postgres(const PgServer& server) {
    std::unique_ptr<ScratchDatabase> db(new ScratchDatabase);
    db->m_engine = platform::Engine::Postgres;
    db->m_server = server;
    // E.g. process 4211 and serial 0 give "mivora_test_4211_0": the pid keeps test programs on one
    // server apart, the serial keeps databases within one program apart.
    db->m_name = QStringLiteral("mivora_test_%1_%2").arg(getpid()).arg(g_databaseSerial.fetch_add(1));
    db->m_connection = server.connectionString(db->m_name);
    platform::createDatabase(db->m_connection);
    return db;
}

QString TempProfile::createFileDatabase(const QString& file) const {
    const QString cs = clsOptionsRead::fileConnectionString("Microsoft.Jet.OLEDB.4.0",
                                                            dataFolder() + "/database/" + file, "");
    platform::createDatabase(cs);
    platform::Connection connection(cs);
    store::createItemTables(connection);
    return cs;
}

QByteArray ScratchDatabase::personalOptions() const {
    if (m_engine == platform::Engine::Sqlite)
        return "PERSONALTECHNOLOGY=MDB\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\n";
    // The server lines come from the parsed connection string, e.g. host db and port 5432 give
    // PERSONALDATASOURCE=db:5432.
    const auto target = platform::parseConnectionString(m_connection);
    return "PERSONALTECHNOLOGY=SQL\nPERSONALPROVIDER=SQLOLEDB\nPERSONALDATASOURCE=" +
           (target.host + ':' + QString::number(target.port)).toUtf8() +
           "\nPERSONALDATABASE=" + target.database.toUtf8() + "\nPERSONALUSERID=" + target.user.toUtf8() +
           "\nPERSONALPASSWORD=" + target.password.toUtf8() + "\n";
}

ScratchDatabase::~ScratchDatabase() {
    // Only a PostgreSQL database has a server; a SQLite file goes with its temporary folder.
    if (!m_server)
        return;
    const QString name = QStringLiteral("mivora-drop-%1").arg(g_databaseSerial.fetch_add(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(m_server->host);
        db.setPort(m_server->port);
        // A database cannot be dropped from a connection to itself, so the drop goes through the
        // server's "postgres" database; "with (force)" ends sessions the test left open.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(m_server->user);
        db.setPassword(m_server->password);
        // An unreachable server leaves the database in place; the destructor neither throws nor
        // reports it.
        if (db.open()) {
            QSqlQuery(db).exec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(m_name));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

std::string engineName(const testing::TestParamInfo<EngineParam>& info) {
    // These become the suffix of each instantiated test's name, e.g. ".../SQLite".
    return info.param == EngineParam::Sqlite ? "SQLite" : "PostgreSQL";
}

void EngineTest::SetUp() {
    if (GetParam() == EngineParam::Sqlite) {
        m_database = ScratchDatabase::sqlite();
        return;
    }
    // Without a server this skips or fails and returns from SetUp, leaving m_database null and the
    // test body unrun.
    MIVORA_REQUIRE_POSTGRES(server);
    m_database = ScratchDatabase::postgres(server);
}

} // namespace mivora::test
