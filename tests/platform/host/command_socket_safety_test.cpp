/*
 * Puts the local command socket, a LocalCommandServer listening and LocalCommandClient::send
 * connecting, against places it must not use. These are links, a file in the way, a folder open to
 * others or owned by another user, a listener run by another user, and a flood of requests of the
 * largest size. Each test first starts a real echo server in a folder under a temporary root. Most
 * cases then build a second place beside it and check that listen and send both refuse it with the
 * same reason and that the echo server handles nothing. Client calls run on a worker thread while
 * this thread turns the Qt event loop, so the server here can answer.
 */
#include "platform/host/LocalCommandClient.h"
#include "platform/host/LocalCommandServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using mivora::platform::LocalCommandClient;
using mivora::platform::LocalCommandServer;
using Status = LocalCommandClient::Result::Status;

namespace {

// launch::async forces a separate thread. Polling with a zero wait while processing events for up
// to 10 ms a turn keeps the server serving until the work returns, and get() hands over its result
// or exception.
template <typename Work> auto whileServing(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

// Connects straight to the path with none of the client's checks, so a test can act as a bare
// peer; returns the open descriptor, or -1 when connect fails.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-filling the address leaves sun_path terminated after the copied bytes.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The process's resident memory now, in bytes.
qint64 residentBytes() {
    // The second field of statm counts resident pages; for example, 5000 pages of 4096 bytes are
    // 20480000 bytes.
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    qint64 resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

/// A folder of the test's own with an echo server in a private folder inside it, which no request of the
/// cases below may reach.
class SocketPlace : public testing::Test {
protected:
    // The handler counts every request it gets and echoes the say field, so a count above zero
    // means some request got through.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_realFolder = m_root.path() + "/real";
        m_realSocket = m_realFolder + "/socket";
        m_server = std::make_unique<LocalCommandServer>([this](const QJsonObject& request) {
            ++m_handled;
            return LocalCommandServer::okReply(request.value("say").toString());
        });
        QString error;
        ASSERT_TRUE(m_server->listen(m_realSocket, &error)) << error.toStdString();
    }

    // Tries a second server at the path and returns its error text, or "listening" when it was
    // accepted, so a case can search the text for its reason.
    QString listenError(const QString& path) {
        LocalCommandServer other([](const QJsonObject&) { return LocalCommandServer::okReply(); });
        QString error;
        if (other.listen(path, &error))
            return "listening";
        return error;
    }
    // Every case sends the same "secret" request with a 3000 ms limit, while this thread keeps
    // serving.
    LocalCommandClient::Result send(const QString& path) {
        return whileServing([&] { return LocalCommandClient::send(path, {{"say", "secret"}}, 3000); });
    }

    QTemporaryDir m_root;
    QString m_realFolder;
    QString m_realSocket;
    std::unique_ptr<LocalCommandServer> m_server;
    int m_handled = 0;
};

TEST_F(SocketPlace, APlaceThatIsNotTheUsersOwnIsRefusedByProgramAndCommandAlike) {
    struct Case {
        const char* name;
        std::function<QString()> prepare; ///< makes the place, gives the socket path
        const char* reason;
    };
    const QString root = m_root.path();
    // The mine and plain folders are made owner-only, so only the link or the file can be the
    // cause of refusal.
    const Case cases[] = {
        {"the folder is a symbolic link to the real one",
         [&] {
             // Links the whole real folder, so root/linked/socket leads to the real server if the
             // link is followed.
             QFile::link(m_realFolder, root + "/linked");
             return root + "/linked/socket";
         },
         "is a symbolic link"},
        {"the socket is a symbolic link to the real one",
         [&] {
             QDir().mkdir(root + "/mine");
             QFile::setPermissions(root + "/mine", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(m_realSocket, root + "/mine/socket");
             return root + "/mine/socket";
         },
         "is a symbolic link"},
        {"a plain file lies at the socket's path",
         [&] {
             QDir().mkdir(root + "/plain");
             QFile::setPermissions(root + "/plain", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile file(root + "/plain/socket");
             file.open(QIODevice::WriteOnly);
             file.write("keep me");
             return root + "/plain/socket";
         },
         "is not a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.prepare();
        const QString refused = listenError(path);
        EXPECT_TRUE(refused.contains(c.reason)) << refused.toStdString();
        // Besides its reason, listen must say that commands from the desktop will not reach this
        // copy.
        EXPECT_TRUE(refused.contains("Commands from the desktop cannot reach this copy"))
            << refused.toStdString();
        // send must fail without sending anything and give the same reason.
        const auto result = send(path);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_TRUE(result.error.contains(c.reason)) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains("not sent")) << result.error.toStdString();
    }
    EXPECT_EQ(m_handled, 0) << "no request went through a link to the real socket";
    // The file that was in the way still holds its bytes after listen refused the path.
    QFile plain(root + "/plain/socket");
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "keep me") << "what is in the way is never removed";
}

TEST_F(SocketPlace, AFolderOpenToOthersIsClosedByTheProgramAndNotTrustedByTheCommand) {
    const QString open = m_root.path() + "/open";
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    // Mode 0777 makes the client refuse the folder before any server exists. A server listening
    // there narrows it to 0700, and the same send is then answered.
    const auto before = send(open + "/socket");
    EXPECT_EQ(before.status, Status::Failed);
    EXPECT_TRUE(before.error.contains("is open to other users (mode 0777)")) << before.error.toStdString();

    LocalCommandServer server([](const QJsonObject&) { return LocalCommandServer::okReply("mine"); });
    QString error;
    ASSERT_TRUE(server.listen(open + "/socket", &error)) << error.toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(open).constData(), &status), 0);
    // Masking with 07777 strips the file type from st_mode, so only the permission bits are
    // compared.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    const auto after = send(open + "/socket");
    ASSERT_EQ(after.status, Status::Answered) << after.error.toStdString();
    EXPECT_EQ(after.reply.value("output").toString(), "mine");
}

TEST_F(SocketPlace, AFolderOfAnotherUserIsRefusedByProgramAndCommandAlike) {
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const QString foreign = m_root.path() + "/foreign";
    ASSERT_TRUE(QDir().mkdir(foreign));
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0700), 0);
    // chown needs root; 65534 serves here only as a user id other than this one.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    const QString refused = listenError(foreign + "/socket");
    EXPECT_TRUE(refused.contains("belongs to someone else (user id 65534)")) << refused.toStdString();
    const auto result = send(foreign + "/socket");
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_TRUE(result.error.contains("belongs to someone else")) << result.error.toStdString();
}

