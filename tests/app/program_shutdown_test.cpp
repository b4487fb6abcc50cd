#include "ProgramDriver.h"

#include <QFile>
#include <QProcess>
#include <QUdpSocket>
#include <csignal>
#include <gtest/gtest.h>

using mivora::test::ProgramDriver;

namespace {

int loginRows(const QString& database) {
    QProcess sqlite;
    sqlite.start("sqlite3", {database, "select count(*) from loginregister"});
    sqlite.waitForFinished(10000);
    bool ok = false;
    const int rows = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? rows : -1;
}

/// A UDP port that nobody uses now.
quint16 freePort() {
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

} // namespace

// Logout, shutdown and `kill` send SIGTERM: the program shuts down as through its own Exit command, so its
// rows in the login register go with it. Nor does it hold a port open meanwhile.
TEST(RunningProgramEnds, OnSigtermTheLoginRegisterRowsGoAndNoPortWasOpen) {
    MIVORA_REQUIRE_E2E_DISPLAY();
    ProgramDriver program;
    ASSERT_TRUE(program.install());
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    QFile options(program.homePath() + "/profile/My Documents/mivora/options.dat");
    ASSERT_TRUE(options.open(QIODevice::Append));
    options.write("UDPPORT=" + QByteArray::number(port) + "\n"); // a later line wins
    options.close();
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.logIn()) << program.log().toStdString();

    EXPECT_EQ(loginRows(program.personalDatabase()), 2) << "the login and the start-up each write one";
    QUdpSocket sameAddress;
    EXPECT_TRUE(sameAddress.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
        << "the program listens on port " << port;

    ASSERT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForExit(15000)) << "still running after SIGTERM";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(loginRows(program.personalDatabase()), 0) << program.log().toStdString();
}
