/*
 * Runs a throw-away PostgreSQL cluster for tests inside a temporary folder. create writes a
 * password file, hands the folder to the postgres user when running as root, and runs initdb. It
 * then starts the server on a free loopback port and tries up to five ports when the log shows a
 * bind failure. Every server tool goes through run, which keeps the command and its output in
 * m_error when it fails. stop and start can restart the server on its last port; signalAll signals
 * the postmaster and its children, and the destructor stops the server and copies its log to the
 * artifacts folder.
 */
#include "PrivatePostgres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mivora::test {
namespace {

// available looks for initdb here, and run starts every tool from this folder.
const QString kBinaries = QStringLiteral("/usr/lib/postgresql/15/bin");
// The superuser role initdb creates and server() hands to tests, with the password written to the
// password file.
const QString kRole = QStringLiteral("mivora");
const QString kPassword = QStringLiteral("mivora");

// A port nobody listens on now. Someone may take it before the server binds; `create` then tries another.
int freeLoopbackPort() {
    // Binding to port 0 lets the kernel pick a free port, read back with getsockname. The socket
    // is closed at once, and 0 is returned on any failure.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

} // namespace

// m_data is derived from m_folder's path, so m_folder must be constructed first for this
// initializer to see a valid folder.
PrivatePostgres::PrivatePostgres() : m_data(m_folder.path() + QStringLiteral("/data")) {
}

PrivatePostgres::~PrivatePostgres() {
    if (m_running && !stop()) {
        // A server that will not stop must not outlive its deleted folder; its backends follow the
        // postmaster.
        QFile pidFile(m_data + QStringLiteral("/postmaster.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            // toLong gives 0 for unreadable text, and the pid > 0 check keeps kill from signalling
            // a whole process group.
            const pid_t pid = static_cast<pid_t>(pidFile.readLine().trimmed().toLong());
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
    }
    // The log is copied while m_folder still exists; an older copy is removed first because
    // QFile::copy does not overwrite.
    const QString artifacts = qEnvironmentVariable("MIVORA_ARTIFACTS");
    if (!artifacts.isEmpty() && QFile::exists(m_folder.path() + QStringLiteral("/server.log"))) {
        QDir().mkpath(artifacts);
        QFile::remove(artifacts + QStringLiteral("/private-postgres.log"));
        QFile::copy(m_folder.path() + QStringLiteral("/server.log"),
                    artifacts + QStringLiteral("/private-postgres.log"));
    }
}

// reason is written only when false is returned, so the caller must pass a valid pointer.
bool PrivatePostgres::available(QString* reason) {
    if (QFileInfo(kBinaries + QStringLiteral("/initdb")).isExecutable())
        return true;
    *reason = QStringLiteral("PostgreSQL 15 is not installed in ") + kBinaries;
    return false;
}

bool PrivatePostgres::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    // The postgres user may not be able to enter the test's working folder; the server folder is its own.
    process.setWorkingDirectory(m_folder.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // PostgreSQL refuses to run as root.
    if (::geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                  kBinaries + QLatin1Char('/') + program} +
                          arguments);
    else
        process.start(kBinaries + QLatin1Char('/') + program, arguments);
    // Waits up to ninety seconds, longer than the 60 seconds pg_ctl is told to wait on start.
    const bool finished = process.waitForFinished(90000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // Success needs the process to finish in time, exit normally and return 0.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // Keeps the full command line and the merged output so the caller can report why a step
    // failed.
    m_error = program + QStringLiteral(" ") + arguments.join(QLatin1Char(' ')) +
              QStringLiteral(" failed:\n") + text;
    return false;
}

bool PrivatePostgres::create() {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
        return false;
    }
    QFile pwfile(m_folder.path() + QStringLiteral("/pwfile"));
    // initdb reads the superuser's password from this file's first line.
    if (!pwfile.open(QIODevice::WriteOnly) || pwfile.write((kPassword + QLatin1Char('\n')).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the password file");
        return false;
    }
    pwfile.close();
    // As root, every tool runs as postgres (see run), and that user must own the cluster folder
    // and read the password file.
    if (::geteuid() == 0 &&
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"),
                                                    m_folder.path()}) != 0) {
        m_error = QStringLiteral("cannot hand ") + m_folder.path() + QStringLiteral(" to the postgres user");
        return false;
    }
    // Password logins even on the socket, as on a real server; durability is worthless for a throw-away
    // cluster.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-U"), kRole,
              QStringLiteral("--pwfile=") + pwfile.fileName(), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
              QStringLiteral("--no-sync")}))
        return false;
    // Five attempts, because another process may take the chosen port after freeLoopbackPort
    // closes its socket and before the server binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freeLoopbackPort();
        if (port == 0) {
            m_error = QStringLiteral("no free loopback port");
            return false;
        }
        if (startOn(port))
            return true;
        // Only a bind failure, read from server.log, is worth another port; any other start
        // failure returns at once, with m_error set by run.
        QFile log(m_folder.path() + QStringLiteral("/server.log"));
        const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        if (!said.contains(QStringLiteral("could not bind")) &&
            !said.contains(QStringLiteral("already in use")))
            return false;
    }
    // After five bind failures, m_error holds the last pg_ctl failure.
    return false;
}

