#include "TestSupport.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <optional>

using namespace mivora;

TEST(ErrorLogRecord, IsFiveCrLfLinesWithSignPlacesAroundNumbers) {
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(ErrorLog::formatRecord("DBUserMgmt.", "GetPassword", 12, "Table not found", 9, when),
              QByteArray("DBUserMgmt.GetPassword\r\n"
                         "Err Line: 12 \r\n"
                         "03-07-2026 09:05:02: Table not found\r\n"
                         "Err Number: 9 \r\n"
                         "-------------------------\r\n"));
}

TEST(ErrorLogRecord, NumbersTakeTheirSignInPlaceOfTheLeadingBlank) {
    struct Case {
        qint64 value;
        const char* text;
    };
    for (const Case& c : {Case{0, " 0 "}, Case{12, " 12 "}, Case{-5, "-5 "},
                          Case{-2147483648LL, "-2147483648 "}, Case{32767, " 32767 "}})
        EXPECT_EQ(ErrorLog::formatNumber(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(ErrorLogRecord, MultiLineDescriptionIsWrittenAsIs) {
    const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(ErrorLog::formatRecord("DBTeam.", "RecordUpdate", 0, "first\r\nsecond", -2147217900, when),
              QByteArray("DBTeam.RecordUpdate\r\n"
                         "Err Line: 0 \r\n"
                         "12-31-2026 23:59:59: first\r\nsecond\r\n"
                         "Err Number:-2147217900 \r\n"
                         "-------------------------\r\n"));
}

TEST(HandleError, AppendsCompleteRecordsInCallOrder) {
    test::TempProfile profile;
    HandleError("Win32.", "Init", 2, "File not found", 53);
    HandleError("Library.", "Hook", 5, "Operation not permitted DLL:", 0);
    const QStringList lines = profile.logText().split("\r\n");
    ASSERT_EQ(lines.size(), 11); // two records and the empty text after the last CR LF
    EXPECT_EQ(lines[0], "Win32.Init");
    EXPECT_EQ(lines[1], "Err Line: 2 ");
    EXPECT_TRUE(lines[2].endsWith(": File not found")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Err Number: 53 ");
    EXPECT_EQ(lines[5], "Library.Hook");
    EXPECT_EQ(lines[8], "Err Number: 0 ");
    EXPECT_EQ(lines[9], "-------------------------");
    const QDateTime stamp = QDateTime::fromString(lines[2].left(19), "MM-dd-yyyy HH:mm:ss");
    ASSERT_TRUE(stamp.isValid());
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 60);
}

TEST(HandleError, MissingLogFolderLosesTheRecordSilently) {
    test::TempProfile profile;
    QDir(profile.programFolder() + "/log").removeRecursively();
    HandleError("Win32.", "Init", 1, "lost", 1);
    EXPECT_FALSE(QFile::exists(profile.logPath()));
    EXPECT_FALSE(QDir(profile.programFolder() + "/log").exists()) << "the log folder must not be created";
}

namespace {

/// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const QString& value) {
        if (!m_saved.count(name))
            m_saved[name] =
                qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

/// A program folder the user may not write to, as an installed copy's is; root may write anywhere on a normal
/// file system, so a process folder stands in for it there.
std::optional<QString> unwritableFolder(QTemporaryDir& temp) {
    QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(temp.path()).isWritable())
        return temp.path();
    if (!QFileInfo(QStringLiteral("/proc/1")).isWritable())
        return QStringLiteral("/proc/1");
    return std::nullopt;
}

} // namespace

// An installed copy cannot write below its own folder: its records go to the user's state folder, made on the
// first record, so that a failure there is never lost.
TEST(HandleError, InstalledCopyLogsToTheUsersStateFolder) {
    test::TempProfile profile;
    QTemporaryDir installed, state, home;
    const auto program = unwritableFolder(installed);
    if (!program)
        GTEST_SKIP() << "no folder here is closed to this user";
    ScopedEnv env;
    env.set("MIVORA_HOME", *program);
    env.set("XDG_STATE_HOME", state.path());

    EXPECT_EQ(ErrorLog::path(), state.path() + "/mivora/log/mivo.log");
    HandleError("Win32.", "Init", 1, "kept", 53);
    QFile log(state.path() + "/mivora/log/mivo.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("Win32.Init\r\n"));

    // Without XDG_STATE_HOME (or with a relative one, which XDG says to ignore) the default applies.
    env.set("HOME", home.path());
    for (const char* value : {"", "relative/state"}) {
        env.set("XDG_STATE_HOME", value);
        EXPECT_EQ(ErrorLog::path(), home.path() + "/.local/state/mivora/log/mivo.log") << value;
    }
    QFile::setPermissions(installed.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(GetErrorString, GivesTheSystemTextForAnErrorNumber) {
    EXPECT_EQ(geterrorstring(2), QString::fromLocal8Bit(strerror(2)));
    EXPECT_LE(geterrorstring(123456).size(), 128);
}
