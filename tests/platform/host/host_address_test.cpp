/*
 * Checks GetIPAddressOf and GetIPAddress, which turn a host name, or this host, into IPv4 text and
 * report each failure through a FailureLog callback. RecordingLog captures those callbacks, so
 * each test can check both the returned text and how many records were logged. A success must log
 * nothing, and a failure must return empty text with exactly one record naming the module,
 * procedure, step and description.
 */
#include "platform/host/HostAddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <gtest/gtest.h>
#include <vector>

using namespace mivora::platform;

namespace {

// Holds the four logged values the tests compare; the callback's last qint32 argument is dropped.
struct Record {
    QString module;
    QString procedure;
    qint16 step;
    QString description;
};

struct RecordingLog {
    std::vector<Record> records;
    // The returned callable captures this, so the RecordingLog must outlive every call. Here each
    // one is a loop-local used only within its own iteration.
    FailureLog log() {
        return [this](const QString& module, const QString& procedure, qint16 step,
                      const QString& description, qint32) {
            records.push_back({module, procedure, step, description});
        };
    }
};

TEST(HostAddress, FirstIPv4AddressOfAName) {
    struct Case {
        const char* host;
        const char* address;
    };
    // Spaces around a name are expected to be trimmed, and a dotted IPv4 literal comes back
    // unchanged.
    const Case cases[] = {
        {"localhost", "127.0.0.1"},
        {"  localhost  ", "127.0.0.1"},
        {"127.0.0.2", "127.0.0.2"},
    };
    for (const Case& c : cases) {
        RecordingLog log;
        EXPECT_EQ(GetIPAddressOf(c.host, log.log()), c.address) << c.host;
        EXPECT_TRUE(log.records.empty()) << c.host;
    }
}

TEST(HostAddress, FailuresGiveEmptyTextAndOneLogRecord) {
    struct Case {
        const char* host;
        qint16 step;
        const char* description;
    };
    const Case cases[] = {
        {"", 2, "Windows Sockets error 0 has occurred. Unable to successfully get Host Name."},
        {"no-such-host.invalid", 3,
         "Windows Sockets are not responding. Unable to successfully get Host Name."},
        // An answer with IPv6 addresses only has no address the register can hold.
        {"::1", 3, "Windows Sockets are not responding. Unable to successfully get Host Name."},
    };
    for (const Case& c : cases) {
        RecordingLog log;
        EXPECT_EQ(GetIPAddressOf(c.host, log.log()), "") << c.host;
        // ASSERT rather than EXPECT, so records[0] below is only read when exactly one record
        // exists.
        ASSERT_EQ(log.records.size(), 1u) << c.host;
        EXPECT_EQ(log.records[0].module, "IP.");
        EXPECT_EQ(log.records[0].procedure, "GetIPAddress()");
        // The step tells the failures apart: 2 for an empty name, 3 for a name with no usable IPv4
        // answer.
        EXPECT_EQ(log.records[0].step, c.step) << c.host;
        EXPECT_EQ(log.records[0].description, c.description) << c.host;
    }
}

TEST(HostAddress, LocalAddressIsAnIPv4AddressOfThisHost) {
    RecordingLog log;
    const QString address = GetIPAddress(log.log());
    // A host without a usable IPv4 address may answer empty; then only the single explaining
    // record is checked.
    if (address.isEmpty()) {
        EXPECT_EQ(log.records.size(), 1u) << "an empty answer is always explained in the log";
        return;
    }
    EXPECT_TRUE(log.records.empty());
    QHostAddress parsed;
    ASSERT_TRUE(parsed.setAddress(address)) << address.toStdString();
    EXPECT_EQ(parsed.protocol(), QAbstractSocket::IPv4Protocol);
    // Cross-check: the answer must be one of the addresses Qt itself resolves for the trimmed
    // local host name.
    EXPECT_TRUE(QHostInfo::fromName(QHostInfo::localHostName().trimmed()).addresses().contains(parsed));
}

} // namespace
