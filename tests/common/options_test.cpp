/*
 * Tests clsOptionsRead by writing an options.dat into a temporary profile through the OptionsFile
 * fixture, running init with a recording message sink, and checking the parsed fields, the
 * connection strings built from them, the error log and the messages shown. Each read call writes
 * the file again and parses it with a fresh reader object. The profile's files and the recorded
 * messages are shared by every read in a test, so one case can see an earlier case's log unless
 * the test removes it. The cases cover keys in any case with blanks around "=", comments and blank
 * lines, a later line winning, the limit on setting lines, numeric overflow and type errors, and
 * files saved as UTF-8 or Windows-1252.
 */
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "common/clsOptionsRead.h"

#include <QDir>

using namespace mivora;

namespace {

using RecordingMessages = test::ScriptedMessages;

class OptionsFile : public testing::Test {
protected:
    // The reader is returned by value and init's outcome is kept in result, so a test can check
    // both after the call.
    clsOptionsRead read(const QByteArray& text) {
        profile.writeDataFile("options.dat", text);
        clsOptionsRead options;
        result = options.init(&messages);
        return options;
    }
    // Folder where the file-based databases live, the same folder the MDB connection strings are
    // expected to point into.
    QString databaseFile(const char* name) const { return profile.dataFolder() + "/database/" + name; }

    test::TempProfile profile;
    RecordingMessages messages;
    // Starts at Done so a test that never calls read sees no failure; each read overwrites it.
    clsOptionsRead::InitResult result = clsOptionsRead::InitResult::Done;
};

// Builds count INDENT lines with values 0 to count-1, so the final iIndent tells how far reading
// got: settingLines(61) ends with INDENT=60.
QByteArray settingLines(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "INDENT=" + QByteArray::number(i) + "\n";
    return text;
}

} // namespace

TEST_F(OptionsFile, ReadsEverySettingWithTheFileRules) {
    // One file combines an indented comment, a blank line, lower-case keys, blanks around "=", an
    // unknown key and a repeated INDENT, so a single read exercises most of the line rules.
    const auto o = read("  # a comment\n"
                        "\n"
                        "indent = 3\nADDLINENUMBERS=1\nSTARTINGNUMBER=-7\nSEQUENCE=4\nKEYSEQUENCE=5\n"
                        "MemoryAllocation=2000000000\nOPACITY=230\nSLAVEREFRESHLAGSECONDS=9\nUDPPORT=65000\n"
                        "PERSONALTECHNOLOGY=sqloledb\nPERSONALDATABASE=Items\nPERSONALPROVIDER=SQLOLEDB\n"
                        "PERSONALDATASOURCE=db1\nPERSONALUSERID=me\nPERSONALPASSWORD=ab=cd\n"
                        "PERSONALPASSPHRASE=  \nSYSTEMPASSPHRASE=sys\nSHAREDPASSPHRASE=Team Phrase\n"
                        "UNKNOWNKEY=whatever\n"
                        "INDENT=8\n");
    EXPECT_EQ(result, clsOptionsRead::InitResult::Done);
    EXPECT_EQ(o.iIndent, 8) << "a later line wins";
    EXPECT_EQ(o.iAddLineNumbers, 1);
    EXPECT_EQ(o.iStartingNumber, -7);
    EXPECT_EQ(o.iSequence, 4);
    EXPECT_EQ(o.iKeySequence, 5);
    EXPECT_EQ(o.lMemoryAllocation, 2000000000);
    EXPECT_EQ(o.iopacity, 230);
    EXPECT_EQ(o.iSLAVERefreshLagSeconds, 9);
    EXPECT_EQ(o.lUDPPort, 65000);
    EXPECT_EQ(o.sPersonalTechnology, "SQLOLEDB") << "technologies are upper-cased";
    EXPECT_EQ(o.sPersonalProvider, "SQLOLEDB");
    EXPECT_EQ(o.sPersonalPassword, "ab") << "text after a second = is ignored";
    EXPECT_EQ(o.sSharedPassphrase, "Team Phrase");
    EXPECT_FALSE(o.bEncryptionPersonalEnabled) << "a blank passphrase enables nothing";
    EXPECT_TRUE(o.bEncryptionSystemEnabled);
    EXPECT_TRUE(o.bEncryptionSharedEnabled);
    EXPECT_FALSE(o.bSharedUse) << "no SHAREDUSE line means Personal only";
    EXPECT_TRUE(o.getSharedSlaveConnectionString().isEmpty());
    // An unknown key is not an error, so nothing is logged.
    EXPECT_TRUE(profile.logText().isEmpty());
}