bool PrivatePostgres::startOn(int port) {
    // -k puts the Unix socket in the server folder, quoted for pg_ctl's option string. Each
    // m_settings entry becomes one more -c option: {"a=1","b=2"} appends " -c a=1 -c b=2".
    const QString options =
        QStringLiteral("-p %1 -k '%2' -c listen_addresses=127.0.0.1 -c fsync=off "
                       "-c synchronous_commit=off -c full_page_writes=off")
            .arg(port)
            .arg(m_folder.path()) +
        (m_settings.isEmpty() ? QString() : QStringLiteral(" -c ") + m_settings.join(QStringLiteral(" -c ")));
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-l"),
              m_folder.path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
              QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")}))
        return false;
    // Port and state are set only after pg_ctl -w reports the server ready, so start reuses the
    // port of the last successful start.
    m_port = port;
    m_running = true;
    return true;
}

bool PrivatePostgres::stop() {
    // Fast mode ends open sessions rather than waiting for them to close.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"),
              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("stop")}))
        return false;
    m_running = false;
    return true;
}

bool PrivatePostgres::start() {
    // Before any successful start m_port is 0, so start fails without running anything.
    return m_port != 0 && startOn(m_port);
}

// Returns false when the server is not running or postmaster.pid gives no positive pid. Otherwise
// the result reflects only the signal sent to the postmaster, not those sent to its children.
bool PrivatePostgres::signalAll(int signal) const {
    QFile pidFile(m_data + QStringLiteral("/postmaster.pid"));
    if (!m_running || !pidFile.open(QIODevice::ReadOnly))
        return false;
    const QString postmaster = QString::fromLatin1(pidFile.readLine().trimmed());
    if (postmaster.toLong() <= 0)
        return false;
    // The children first: a stopped postmaster starts no new ones meanwhile anyway.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // Non-numeric /proc entries are not processes, and a process that exits meanwhile has no
        // readable stat.
        if (entry.toLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
        const QString line = QString::fromLatin1(stat.readAll());
        // After ") " come the state and the parent pid, so rest[1] is the parent, compared as text
        // with the postmaster's pid.
        const QStringList rest = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (rest.size() > 1 && rest[1] == postmaster)
            ::kill(static_cast<pid_t>(entry.toLong()), signal);
    }
    return ::kill(static_cast<pid_t>(postmaster.toLong()), signal) == 0;
}

PgServer PrivatePostgres::server() const {
    PgServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = m_port;
    server.user = kRole;
    server.password = kPassword;
    return server;
}

} // namespace mivora::test