// Everything about the path may look right, and still another user's program may be the one listening (the
// place was swapped between the checks and the connection): the kernel's word on the peer decides.
TEST_F(SocketPlace, AProgramOfAnotherUserBehindTheSocketGetsNoRequest) {
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another user";
    // The impostor's socket lies in the real folder, which passes every path check, so only the
    // check on the listening peer can stop the request.
    const QString path = m_realFolder + "/impostor";
    int ready[2];
    // The child writes to the pipe only after listen, so the parent never connects before the
    // impostor is listening.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        // Bound as this user, so the file is this user's; listening as another, whom the peer check sees.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buffer[4096];
        // A read returning 0 means the client hung up without writing; exit code 3 instead marks
        // that a request arrived.
        const ssize_t got = ::read(peer, buffer, sizeof buffer);
        const char reply[] = "{\"ok\":true,\"output\":\"hijacked\"}\n";
        // The command hangs up without a word, so a plain write here would end the impostor by SIGPIPE.
        (void)!::send(peer, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::_exit(got > 0 ? 3 : 0);
    }
    char byte = 0;
    // Blocks until the child has written its byte.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const auto result = send(path);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_TRUE(result.error.contains("another user's program")) << result.error.toStdString();
    // A refused send must not hand over the impostor's reply either.
    EXPECT_NE(result.reply.value("output").toString(), "hijacked");
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Exit 0 means the impostor's read got no bytes before the client hung up.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the impostor read no request";
    ::close(ready[0]);
    ::close(ready[1]);
}

// Many commands at once, each sending a request as long as the limit without ever ending it: the program
// reads a few at a time, so what it holds stays a few requests' worth, and each still gets its answer.
TEST_F(SocketPlace, ManyEndlessRequestsAtOnceDoNotGrowTheProgram) {
    constexpr int kClients = 40;
    constexpr qint64 kRequest = LocalCommandServer::kMaxRequestBytes;
    // The 300 ms limit lets the server give up on each stalled request and answer with a refusal,
    // which every client waits for.
    m_server->setRequestTimeout(300);
    static const QByteArray chunk(1024 * 1024, 'x');
    // Resident size is sampled before the clients start and on every turn of the loop below, so
    // peak holds the largest value seen while requests are in flight.
    const qint64 before = residentBytes();
    qint64 peak = before;
    // Incremented from the client threads while this thread reads it, hence atomic.
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            const int fd = connectTo(m_realSocket);
            if (fd < 0)
                return;
            // Exactly as long as a request may be: the program cannot refuse it before its time is up.
            bool open = ::send(fd, "{\"say\": \"", 9, MSG_NOSIGNAL) == 9;
            for (qint64 sent = 9; open && sent < kRequest;) {
                const ssize_t n = ::send(fd, chunk.constData(),
                                         std::min<qint64>(chunk.size(), kRequest - sent), MSG_NOSIGNAL);
                open = n > 0;
                sent += n;
            }
            char reply[256] = {};
            // Only a reply carrying "ok":false counts. Reading at most sizeof - 1 bytes into the
            // zeroed buffer keeps it terminated for strstr.
            if (::recv(fd, reply, sizeof reply - 1, 0) > 0 && std::strstr(reply, "\"ok\":false"))
                ++answered;
            ::close(fd);
        });
    QElapsedTimer clock;
    clock.start();
    // Stops once every client has its answer or after 120 seconds, so a stuck server fails the
    // test instead of hanging it.
    while (answered < kClients && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        peak = std::max(peak, residentBytes());
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answered, kClients) << "every command learns that its request was refused";
    // The growth allowed is the connections the server may serve at once, plus two, each a full
    // request. For example, with 4 active connections and 8 MiB requests the peak must stay under
    // 48 MiB above the start, whatever the 40 clients send.
    const qint64 bound = (LocalCommandServer::kMaxActiveConnections + 2) * kRequest;
    EXPECT_LT(peak - before, bound) << "grew by " << (peak - before) / (1024 * 1024) << " MB";
    // An ordinary request afterwards, with the client's default timeout, shows that the flood left
    // the server working.
    const auto after = whileServing([&] { return LocalCommandClient::send(m_realSocket, {{"say", "hi"}}); });
    EXPECT_EQ(after.status, Status::Answered) << "and the program still answers";
}

} // namespace
