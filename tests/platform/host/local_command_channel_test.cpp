/*
 * Checks the local command channel: LocalCommandClient sends one JSON object per line to
 * LocalCommandServer's socket, and the server passes it to a handler and answers with a JSON
 * object carrying "ok" plus either the output or an "error". The client call blocks, so
 * whileServing runs it on another thread while this thread's event loop lets the server read,
 * answer and close. sendRaw skips the client to feed the server arbitrary bytes. The fixture puts
 * the socket in a fresh temporary folder, and its echo server records every request its handler
 * receives, so tests can tell which requests got past the framing checks.
 */
#include "platform/host/LocalCommandClient.h"
#include "platform/host/LocalCommandServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using mivora::platform::LocalCommandClient;
using mivora::platform::LocalCommandServer;
using Status = LocalCommandClient::Result::Status;

namespace {

/// Runs `work` on a thread of its own while this thread's event loop serves the socket, as the program's
/// does while a command waits for its answer.
template <typename Work> auto whileServing(Work work) {
    // std::launch::async forces a real thread; a deferred task would never report ready, and the
    // loop below would spin forever.
    auto result = std::async(std::launch::async, work);
    // Polling with a zero wait and serving events for up to 10 ms per pass keeps the server
    // responsive until the work is done.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

/// What the server answers to these bytes sent as they are, and whether it closed the connection after.
struct RawAnswer {
    QJsonObject reply;
    bool closed = false;
};

RawAnswer sendRaw(const QString& path, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    RawAnswer answer;
    // If the connection fails, the answer keeps an empty reply and closed = false, and both fail
    // the callers' checks.
    if (!socket.waitForConnected(5000))
        return answer;
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    // Reads until a whole line is there, or until 15 seconds pass with no new data. That is long
    // enough to outlast the server's shortened request timeout.
    while (!socket.canReadLine() && socket.waitForReadyRead(15000)) {
    }
    // Text that is not a JSON object becomes an empty object; its missing "ok" then reads as true
    // in the callers' toBool(true) checks and fails them.
    answer.reply = QJsonDocument::fromJson(socket.readLine()).object();
    // Closed counts if the server has already hung up or hangs up within five seconds.
    answer.closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000);
    return answer;
}

class CommandChannel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.path() + "/mivora-test";
    }

    /// A server whose handler echoes the request's "say" and records what it was given.
    bool startEchoServer() {
        // The handler throws for "fail", so a test can check that the exception's message reaches
        // the client as the error.
        m_server = std::make_unique<LocalCommandServer>([this](const QJsonObject& request) {
            m_requests << request;
            if (request.value("say") == "fail")
                throw std::runtime_error("the handler failed");
            return LocalCommandServer::okReply(request.value("say").toString());
        });
        QString error;
        // The error text is only for the failure message; callers ASSERT on the returned flag.
        const bool listening = m_server->listen(m_path, &error);
        EXPECT_TRUE(listening) << error.toStdString();
        return listening;
    }

    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<LocalCommandServer> m_server;
    QList<QJsonObject> m_requests;
};

