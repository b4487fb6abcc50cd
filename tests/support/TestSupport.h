#pragma once

#include "common/DbMode.h"
#include "platform/Database.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

// Failing expectations on texts and lists of texts print the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mivora {

// Failing expectations on database modes print the mode's number, which is what tables and logs hold.
inline void PrintTo(DbMode mode, std::ostream* out) {
    *out << "DbMode " << toNumber(mode);
}

} // namespace mivora

namespace mivora::test {

/// A private profile and program folder for one test: `USERPROFILE` points at a temporary folder (so the data
/// folder, options and database files are the test's own), and `MIVORA_HOME` at another with a "log" folder.
/// The environment is restored afterwards.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();

    QString profileFolder() const { return m_profile.path(); }
    /// The profile + "/My Documents/mivora", created.
    QString dataFolder() const;
    QString programFolder() const { return m_program.path(); }
    QString logPath() const { return m_program.path() + QStringLiteral("/log/mivo.log"); }
    /// The whole error log as text, empty when none was written.
    QString logText() const;
    /// Writes a file below the data folder.
    void writeDataFile(const QString& name, const QByteArray& content) const;
    /// An item database file in the data folder's "database" folder, with its tables; its connection string.
    QString createFileDatabase(const QString& file) const;

private:
    QTemporaryDir m_profile;
    QTemporaryDir m_program;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

/// The PostgreSQL server the test command starts, from MIVORA_PG_HOST, _PORT, _USER and _PASSWORD.
struct PgServer {
    QString host;
    int port = 5432;
    QString user;
    QString password;

    static std::optional<PgServer> fromEnvironment();
    /// A connection string of the program's server form for a database on this server.
    QString connectionString(const QString& database) const;
};

/// Skips the test when no server is configured, or fails it when the test command promised one.
#define MIVORA_REQUIRE_POSTGRES(server)                                                                      \
    auto server##Opt = ::mivora::test::PgServer::fromEnvironment();                                          \
    if (!server##Opt) {                                                                                      \
        if (qEnvironmentVariableIsSet("MIVORA_REQUIRE_PG"))                                                  \
            FAIL() << "MIVORA_REQUIRE_PG is set but MIVORA_PG_HOST/PORT/USER are not";                       \
        GTEST_SKIP() << "no PostgreSQL server configured (MIVORA_PG_HOST)";                                  \
    }                                                                                                        \
    const ::mivora::test::PgServer& server = *server##Opt

/// An empty database of its own on either engine, removed afterwards.
class ScratchDatabase {
public:
    /// SQLite: a file in a temporary folder. PostgreSQL: a new database on the test server.
    static std::unique_ptr<ScratchDatabase> sqlite();
    static std::unique_ptr<ScratchDatabase> postgres(const PgServer& server);
    ~ScratchDatabase();

    const QString& connectionString() const { return m_connection; }
    platform::Engine engine() const { return m_engine; }
    /// The `options.dat` lines that make this database the Personal one (the file form for SQLite names the
    /// fixed file below the data folder, so only the technology lines come with it).
    QByteArray personalOptions() const;

private:
    ScratchDatabase() = default;
    platform::Engine m_engine = platform::Engine::Sqlite;
    QString m_connection;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<PgServer> m_server;
    QString m_name;
};

/// The engines a test suite is instantiated for.
enum class EngineParam { Sqlite, Postgres };
std::string engineName(const testing::TestParamInfo<EngineParam>& info);

/// A fixture that gives each test an empty database on the engine of its parameter.
class EngineTest : public testing::TestWithParam<EngineParam> {
protected:
    void SetUp() override;
    std::unique_ptr<ScratchDatabase> m_database;
};

} // namespace mivora::test
