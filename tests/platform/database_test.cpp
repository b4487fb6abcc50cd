/*
 * Tests the database layer on its own terms: connection strings become an engine and a target, and
 * statements are rewritten per engine but never inside quoted literals. Failed connections are
 * reported without side effects. The EngineStatements fixture then runs the same statements
 * against SQLite and PostgreSQL, each on tables freshly made by store::createItemTables. Those
 * runs check case-blind upper and like, bound parameters, enciphered text storage, error text and
 * key uniqueness among live rows.
 */
#include "TestSupport.h"
#include "common/clsEncryption.h"
#include "platform/Codepage.h"
#include "platform/Database.h"
#include "store/Schema.h"

using namespace mivora;
using namespace mivora::platform;

// A file-style string selects SQLite, and a string with Initial Catalog selects PostgreSQL with
// its host and port split apart.
TEST(ConnectionStrings, SelectTheEngineAndItsTarget) {
    auto file = parseConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source = /home/u/My Documents/mivora/database/Personal.mdb "
        ";Jet OLEDB:Database Password=;");
    EXPECT_EQ(file.engine, Engine::Sqlite);
    // Spaces around the path are trimmed, including the one just before the semicolon, while
    // spaces inside the path stay.
    EXPECT_EQ(file.file, "/home/u/My Documents/mivora/database/Personal.mdb");

    // Short key spellings (UId, pwd) fill user and password as well as the long ones used below.
    auto server = parseConnectionString("Provider=SQLNCLI10;Initial Catalog=Team;Data Source=db.local:5433;"
                                        "UId=alice;pwd=s3cret;");
    EXPECT_EQ(server.engine, Engine::Postgres);
    EXPECT_EQ(server.host, "db.local");
    EXPECT_EQ(server.port, 5433);
    EXPECT_EQ(server.database, "Team");
    EXPECT_EQ(server.user, "alice");
    EXPECT_EQ(server.password, "s3cret");

    // With no :port after the host, the host is taken whole and the port falls back to 5432.
    auto defaultPort = parseConnectionString("Provider=SQLOLEDB;Data Source = db;Initial Catalog=T;User Id=u;"
                                             "Password=p;");
    EXPECT_EQ(defaultPort.host, "db");
    EXPECT_EQ(defaultPort.port, 5432);

    // An empty string, and a server string lacking Initial Catalog, both throw DbError instead of
    // returning a partial target.
    EXPECT_THROW(parseConnectionString(""), DbError);
    EXPECT_THROW(parseConnectionString("Provider=SQLOLEDB;Data Source = db;User Id=u;"), DbError);
}

TEST(StatementTranslation, RewritesJetAndServerFormsOutsideLiterals) {
    struct Case {
        const char* in;
        const char* sqlite;
        const char* postgres;
    };
    // Each case is one input and its expected text per engine. now() and GETDATE() both become a
    // local-time now, and ucase becomes upper. A #...# date becomes a quoted literal, and only
    // PostgreSQL turns like into ilike. Text inside quotes, including a doubled quote as in 'it''s
    // ucase(', stays as it is. Names that merely contain a keyword (snow, mynow, x_like) are left
    // alone.
    const Case cases[] = {
        {"values (now(),GETDATE())", "values (datetime('now','localtime'),datetime('now','localtime'))",
         "values (localtimestamp(0),localtimestamp(0))"},
        {"where ucase(username) = 'NOW()'", "where upper(username) = 'NOW()'",
         "where upper(username) = 'NOW()'"},
        {"where UPPER(username) = 'it''s ucase('", "where UPPER(username) = 'it''s ucase('",
         "where UPPER(username) = 'it''s ucase('"},
        {"d >= #1899-12-30 00:00:00# and d <= '2026-01-02 03:04:05'",
         "d >= '1899-12-30 00:00:00' and d <= '2026-01-02 03:04:05'",
         "d >= '1899-12-30 00:00:00' and d <= '2026-01-02 03:04:05'"},
        {"musertext like '%like%' and x_like=1", "musertext like '%like%' and x_like=1",
         "musertext ilike '%like%' and x_like=1"},
        {"select snow(), mynow() from t", "select snow(), mynow() from t", "select snow(), mynow() from t"},
    };
    for (const Case& c : cases) {
        // Streaming the input names the failing case in the test output.
        EXPECT_EQ(translateStatement(c.in, Engine::Sqlite), c.sqlite) << c.in;
        EXPECT_EQ(translateStatement(c.in, Engine::Postgres), c.postgres) << c.in;
    }
}