TEST_F(CommandChannel, ARequestGetsItsAnswerThroughASocketOnlyTheUserCanReach) {
    ASSERT_TRUE(startEchoServer());
    // Masking out the User flags leaves the owner, group and other bits, and only owner read and
    // write may remain.
    EXPECT_EQ(QFileInfo(m_path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << "mode 0600: nobody else may connect";

    // A text with line breaks and non-Latin letters must not break the one-line framing.
    const QString text = "first line\nzweite Zeile \u00fe \u4e2d";
    // The echoed text must come back equal, line break and non-Latin letters included.
    const auto result = whileServing([&] { return LocalCommandClient::send(m_path, {{"say", text}}); });
    ASSERT_EQ(result.status, Status::Answered) << result.error.toStdString();
    EXPECT_EQ(result.reply, LocalCommandServer::okReply(text));
    ASSERT_EQ(m_requests.size(), 1);
    EXPECT_EQ(m_requests[0].value("say").toString(), text);
}

TEST_F(CommandChannel, MalformedRequestsAreAnsweredWithAnErrorAndTheServerGoesOn) {
    ASSERT_TRUE(startEchoServer());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* errorStart;
    };
    // A short timeout lets the "never ending" case, which sends no newline, end in 300 ms.
    m_server->setRequestTimeout(300);
    // The binary case has an explicit length of 5 so its leading zero byte is sent. Only the
    // throwing case is well-formed JSON.
    const Case cases[] = {
        {"not JSON", "menu PersonalKXMenu\n", "Malformed request"},
        {"a JSON array", "[\"menu\"]\n", "Malformed request: not a JSON object"},
        {"binary garbage", QByteArray("\x00\xff\xfe{\n", 5), "Malformed request"},
        {"never ending", "{\"say\": \"hel", "Malformed request: it did not end"},
        {"the handler throws", "{\"say\": \"fail\"}\n", "the handler failed"},
    };
    for (const Case& c : cases) {
        const RawAnswer answer = whileServing([&] { return sendRaw(m_path, c.bytes); });
        // toBool(true) makes a missing "ok" count as success, so an absent field fails the check.
        EXPECT_FALSE(answer.reply.value("ok").toBool(true)) << c.name;
        EXPECT_TRUE(answer.reply.value("error").toString().startsWith(c.errorStart))
            << c.name << ": " << answer.reply.value("error").toString().toStdString();
        EXPECT_TRUE(answer.closed) << c.name;
    }
    // The throwing request is the one recorded; the malformed ones were answered without reaching
    // the handler.
    EXPECT_EQ(m_requests.size(), 1) << "only the well-formed request reached the handler";

    // A command that goes away half-way leaves nobody to answer; the server must not mind.
    whileServing([&] {
        QLocalSocket socket;
        socket.connectToServer(m_path);
        socket.waitForConnected(5000);
        socket.write("{\"say\": ");
        socket.waitForBytesWritten(5000);
        // abort() drops the connection at once, partway through a request.
        socket.abort();
        return 0;
    });

    // A normal request afterwards proves the server kept listening.
    const auto after = whileServing([&] {
        return LocalCommandClient::send(m_path, {{"say", "still here"}});
    });
    ASSERT_EQ(after.status, Status::Answered);
    EXPECT_EQ(after.reply.value("output").toString(), "still here");
}

TEST_F(CommandChannel, ARequestOverTheLimitIsRefusedWithoutWaitingForItsEnd) {
    ASSERT_TRUE(startEchoServer());
    // 1024 bytes over the limit, with no closing quote or newline: only the size can end this
    // request, and the default timeout is in force.
    const QByteArray huge(LocalCommandServer::kMaxRequestBytes + 1024, 'x');
    const RawAnswer answer = whileServing([&] { return sendRaw(m_path, "{\"say\": \"" + huge); });
    EXPECT_FALSE(answer.reply.value("ok").toBool(true));
    EXPECT_TRUE(answer.reply.value("error").toString().contains("longer than"))
        << answer.reply.value("error").toString().toStdString();
    // The handler must never see an oversized request.
    EXPECT_TRUE(m_requests.isEmpty());
}

TEST_F(CommandChannel, WithoutAServerTheCommandLearnsThatNoProgramRuns) {
    // No socket file at all.
    EXPECT_EQ(LocalCommandClient::send(m_path, {{"say", "hi"}}, 2000).status, Status::NoInstance);

    // A socket file left behind by a copy that died: nothing listens on it any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates a socket file; closing the descriptor without unlinking it leaves a file
    // nobody listens on, as a dead copy would.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(m_path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(m_path));
    // A stale file must read as no instance, not as some other failure.
    EXPECT_EQ(LocalCommandClient::send(m_path, {{"say", "hi"}}, 2000).status, Status::NoInstance);

    // The next copy takes the place over, and is reached.
    ASSERT_TRUE(startEchoServer());
    // listen() has to succeed over the stale file left above.
    const auto result = whileServing([&] { return LocalCommandClient::send(m_path, {{"say", "hi"}}); });
    EXPECT_EQ(result.status, Status::Answered);

    // Once it has closed, its socket is gone.
    m_server->close();
    // close() is expected to remove the socket file, not just stop listening.
    EXPECT_FALSE(QFileInfo::exists(m_path));
    EXPECT_EQ(LocalCommandClient::send(m_path, {{"say", "hi"}}, 2000).status, Status::NoInstance);
}

TEST(CommandSocketPath, LiesInTheRuntimeFolderAndDiffersPerProfile) {
    QTemporaryDir runtime;
    QTemporaryDir first;
    QTemporaryDir second;
    // defaultPath reads both variables, so they are saved here and restored before any check can
    // end the test early.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedProfile = qgetenv("USERPROFILE");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("USERPROFILE", first.path().toLocal8Bit());
    const QString firstPath = LocalCommandServer::defaultPath();
    qputenv("USERPROFILE", second.path().toLocal8Bit());
    const QString secondPath = LocalCommandServer::defaultPath();
    // A relative runtime folder must be ignored, with the path falling back to the temporary
    // folder.
    qputenv("XDG_RUNTIME_DIR", "relative/folder");
    const QString withoutRuntime = LocalCommandServer::defaultPath();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("USERPROFILE", savedProfile);

    // Both paths must sit in a per-user folder named with this uid, followed by a profile-specific
    // part.
    const QString own = "/mivora-" + QString::number(::getuid()) + "/profile-";
    EXPECT_TRUE(firstPath.startsWith(runtime.path() + own)) << firstPath.toStdString();
    EXPECT_NE(firstPath, secondPath) << "two profiles may each run a copy";
    EXPECT_TRUE(withoutRuntime.startsWith(QDir::tempPath() + own)) << withoutRuntime.toStdString();
}

} // namespace