TEST_F(OptionsFile, SharedUseAcceptsOnlyYesAndY) {
    struct Case {
        const char* line;
        bool expected;
    };
    // Key and value are both matched in any case, and only YES or Y switch shared use on; TRUE, N
    // and an empty value leave it off.
    for (const Case& c :
         {Case{"shareduse = y", true}, Case{"SHAREDUSE=YES", true}, Case{"SharedUse=Yes", true},
          Case{"SHAREDUSE=TRUE", false}, Case{"SHAREDUSE=", false}, Case{"SHAREDUSE=N", false}}) {
        // A Shared file database that exists answers, so the flag survives verification when it was set.
        QDir().mkpath(profile.dataFolder() + "/database");
        platform::createDatabase(
            clsOptionsRead::fileConnectionString("p", databaseFile("TeamShare.mdb"), ""));
        // SHAREDDBTECHNOLOGY=MDB points the shared connection at TeamShare.mdb in the database
        // folder, the file created above, so verification finds it.
        const auto o = read(QByteArray(c.line) + "\nSHAREDDBTECHNOLOGY=MDB\n");
        EXPECT_EQ(o.bSharedUse, c.expected) << c.line;
    }
}

TEST_F(OptionsFile, BuildsEachConnectionStringFormExactly) {
    struct Case {
        const char* lines;
        // A pointer to the const getter under test, so one table can check the personal, shared
        // and system strings alike.
        QString (clsOptionsRead::*get)() const;
        QString expected;
    };
    const QString db = profile.dataFolder() + "/database/";
    // For a file technology the data source is the database folder plus a fixed file name, with
    // blanks around the path, even when a DATASOURCE line names another file. Server technologies
    // keep their DATASOURCE. Providers named SQLNCLI or sqlncli10 use another key order with UId
    // and pwd. Missing keys leave empty values in place, as in the last system case.
    const Case cases[] = {
        {"PERSONALTECHNOLOGY=mdb\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\nPERSONALDATASOURCE=/"
         "elsewhere.mdb\n"
         "PERSONALPASSWORD=pw\n",
         &clsOptionsRead::getPersonalConnectionString,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source = " + db +
             "Personal.mdb ;Jet OLEDB:Database Password=pw;"},
        {"PERSONALTECHNOLOGY=SQL\nPERSONALPROVIDER=SQLOLEDB\nPERSONALDATASOURCE=srv\nPERSONALDATABASE=Items\n"
         "PERSONALUSERID=u\nPERSONALPASSWORD=p\n",
         &clsOptionsRead::getPersonalConnectionString,
         "Provider=SQLOLEDB;Data Source = srv;Initial Catalog=Items;User Id=u;Password=p;"},
        {"SHAREDDBTECHNOLOGY=MDB\nSHAREDPROVIDER=Microsoft.Jet.OLEDB.4.0\nSHAREDPASSWORD=x\n",
         &clsOptionsRead::getSharedConnectionString,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source = " + db +
             "TeamShare.mdb ;Jet OLEDB:Database Password=x;"},
        {"SHAREDDBTECHNOLOGY=SQL\nSHAREDPROVIDER=sqloledb\nSHAREDDATASOURCE=srv\nSHAREDDATABASE=Team\n"
         "SHAREDUSERID=u\nSHAREDPASSWORD=p\n",
         &clsOptionsRead::getSharedConnectionString,
         "Provider=sqloledb;Data Source = srv;Initial Catalog=Team;User Id=u;Password=p;"},
        {"SHAREDDBTECHNOLOGY=SQL\nSHAREDPROVIDER=SQLNCLI\nSHAREDDATASOURCE=srv\nSHAREDDATABASE=Team\n"
         "SHAREDUSERID=u\nSHAREDPASSWORD=p\n",
         &clsOptionsRead::getSharedConnectionString,
         "Provider=SQLNCLI;Initial Catalog=Team;Data Source=srv;UId=u;pwd=p;"},
        {"SHAREDDBTECHNOLOGY=SQL\nSHAREDPROVIDER=sqlncli10\nSHAREDDATASOURCE=srv\nSHAREDDATABASE=Team\n"
         "SHAREDUSERID=u\nSHAREDPASSWORD=p\n",
         &clsOptionsRead::getSharedConnectionString,
         "Provider=sqlncli10;Initial Catalog=Team;Data Source=srv;UId=u;pwd=p;"},
        {"SHAREDDBTECHNOLOGY=PGSQL\nSHAREDPROVIDER=PostgreSQL\nSHAREDDATASOURCE=srv:5433\nSHAREDDATABASE="
         "Team\n"
         "SHAREDUSERID=u\nSHAREDPASSWORD=p\n",
         &clsOptionsRead::getSharedConnectionString,
         "Provider=PostgreSQL;Data Source=srv:5433;Initial Catalog=Team;User Id=u;Password=p;"},
        {"SYSTEMDBTECHNOLOGY=Mdb\nSYSTEMPROVIDER=Jet\n", &clsOptionsRead::getSystemDBConnectionString,
         "Provider=Jet;Data Source = " + db + "System.mdb ;Jet OLEDB:Database Password=;"},
        {"SYSTEMDBTECHNOLOGY=SQL\nSYSTEMPROVIDER=SQLOLEDB\nSYSTEMDATASOURCE=s\nSYSTEMDATABASE=Sys\n",
         &clsOptionsRead::getSystemDBConnectionString,
         "Provider=SQLOLEDB;Data Source = s;Initial Catalog=Sys;User Id=;Password=;"},
    };
    // Each case reads a fresh file, so settings from one case never reach the next case's string.
    for (const Case& c : cases) {
        const auto o = read(c.lines);
        EXPECT_EQ((o.*c.get)(), c.expected) << c.lines;
    }
    // The data source field itself is replaced by the fixed file, not only the string built from
    // it.
    EXPECT_EQ(read("PERSONALTECHNOLOGY=mdb\nPERSONALDATASOURCE=/elsewhere.mdb\n").sPersonalDataSource,
              db + "Personal.mdb");
}