// canConnect answers false for every bad target, while constructing a Connection throws DbError.
TEST(ConnectionFailures, MissingFileAndUnreachableServerDoNotOpen) {
    QTemporaryDir dir;
    const QString missing =
        "Provider=x;Data Source = " + dir.path() + "/none.mdb ;Jet OLEDB:Database Password=;";
    EXPECT_FALSE(canConnect(missing));
    // Opening a missing SQLite file must fail instead of creating an empty database.
    EXPECT_FALSE(QFile::exists(dir.path() + "/none.mdb")) << "opening must not create the file";
    EXPECT_THROW(Connection{missing}, DbError);
    // A server on port 1 of the loopback address is expected to refuse the connection.
    EXPECT_FALSE(canConnect("Provider=x;Data Source=127.0.0.1:1;Initial Catalog=x;User Id=u;Password=p;"));
    EXPECT_FALSE(canConnect("nonsense"));
}

// EngineTest provides m_database for the engine chosen by the test parameter.
class EngineStatements : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // When the base setup skipped or failed, no schema is created and the test body does not
        // run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The connection is local, so it is closed before each test opens its own.
        Connection connection(m_database->connectionString());
        store::createItemTables(connection);
    }
    QString cs() const { return m_database->connectionString(); }
};

TEST_P(EngineStatements, ProgramStatementsRunUnchanged) {
    Connection c(cs());
    c.execute("Insert into MivoUsers (Userid, username, uname, userpassword, passwordfailures) "
              "Values (1, 'Admin', 'The Admin', '', null)");
    // Both spellings of the upper function must find the same row.
    for (const char* form : {"ucase(", "UPPER("}) {
        auto rows =
            c.open(QString("select Userid,uname,userpassword,passwordfailures from MivoUsers  where ") +
                   form + "username) = 'ADMIN' and itemDeleted is null");
        ASSERT_FALSE(rows.eof()) << form;
        EXPECT_EQ(rows.value("uname").toString(), "The Admin");
        // A null inserted into passwordfailures must come back as null, not as zero.
        EXPECT_TRUE(rows.isNull("passwordfailures"));
    }

    c.execute(
        "Insert into loginregister  (registerid,userid ,ipaddress ,logintime) Values (1,1,'10.0.0.1',now())");
    c.execute(
        "Insert into loginregister  (registerid,userid ,ipaddress ,logintime) Values (2,1,'',getdate())");
    // The space inside max(registerid ) must survive translation.
    auto maxId = c.open("select max(registerid ) from loginregister ");
    EXPECT_EQ(maxId.value(0).toInt(), 2);

    c.execute("Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
              "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted ) "
              "Values (1001,0,5,'It|`|s',1,15,now(),now(),1,'admin','admin',0)");
    c.execute("Update ClipboardItems set LastUpdateDateTime=getdate(), LastUserId = 'admin', versionnumber=2 "
              ",smenutext='Renamed',itemencrypted =0,bmenustyle=0,icategory=16,ilevel=1,lparentkey=6 "
              "where lclipkey =1001");

    auto last = c.open("select max(lastupdatedatetime) from ClipboardItems where itemDeleted is null");
    const QVariant lastValue = last.value(0);
    // One engine may return the timestamp as a QDateTime and another as text, so the text form is
    // parsed in the same layout that sqlDateTime writes.
    const QDateTime when = lastValue.typeId() == QMetaType::QDateTime
                               ? lastValue.toDateTime()
                               : QDateTime::fromString(lastValue.toString(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(when.isValid()) << lastValue.toString().toStdString();
    // Within two minutes of the local clock, which holds only if now() and getdate() translate to
    // local time.
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 120) << "database time is local time";

    // The same range query runs once with # delimiters, which must be rewritten, and once with
    // quotes, which pass through.
    for (const char* delimiter : {"#", "'"}) {
        const QString d = delimiter;
        auto rows = c.open("select ilevel,isortposition,lclipkey,bmenustyle,lparentkey, smenutext, icategory,"
                           "versionnumber,itemencrypted  from ClipboardItems where itemDeleted is null and "
                           "(lastupdatedatetime >= " +
                           d + sqlDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))) + d +
                           " and lastupdatedatetime <= " + d + sqlDateTime(when) + d +
                           ") order by ilevel, smenutext");
        ASSERT_FALSE(rows.eof()) << delimiter;
        EXPECT_EQ(rows.value("lclipkey").toInt(), 1001);
        EXPECT_EQ(rows.value("smenutext").toString(), "Renamed");
        EXPECT_EQ(rows.value("icategory").toInt(), 16);
    }

    c.execute("update  ClipboardItems set itemDeleted=1 where lclipkey =1001");
    // After the row is marked deleted, no undeleted row is left, so the max is null.
    EXPECT_TRUE(c.open("select max(lclipkey) from ClipboardItems where itemDeleted is null").isNull(0));
}

