/*
 * Checks the autostart entry written by the admin command and by Autostart: it is a desktop entry
 * that desktop-file-validate accepts and that starts the program beside the command, it is removed
 * again, program paths with any character keep it valid, its place follows XDG_CONFIG_HOME with a
 * fallback under HOME, and a folder that cannot be made is reported.
 */
#include "TestSupport.h"
#include "admin/Autostart.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using mivora::admin::Autostart;

namespace {

struct Finished {
    int exitCode = -1;
    QString output;
};

// Output and errors are merged into one text; the exit code is -1 when the program does not finish
// within 60 seconds or does not exit normally.
Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

/// A private configuration folder and home for one test; the environment is restored afterwards.
class AutostartTest : public testing::Test {
protected:
    // Both variables point at temporary folders for the test, so nothing lands in the real
    // configuration; TearDown puts back the saved values.
    void SetUp() override {
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        m_savedHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
        qputenv("HOME", m_savedHome);
    }

    QString entry() const { return m_config.path() + "/autostart/mivora.desktop"; }

    QTemporaryDir m_config;
    QTemporaryDir m_home;
    QByteArray m_savedConfig;
    QByteArray m_savedHome;
};

TEST_F(AutostartTest, OnWritesAnEntryThatValidatesAndOffRemovesIt) {
    const Finished on = run(MIVORA_ADMIN_BINARY, {"autostart", "on"});
    ASSERT_EQ(on.exitCode, 0) << on.output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(entry())) << on.output.toStdString();
    const Finished validated = run("desktop-file-validate", {entry()});
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The Exec line must name mivora in the folder of the admin command that wrote the entry.
    EXPECT_TRUE(file.readAll().contains("\nExec=" + QFileInfo(MIVORA_ADMIN_BINARY).absolutePath().toUtf8() +
                                        "/mivora\n"))
        << "it starts the program beside the command that wrote it";

    const Finished off = run(MIVORA_ADMIN_BINARY, {"autostart", "off"});
    EXPECT_EQ(off.exitCode, 0) << off.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entry()));
    // Turning it off twice succeeds and the second time says there was nothing to do; an unknown
    // word exits with 2.
    const Finished again = run(MIVORA_ADMIN_BINARY, {"autostart", "off"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("nothing to do")) << again.output.toStdString();

    EXPECT_EQ(run(MIVORA_ADMIN_BINARY, {"autostart", "maybe"}).exitCode, 2);
}

TEST_F(AutostartTest, ProgramPathsWithAnyCharacterStayValidEntries) {
    for (const QString& program :
         {QString("/usr/bin/mivora"), QString("/opt/My Programs/mivora"),
          QString("/tmp/a\"b$c`d\\e%f 'g'/mivora"), QString("/home/j\u00f6rg/bin/mivora")}) {
        // Quotes, dollar, backtick, backslash, percent, blanks and non-ASCII letters all need
        // escaping in an Exec line; the validator must print nothing at all, warnings included.
        ASSERT_EQ(Autostart::enable(program), entry());
        const Finished validated = run("desktop-file-validate", {entry()});
        EXPECT_EQ(validated.exitCode, 0) << program.toStdString() << "\n" << validated.output.toStdString();
        EXPECT_EQ(validated.output, "") << program.toStdString();
    }
}

TEST_F(AutostartTest, TheEntryFollowsXdgConfigHomeAndFallsBackToDotConfig) {
    EXPECT_EQ(Autostart::entryPath(), entry());
    // An empty or relative XDG_CONFIG_HOME is not used and the entry falls back to .config under
    // HOME; TearDown restores the variable.
    for (const char* unusable : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(Autostart::entryPath(), m_home.path() + "/.config/autostart/mivora.desktop") << unusable;
    }
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReportedAndWritesNothing) {
    // A file where the folder belongs: no folder can be made there, whoever runs the test.
    QFile blocker(m_config.path() + "/autostart");
    // A plain file named autostart stands where the folder belongs, so making the folder fails
    // even for a user with full rights.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Finished on = run(MIVORA_ADMIN_BINARY, {"autostart", "on"});
    EXPECT_EQ(on.exitCode, 2);
    EXPECT_TRUE(on.output.contains("cannot be made")) << on.output.toStdString();
}

} // namespace