// Sixty INDENT lines plus PERSONALTECHNOLOGY make sixty-one setting lines, the most accepted; the
// comments and the blank line do not count toward the limit.
TEST_F(OptionsFile, SixtyOneSettingLinesFitAndComments) {
    QByteArray text = "   # comments and blank lines do not count\n\n";
    text += settingLines(60);
    text += "PERSONALTECHNOLOGY=MDB\n# another comment\n";
    const auto o = read(text);
    // A connection string is built only when reading finished without a failure, so a non-empty
    // one shows the file was accepted.
    EXPECT_FALSE(o.getPersonalConnectionString().isEmpty());
    EXPECT_TRUE(profile.logText().isEmpty());
}

TEST_F(OptionsFile, FailuresStopReadingAndNameTheBadLine) {
    struct Case {
        QByteArray text;
        qint16 lastIndent; // the last INDENT value read before the failure
        const char* number;
        const char* badLine; // as the log and the start-up message name it
    };
    const Case cases[] = {
        {"# header\n" + settingLines(61) + "PERSONALTECHNOLOGY=MDB\nINDENT=99\n", 60, "Err Number: 9 ",
         "line 63 (PERSONALTECHNOLOGY): more than 61 setting lines"},
        {"INDENT=1\r\nOPACITY=40000\r\nINDENT=2\r\nPERSONALTECHNOLOGY=MDB\r\n", 1, "Err Number: 6 ",
         "line 2 (OPACITY): Overflow"},
        {"INDENT=1\n\n# comments count as lines too\nMEMORYALLOCATION=3000000000\nINDENT=2\n", 1,
         "Err Number: 6 ", "line 4 (MEMORYALLOCATION): Overflow"},
        {"INDENT=1\rudpport = 12ab\rINDENT=2\r", 1, "Err Number: 13 ", "line 2 (UDPPORT): Type mismatch"},
        {"INDENT=1\nOPACITY=2.5\nINDENT=2\n", 1, "Err Number: 13 ", "line 2 (OPACITY): Type mismatch"},
        // The line itself is never repeated: it may be a password written without its key.
        {"INDENT=1\nsecret words\nINDENT=2\n", 1, "Err Number: 9 ", "line 2: a setting line without \"=\""},
    };
    // The log is removed before each case so its checks see only that case's record; messages is
    // never cleared, so shown staying empty means no case showed a message.
    for (const Case& c : cases) {
        QFile::remove(profile.logPath());
        const auto o = read(c.text);
        // A bad line still ends with Done: start-up goes on with the settings read before it.
        EXPECT_EQ(result, clsOptionsRead::InitResult::Done);
        EXPECT_EQ(o.iIndent, c.lastIndent) << c.text.toStdString();
        EXPECT_TRUE(o.getPersonalConnectionString().isEmpty())
            << "no connection string is built after a failure";
        ASSERT_TRUE(o.badLine()) << c.text.toStdString();
        EXPECT_EQ(o.badLine()->describe(), c.badLine);
        const QString log = profile.logText();
        // The record is logged under Win32.Init, and its text names options.dat followed by the
        // same wording badLine()->describe() gives.
        EXPECT_TRUE(log.startsWith("Win32.Init\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains(": options.dat " + QString(c.badLine) + "\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.number)) << log.toStdString();
        EXPECT_FALSE(log.contains("secret")) << log.toStdString();
        EXPECT_TRUE(messages.shown.isEmpty());
    }
    EXPECT_FALSE(read("INDENT=1\n").badLine()) << "a good file leaves no bad line behind";
}