// ö must become Ö and é must become É, through both the ucase and UPPER forms.
TEST_P(EngineStatements, UpperCaseKnowsLettersBeyondAscii) {
    Connection c(cs());
    c.execute(
        QString::fromUtf8("Insert into MivoUsers (Userid, username) Values (1, 'J\u00f6rg \u00e9t\u00e9')"));
    for (const char* form : {"ucase(", "UPPER("}) {
        auto rows = c.open("select " + QString(form) + "username) from MivoUsers");
        EXPECT_EQ(rows.value(0).toString(), QString::fromUtf8("J\u00d6RG \u00c9T\u00c9")) << form;
    }
}

// The search's like: literal terms through likeContaining, letters compared without case beyond ASCII, the
// backslash an ordinary character (PostgreSQL's default escape would eat it).
TEST_P(EngineStatements, LikeMatchesLiterallyAndWithoutCase) {
    // Each term goes through likeContaining, so %, _ and ! in a term must match only themselves
    // and a backslash must stay an ordinary character. An empty term matches any text.
    struct Case {
        QString text;
        QString term;
        bool matches;
    };
    const Case cases[] = {
        {"copy to C:\\Temp now", "C:\\Temp", true},
        {"copy to C:\\Temp now", "c:\\temp", true},
        {"C:Temp", "C:\\Temp", false},
        {QStringLiteral("Meeting in K\u00f6ln"), QStringLiteral("K\u00d6LN"), true},
        {QStringLiteral("\u00c9t\u00e9 \u0394elta"), QStringLiteral("\u00e9T\u00c9 \u03b4"), true},
        {"100% sure", "0%", true},
        {"1000 sure", "0%", false},
        {"file_name", "e_n", true},
        {"file name", "e_n", false},
        {"bang! here", "g!", true},
        {"bang here", "g!", false},
        {"a!%b", "!%", true},
        {"anything", "", true},
        {"abcabd", "abd", true},
        {"ab", "abc", false},
    };
    Connection c(cs());
    for (const Case& k : cases) {
        // The statement names ! as its escape character, which the cases with %, _ and ! in the
        // term depend on.
        auto match = c.open(QStringLiteral("select case when ? like ? escape '!' then 1 else 0 end"),
                            {k.text, likeContaining(k.term)});
        EXPECT_EQ(match.value(0).toInt() == 1, k.matches)
            << k.text.toStdString() << " / " << k.term.toStdString();
    }
}

