/*
 * Tests the text and file exports of the search results table on both database engines. The
 * fixture builds the folders Clients > Acme and Clients > Beta, and each test adds its items.
 * results() then clears the cached bodies and fills the results table the way a search does, so
 * every export must read the bodies from the database. The tests cover the tab-separated table
 * with joined or split paths, the matrix that groups items by path, and the CSV file with its
 * contents and file mode.
 */
#include "SearchFixture.h"
#include "search/export/SearchExports.h"

#include <QFile>
#include <sys/stat.h>
#include <tuple>

using namespace mivora;

namespace {

/// Items in Clients > Acme and Clients > Beta, put into the results table as a search or the Organizer
/// leaves them, with their bodies still in the database.
class ExportTest : public test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clients = folder("Clients", 5);
        acme = folder("Acme", clients);
        beta = folder("Beta", clients);
    }

    /// Puts rows of these keys into the results table, as the search copies them, and the popup's breaks.
    void results(const std::vector<qint32>& keys, bool withBreaks = true) {
        // Bodies are cleared first, so the exports cannot rely on text already held in the rows.
        forgetBodies();
        search::resetSearchTable(*tables);
        for (qint32 key : keys)
            ASSERT_TRUE(search::addResultRow(*tables, tables->clip(rowOf(key))));
        // The popup's break rows are added by default, so every export below is also checked to
        // leave them out.
        if (withBreaks)
            search::appendBreakRows(*tables);
    }
    // Splits on CRLF, the exports' line separator; a trailing CRLF would show up as an empty last
    // entry.
    QStringList table(bool plain) { return exports().ExportToTable(plain).split("\r\n"); }
    SearchExports exports() { return SearchExports(env->session, *tables, *db); }

    qint32 clients = 0, acme = 0, beta = 0;
};

TEST_P(ExportTest, TableGivesOneLinePerTextRowWithPathCaptionAndQuotedBody) {
    const qint32 phone = item("Phone", "say \"hi\"\r\nthen dial", acme);
    const qint32 fax = item("Fax", "fax no", acme);
    const qint32 odd = item("Tab\there", "x", beta);
    ASSERT_EQ(tables->clip(rowOf(phone)).fullyQualifiedName.toString(), "Clients > Acme > Phone");
    results({phone, fax, odd});

    const QString text = exports().ExportToTable(true);
    EXPECT_FALSE(text.endsWith("\r\n"));
    // Each line holds the path, the caption and the body in double quotes. A quote inside the body
    // becomes a backtick, and the body's own CRLF stays, so the Phone record spans two list
    // entries. The tab in the caption "Tab\there" becomes a blank in both the path and the
    // caption.
    EXPECT_EQ(text.split("\r\n"), (QStringList{
                                      "Clients > Acme > Phone\tPhone\t\"say `hi`",
                                      "then dial\"",
                                      "Clients > Acme > Fax\tFax\t\"fax no\"",
                                      "Clients > Beta > Tab here\tTab here\t\"x\"",
                                  }));
    // With plain false, the path is split into one cell per level instead of being joined with " >
    // ".
    EXPECT_EQ(table(false), (QStringList{
                                "Clients\tAcme\tPhone\tPhone\t\"say `hi`",
                                "then dial\"",
                                "Clients\tAcme\tFax\tFax\t\"fax no\"",
                                "Clients\tBeta\tTab here\tTab here\t\"x\"",
                            }));
}

TEST_P(ExportTest, EncipheredBodyIsExportedDecipheredWhetherLoadedOrNot) {
    const qint32 secret = item("Secret", "the code is 1234", acme);
    // The item is flagged as enciphered and its body saved again, so the database holds the
    // enciphered form.
    tables->clip(rowOf(secret)).itemencrypted = 1;
    ASSERT_TRUE(db->SaveItemAndMenu(rowOf(secret), kUpdateBody, kModePersonal));
    const QString expected = "Clients > Acme > Secret\tSecret\t\"the code is 1234\"";
    results({secret});
    // The export runs twice: the first reads the body from the database and leaves it loaded, and
    // the second uses the loaded body. Both must give the clear text.
    EXPECT_EQ(table(true), QStringList{expected}) << "read from the database";
    EXPECT_EQ(table(true), QStringList{expected}) << "loaded by the first export";
}