// A file saved on Windows is in its ANSI code page; the same settings saved as UTF-8 (with or without a byte
// order mark) must give the same texts, or a passphrase derives another key.
TEST_F(OptionsFile, ReadsUtf8AndWindowsFilesAlike) {
    const QString passphrase = QString::fromUtf8("Grüße–€ Ärger");
    const QByteArray lines = "PERSONALPASSPHRASE=%1\r\nPERSONALUSERID=Jürgen\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-8", QByteArray(lines).replace("%1", passphrase.toUtf8())},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + QByteArray(lines).replace("%1", passphrase.toUtf8())},
        // ü=FC, ß=DF, en dash=96, euro=80, Ä=C4 in Windows-1252
        {"Windows-1252", QByteArray(lines)
                             .replace("%1", "Gr\xFC\xDF"
                                            "e\x96\x80 \xC4rger")
                             .replace("\xC3\xBC", "\xFC")},
    };
    // The passphrase holds characters outside Latin-1 and the user ID holds an umlaut; in the
    // Windows-1252 case both lines are rewritten, so no UTF-8 bytes remain in that file.
    for (const Case& c : cases) {
        const auto o = read(c.bytes);
        EXPECT_EQ(o.sPersonalPassphrase, passphrase) << c.name;
        EXPECT_EQ(o.sPersonalUserID, QString::fromUtf8("Jürgen")) << c.name;
    }
}

// No read here, so no options.dat exists and init fails with number 53 logged. With the data
// folder removed as well, it fails with number 76. Both times init shows one message and returns
// MustExit.
TEST_F(OptionsFile, MissingFileOrFolderShowsTheMessageAndEndsTheProgram) {
    clsOptionsRead options;
    EXPECT_EQ(options.init(&messages), clsOptionsRead::InitResult::MustExit);
    EXPECT_EQ(messages.shown, QStringList{"Problem reading the options.dat file"});
    EXPECT_TRUE(profile.logText().contains("Err Number: 53 "));

    QDir(profile.dataFolder()).removeRecursively();
    clsOptionsRead again;
    EXPECT_EQ(again.init(&messages), clsOptionsRead::InitResult::MustExit);
    // Both reader objects report to the same messages, so the second failure brings the list to
    // two.
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(profile.logText().contains("Err Number: 76 "));
}

TEST_F(OptionsFile, SharedServerIsVerifiedAgainstARealConnection) {
    // Binds server to a reachable PostgreSQL with its host, port, user and password.
    MIVORA_REQUIRE_POSTGRES(server);
    const QByteArray common = "SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=PGSQL\nSHAREDPROVIDER=PostgreSQL\n"
                              "SHAREDDATABASE=postgres\nSHAREDUSERID=" +
                              server.user.toUtf8() + "\nSHAREDPASSWORD=" + server.password.toUtf8() +
                              "\nSHAREDPASSPHRASE=team\n";
    // host:port, the form a PGSQL data source takes, as srv:5433 does in the connection string
    // cases.
    const QByteArray reachable = server.host.toUtf8() + ":" + QByteArray::number(server.port);

    // When the server answers, the shared settings are copied into the active fields, and the
    // active connection string equals the configured one.
    auto o = read(common + "SHAREDDATASOURCE=" + reachable + "\n");
    EXPECT_TRUE(o.bSharedUse);
    EXPECT_EQ(o.getSharedActiveConnectionString(), o.getSharedConnectionString());
    EXPECT_EQ(o.sSharedActiveDBTechnology, "PGSQL");
    EXPECT_EQ(o.sSharedActiveDBDataSource, QString(reachable));
    EXPECT_EQ(o.sSharedActiveDBPassphrase, "team");
    EXPECT_EQ(o.sSharedActiveDBDatabase, "postgres");

    // Loopback port 1 is expected to refuse connections, so verification fails. Shared use is
    // switched off and the active fields stay empty; o is assigned from a fresh read, so nothing
    // from the first read remains.
    o = read(common + "SHAREDDATASOURCE=127.0.0.1:1\n");
    EXPECT_FALSE(o.bSharedUse);
    EXPECT_TRUE(o.getSharedActiveConnectionString().isEmpty());
    EXPECT_TRUE(o.sSharedActiveDBTechnology.isEmpty());
    EXPECT_TRUE(o.sSharedActiveDBPassphrase.isEmpty());
    EXPECT_FALSE(o.verifyconnectionsauto().has_value()) << "without shared use there is nothing to verify";
    EXPECT_TRUE(profile.logText().isEmpty()) << "an unreachable server is not an error of the options";
}