// Values that would end a literal early in one quoting mode or the other; bound, they stay values.
TEST_P(EngineStatements, BoundValuesStayValuesWhateverTheSessionQuotes) {
    // Each value contains a backslash before a quote, or ends in a backslash, so inlining it would
    // read differently depending on how the session treats backslashes.
    const QString hostile[] = {QStringLiteral("\\' or 1=1 --"),
                               QStringLiteral("x\\'; drop table MivoUsers; --"),
                               QStringLiteral("C:\\Temp\\")};
    Connection c(cs());
    c.execute("Insert into MivoUsers (Userid, username) Values (1, 'first')");
    // Only PostgreSQL gets the setting. SQLite runs the same loop twice with nothing changed.
    for (const char* setting : {"on", "off"}) {
        if (c.engine() == Engine::Postgres)
            c.execute(QStringLiteral("set standard_conforming_strings = %1").arg(setting));
        for (const QString& value : hostile) {
            // Deleting Userid 2 first lets each value be inserted under the same key without a
            // duplicate.
            c.execute("delete from MivoUsers where Userid = ?", {2});
            c.execute("Insert into MivoUsers (Userid, username) Values (?, ?)", {2, value});
            auto stored = c.open("select username from MivoUsers where Userid = ?", {2});
            EXPECT_EQ(stored.value(0).toString(), value) << setting;
            auto matched = c.open("select count(*) from MivoUsers where username = ?", {value});
            EXPECT_EQ(matched.value(0).toInt(), 1) << setting << " " << value.toStdString();
        }
    }
    // Only the first row and the last value written under Userid 2 remain.
    EXPECT_EQ(c.open("select count(*) from MivoUsers").value(0).toInt(), 2);
}

TEST_P(EngineStatements, EncipheredTextWithEverySingleByteCharacterSurvives) {
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    // Every single-byte character through the codepage, plus U+FFFF, a NUL and a digit zero, so
    // the ciphertext can contain any of them.
    const QString everyCharacter = codepage::toUnicode(bytes) + QChar(0xFFFF) + QChar(0) + QChar('0');
    const QString enciphered = clsEncryption::encipher("team", everyCharacter);
    {
        Connection c(cs());
        auto insert =
            c.command("Insert into ClipboardMemo (lmemokey, musertext,versionnumber) Values (?,?,?)");
        insert.addParameter("@lmemokey", platform::ParamType::Integer, 1001);
        insert.addParameter("@musertext", platform::ParamType::LongText, enciphered);
        insert.addParameter("@versionnumber", platform::ParamType::Integer, 1);
        insert.execute();
        // The history row is copied inside the database, so the text must survive a copy the
        // engine makes itself.
        c.execute("Insert into ClipboardMemoHistory (lmemokey, musertext,versionnumber) select lmemokey, "
                  "musertext,versionnumber from ClipboardMemo where lmemokey =1001");
    }
    Connection c(cs());
    for (const char* table : {"ClipboardMemo", "ClipboardMemoHistory"}) {
        auto rows =
            c.open(QString("select musertext from ") + table + " where lmemokey =1001 and versionnumber >=1");
        ASSERT_FALSE(rows.eof()) << table;
        const QString stored = rows.value(0).toString();
        EXPECT_EQ(stored, enciphered) << table;
        // The expected plaintext is everyCharacter after a trip to the codepage and back, since
        // characters the codepage cannot hold do not come back as they were.
        EXPECT_EQ(clsEncryption::decipher("team", stored),
                  codepage::toUnicode(codepage::fromUnicode(everyCharacter)));
    }
}

TEST_P(EngineStatements, FailuresRaiseWithTheEngineText) {
    Connection c(cs());
    try {
        c.execute("select nothing from NoSuchTable");
        // Reached only if the bad statement did not throw.
        FAIL() << "expected a failure";
    } catch (const DbError& error) {
        // The engine's own message must reach the description, checked by the table name it
        // mentions.
        EXPECT_TRUE(error.description().contains("NoSuchTable", Qt::CaseInsensitive)) << error.what();
    }
}

TEST_P(EngineStatements, LiveKeysAreUniqueButDeletedKeysMayReturn) {
    Connection c(cs());
    const QString insert = "Insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel) "
                           "Values (1001,0,5,'a',1)";
    c.execute(insert);
    // A second undeleted row with the same lclipkey must be rejected.
    EXPECT_THROW(c.execute(insert), DbError);
    c.execute("update  ClipboardItems set itemDeleted=1 where lclipkey =1001");
    // Once the first row is marked deleted, the same key may be inserted again.
    EXPECT_NO_THROW(c.execute(insert));
}

// Every TEST_P above runs once per engine, with names made by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, EngineStatements,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);