TEST_P(ExportTest, MatrixKeepsEveryBodyOfItemsSharingFolderAndCaption) {
    // A path ends in the item's caption, so only items of one folder with one caption share a path.
    results({item("Phone", "a1", acme), item("Phone", "b1", beta), item("Note", "alone", clients),
             item("Phone", "a2", acme), item("Phone", "b2", beta)});
    // Four lines are expected: a first line, one line each for the two shared paths under Beta and
    // Acme, and one line for Note.
    const QStringList lines = exports().ExportToMatrix().split("\r\n");
    ASSERT_EQ(lines.size(), 4) << lines.join("|").toStdString();
    EXPECT_EQ(lines[0], "Clients\tBeta\tPhone\tPhone\tPhone") << "the caption column";
    for (const auto& [line, folder, bodies] :
         {std::tuple{lines[1], "Beta", QStringList{"\"b1\"", "\"b2\""}},
          std::tuple{lines[2], "Acme", QStringList{"\"a1\"", "\"a2\""}}}) {
        QStringList cells = line.split('\t');
        ASSERT_EQ(cells.size(), 5) << line.toStdString();
        EXPECT_EQ(cells.mid(0, 3), (QStringList{"Clients", folder, "Phone"}));
        cells = cells.mid(3);
        // The bodies are sorted before comparing, because the test does not fix their order within
        // a shared path.
        cells.sort();
        EXPECT_EQ(cells, bodies) << "neither body of the two Phone items is lost";
    }
    // Note sits directly in Clients, so its path has one level fewer and its line has four cells
    // instead of five.
    EXPECT_EQ(lines[3], "Clients\tNote\tNote\t\"alone\"");
}

// The items are added as Bravo, Charlie, Alpha, but the matrix lists them Alpha, Bravo, Charlie,
// whatever their folder.
TEST_P(ExportTest, MatrixOfDistinctPathsGivesRowLinesInCaptionOrder) {
    const qint32 b = item("Bravo", "2", acme);
    const qint32 a = item("Alpha", "1", beta);
    const qint32 c = item("Charlie", "3", clients);
    results({b, c, a});
    EXPECT_EQ(exports().ExportToMatrix().split("\r\n"), (QStringList{
                                                            "Clients\tBeta\tAlpha\tAlpha\t\"1\"",
                                                            "Clients\tAcme\tBravo\tBravo\t\"2\"",
                                                            "Clients\tCharlie\tCharlie\t\"3\"",
                                                        }));
}

TEST_P(ExportTest, CsvFileHoldsEveryTextItemWithFolderFieldsAndQuotesBlanked) {
    const qint32 quoted = item("Say \"hi\"", "He said \"yes\"\r\nand left", acme);
    // The second item goes to the Shared database, so the CSV must gather text items from both
    // databases.
    const qint32 shared = item("Shared one", "team text", 2, kModeShared);
    forgetBodies();
    const QString path = env->profile.dataFolder() + "/export.csv";
    // An earlier export that everyone could read, replaced under the usual umask: the texts are in clear.
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    // The old file is made readable by everyone (0644) and the umask is set to 022, conditions
    // under which a plain rewrite would leave the texts readable by others. The old umask is
    // restored right after the export.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const mode_t umaskBefore = ::umask(022);
    const Expected<void> written = exports().ExportToCSVFile(path);
    ::umask(umaskBefore);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 07777 also catches setuid, setgid and sticky bits, so only owner read and write
    // may remain.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "nobody else may read the export";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The record holds the key, one field per folder level, the caption and the body. Each double
    // quote becomes a blank, so "Say \"hi\"" gives "Say  hi ", and the CRLF in the body stays
    // inside the quotes.
    EXPECT_TRUE(text.contains(
        QString("\"%1\",\"Clients\",\"Acme\",\"Say  hi \",\"He said  yes \r\nand left\"\r\n").arg(quoted)))
        << text.toStdString();
    // The Shared item's record has no folder fields between its key and its caption.
    EXPECT_TRUE(text.contains(QString("\"%1\",\"Shared one\",\"team text\"\r\n").arg(shared)))
        << text.toStdString();
    // Three CRLFs are expected: one ending each of the two records and one inside the Acme body.
    EXPECT_EQ(text.count("\r\n"), 3) << "two records, one with a line break in its body";
    EXPECT_EQ(tables->clip(rowOf(quoted)).sMenuText, "Say \"hi\"") << "the item keeps its caption";
    EXPECT_TRUE(text.indexOf("Say") < text.indexOf("Shared one")) << "deeper levels first";

    // A folder where the file should be: nothing can be written there.
    const Expected<void> refused = exports().ExportToCSVFile(path + "/inner.csv");
    // The failure must arrive as an Expected error that carries a description.
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().description.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportTest,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

} // namespace
