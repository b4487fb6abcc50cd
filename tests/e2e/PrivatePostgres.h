#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace mivora::test {

/// A PostgreSQL 15 server of one test's own, which the test may stop and start again on the same port while a
/// program keeps using it; the suite's server (MIVORA_PG_*) is shared by every test and must stay up. Its
/// data lives in a temporary folder that goes with the object; the server's log is kept in the artifacts
/// folder (MIVORA_ARTIFACTS) when one is set.
class PrivatePostgres {
public:
    PrivatePostgres();
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    /// False (with the reason) when the server programs are not installed.
    static bool available(QString* reason);

    /// Server settings (`-c name=value` each) for every start; set before `create`.
    void setSettings(const QStringList& settings) { m_settings = settings; }
    /// The folder of the server's own files (data, log); files the settings name may go here too.
    QString folder() const { return m_folder.path(); }
    /// Sends `signal` to the server and every process it started (SIGSTOP: a server that stops answering
    /// without closing a connection; SIGCONT: back again). False when there is no running server.
    bool signalAll(int signal) const;

    /// Makes the cluster and starts it on a free loopback port; false with `error()` set when it could not.
    bool create();
    /// Stops the server, waiting until it is down (fast shutdown: open sessions are cut).
    bool stop();
    /// Starts it again on the port `create` found, waiting until it accepts connections.
    bool start();

    /// Where to reach it; the user is the cluster's superuser.
    PgServer server() const;
    const QString& error() const { return m_error; }

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    bool startOn(int port);

    QTemporaryDir m_folder;
    QString m_data;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
    QStringList m_settings;
};

} // namespace mivora::test
