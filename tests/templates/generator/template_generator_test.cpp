/*
 * Tests TemplateGenerator with no window. Each run is given definitions made of "Public Structure
 * … Dim name As type … End Structure" blocks and a template. It writes into a CodeGenerator folder
 * under a temporary directory and returns a GeneratorReport. Every file in that folder is compared
 * byte for byte. The checks also cover the report's written, failed, replaced and problems lists
 * and its message(), which says "done" only when files were written and nothing failed or went
 * wrong. Writes the file system refuses are logged in the temporary profile's error log.
 */
#include "TestSupport.h"
#include "templates/generator/TemplateGenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

using namespace mivora;
using namespace mivora::templates;

namespace {

// Two structures: AA with an Integer and a String field, BB with none.
const char* const kTwoStructures =
    "Public Structure typAA\nDim x As Integer\nDim s As String\nEnd Structure\n"
    "Public Structure typBB\nEnd Structure\n";

// Every line of a generated file ends in CR LF; expectations are written with LF alone.
QByteArray crlf(const char* text) {
    // Every LF becomes CR LF, so "a\nb\n" becomes "a\r\nb\r\n". The expectations need this because
    // the generator ends each line it writes with CR LF.
    return QByteArray(text).replace("\n", "\r\n");
}

class TemplateGeneratorTest : public testing::Test {
protected:
    // The temporary directory exists, while the CodeGenerator folder below it is left for the run
    // to make.
    QString folder() const { return m_out.path() + QStringLiteral("/CodeGenerator"); }

    GeneratorReport run(const QString& definitions, const QString& templateText) {
        // A fresh generator is made for each call, so the file counter (**) starts again at 1 in
        // every case below.
        return TemplateGenerator(folder()).run(definitions, templateText);
    }

    // The files of the output folder by name, with their bytes.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> found;
        // QDir::Files lists only files, so a folder named like an output file never shows up as a
        // result.
        for (const QString& name : QDir(folder()).entryList(QDir::Files)) {
            QFile file(QDir(folder()).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            found[name] = file.readAll();
        }
        return found;
    }

    test::TempProfile m_profile; // the error log goes to a folder of the test's own
    QTemporaryDir m_out;
};

// Trace for typPTO, which gives class PTO with three fields. "'cls%f" opens clsPTO.vb and is not
// written itself. %d, %c and %y repeat their line once per field; %y gives 0, "" and now for
// Integer, String and Date. %v and %s join all the fields into one line. The %n in the Init line
// stays literal because a line acts only on its first directive. %m gives 3, ** gives file 1, and
// the '%b pair repeats Get%1 As %t once per field.
TEST_F(TemplateGeneratorTest, TheWorkedExampleByteForByte) {
    const GeneratorReport report =
        run(QStringLiteral("Public Structure typPTO\r\nDim ikey As Integer\r\nDim strName As String\r\n"
                           "Dim dtStart As Date\r\nEnd Structure\r\n"),
            QStringLiteral("'cls%f\r\n"
                           "Private mvar%d\r\n"
                           "mvar%c = %y\r\n"
                           "Public Sub Init(%v) As cls%n\r\n"
                           "serialize=%s\r\n"
                           "ReDim a(%m) ' file **\r\n"
                           "'%b\r\n"
                           "Get%1 As %t\r\n"
                           "'%b\r\n"
                           "'%u\r\n"));
    const std::map<QString, QByteArray> expected{
        {"clsPTO.vb", crlf("Private mvarikey as Integer\n"
                           "Private mvarstrName as String\n"
                           "Private mvardtStart as Date\n"
                           "mvarikey = 0\n"
                           "mvarstrName = \"\"\n"
                           "mvardtStart = now\n"
                           "Public Sub Init(ikey as Integer, strName as String, dtStart as Date) As cls%n\n"
                           "serialize=CStr$(mvarikey) & FIELD_SEPARATOR  & mvarstrName & FIELD_SEPARATOR  & "
                           "CStr$(mvardtStart) & FIELD_SEPARATOR \n"
                           "ReDim a(3) ' file 1\n"
                           "Getikey As Integer\n"
                           "GetstrName As  String\n"
                           "GetdtStart As Date\n")},
    };
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(report.written, QStringList({"clsPTO.vb"}));
    EXPECT_TRUE(report.succeeded()) << report.message().toStdString();
}

// Every case runs against kTwoStructures: AA with fields x and s, and BB with no fields.
TEST_F(TemplateGeneratorTest, TemplateLinesByTheirDirectives) {
    const struct {
        const char* name;
        const char* templateText;
        std::map<QString, QByteArray> expected;
    } cases[] = {
        {"lines outside an open file go nowhere",
         "before\n'%f\nin %n\n'%u\nbetween\n'second%f\n%n again\n'%u\nafter",
         {{"AA.vb", crlf("in AA\n")},
          {"secondAA.vb", crlf("AA again\n")},
          {"BB.vb", crlf("in BB\n")},
          {"secondBB.vb", crlf("BB again\n")}}},
        {"** counts the files of the whole run",
         "'a%f\n** %m\n'%u\n'b%f\n**\n'%u\n",
         {{"aAA.vb", crlf("1 2\n")},
          {"bAA.vb", crlf("2\n")},
          {"aBB.vb", crlf("3 0\n")},
          {"bBB.vb", crlf("4\n")}}},
        {"every directive, with fields and without",
         "'%f\n%d\n%c\n(%v)\n[%s]\n'%b\nblock %1\n'%b\nm=%m\n'%u\n",
         {{"AA.vb",
           crlf("x as Integer\ns as String\nx\ns\n(x as Integer, s as String)\n"
                "[CStr$(mvarx) & FIELD_SEPARATOR  & mvars & FIELD_SEPARATOR ]\nblock x\nblock s\nm=2\n")},
          {"BB.vb", crlf("()\n[]\nm=0\n")}}},
        {"a line acts on its first directive only",
         "'%f\n%v %s %c\n%s %1\n%u %d\nnot written\n",
         {{"AA.vb",
           crlf("%v %s x\n%v %s s\nCStr$(mvarx) & FIELD_SEPARATOR  & mvars & FIELD_SEPARATOR  %1\n")},
          {"BB.vb", crlf(" %1\n")}}},
        {"upper-case forms are plain text",
         "'%f\n%F %D %U %B\n",
         {{"AA.vb", crlf("%F %D %U %B\n")}, {"BB.vb", crlf("%F %D %U %B\n")}}},
        {"a block is grouped by field and numbers its lines",
         "'%f\n'%b\n%% %1 ##\n%% %t\n'%b\nend\n",
         {{"AA.vb", crlf("2 x 0\n3 Integer\n2 s 1\n3  String\nend\n")}, {"BB.vb", crlf("end\n")}}},
        {"the line after the opening one never closes a block",
         "'%f\n'%b\n'%b %1\nmore\n'%b\ntail\n",
         {{"AA.vb", crlf("'%b x\nmore\n'%b s\nmore\ntail\n")}, {"BB.vb", crlf("tail\n")}}},
        {"a block opened on the second-to-last line runs to the last",
         "'%f\nhead\n'%b\nGet%1 %%",
         {{"AA.vb", crlf("head\nGetx 3\nGets 3\n")}, {"BB.vb", crlf("head\n")}}},
        {"a block nobody closes runs to the end",
         "'%f\n'%b\n%1a\n%1b\n",
         {{"AA.vb", crlf("xa\nxb\nsa\nsb\n")}, {"BB.vb", ""}}},
        {"the last line counts without a line break",
         "'%f\n%n",
         {{"AA.vb", crlf("AA\n")}, {"BB.vb", crlf("BB\n")}}},
        {"a file left open closes with its structure",
         "first %n\n'%f\n%n\n",
         {{"AA.vb", crlf("AA\n")}, {"BB.vb", crlf("BB\n")}}},
        {"the next file closes the one before",
         "'%f\n%n\n'x%f\n%m\n",
         {{"AA.vb", crlf("AA\n")},
          {"xAA.vb", crlf("2\n")},
          {"BB.vb", crlf("BB\n")},
          {"xBB.vb", crlf("0\n")}}},
    };
    for (const auto& c : cases) {
        // The folder is emptied before each case so that files() sees only what this case wrote.
        QDir(folder()).removeRecursively();
        const GeneratorReport report =
            run(QString::fromUtf8(kTwoStructures), QString::fromUtf8(c.templateText));
        EXPECT_EQ(files(), c.expected) << c.name;
        EXPECT_TRUE(report.succeeded()) << c.name << ": " << report.message().toStdString();
        // Each expected file is listed once in written, and no failures or replacements add to the
        // count.
        EXPECT_EQ(report.written.size(), static_cast<qsizetype>(c.expected.size())) << c.name;
    }
}

// A name holding a wildcard would keep its line changing for ever; the run ends, writes what it has and
// says which line did not settle.
TEST_F(TemplateGeneratorTest, ASubstitutionThatKeepsChangingEndsAndIsReported) {
    const GeneratorReport report =
        run(QStringLiteral("Public Structure typAA\nDim %1x As Integer\nEnd Structure\n"),
            QStringLiteral("'%f\nmvar%c\n'%u\n"));
    EXPECT_EQ(files().count("AA.vb"), 1u);
    ASSERT_EQ(report.problems.size(), 1) << report.message().toStdString();
    EXPECT_TRUE(report.problems.first().startsWith(QStringLiteral("Template line 2 for \"AA\"")));
    EXPECT_FALSE(report.message().contains(QStringLiteral("done")));
}

TEST_F(TemplateGeneratorTest, FilesThatCannotBeWrittenAreToldAndTheOthersWritten) {
    // A folder where the file should go refuses the file, whatever the user's rights.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/AA.vb")));
    const GeneratorReport report =
        run(QString::fromUtf8(kTwoStructures), QStringLiteral("'%f\n%n\n'../up%f\n%n\n"));
    EXPECT_EQ(report.written, QStringList({"BB.vb"}));
    ASSERT_EQ(report.failed.size(), 3) << report.message().toStdString();
    EXPECT_TRUE(report.failed.at(0).startsWith(QStringLiteral("AA.vb: ")));
    EXPECT_EQ(report.failed.at(1), QStringLiteral("../upAA.vb: a file name may not hold \"/\""));
    // The bad name is refused before anything is created outside the output folder.
    EXPECT_FALSE(QFile::exists(m_out.path() + QStringLiteral("/upAA.vb")));
    EXPECT_EQ(files(), (std::map<QString, QByteArray>{{"BB.vb", crlf("BB\n")}}));

    const QString message = report.message();
    EXPECT_FALSE(message.contains(QStringLiteral("done"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("1 file written to "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n  AA.vb: "))) << message.toStdString();
    // Only what the file system refused is logged; a bad name is the template's and the message has it.
    EXPECT_TRUE(m_profile.logText().contains(QStringLiteral("frmTemplates.closefile")))
        << m_profile.logText().toStdString();
    // The refused name is the template's fault, so it appears in the message but not in the log.
    EXPECT_FALSE(m_profile.logText().contains(QStringLiteral("upAA")));
}

TEST_F(TemplateGeneratorTest, AMissingDataFolderIsNotMadeAndEveryFileFails) {
    // The parent folder "missing" does not exist, and the run makes neither it nor CodeGenerator,
    // so both files fail.
    const QString below = m_out.path() + QStringLiteral("/missing/CodeGenerator");
    const GeneratorReport report =
        TemplateGenerator(below).run(QString::fromUtf8(kTwoStructures), QStringLiteral("'%f\n%n\n"));
    EXPECT_FALSE(QFileInfo::exists(below));
    EXPECT_EQ(report.written, QStringList());
    EXPECT_EQ(report.failed.size(), 2);
    EXPECT_TRUE(report.message().startsWith(QStringLiteral("0 files written")))
        << report.message().toStdString();
}

// Both typAA and xyzAA lose their first three characters and become class AA. The second one, with
// its single Date field, is written last, which is why %m reads 1.
TEST_F(TemplateGeneratorTest, AFileNameUsedTwiceKeepsTheLastAndSaysSo) {
    const GeneratorReport report =
        run(QStringLiteral("Public Structure typAA\nEnd Structure\nPublic Structure xyzAA\nDim y As Date\n"
                           "End Structure\n"),
            QStringLiteral("'%f\n%m\n"));
    EXPECT_EQ(files(), (std::map<QString, QByteArray>{{"AA.vb", crlf("1\n")}}));
    EXPECT_EQ(report.written, QStringList({"AA.vb"}));
    EXPECT_EQ(report.replaced, QStringList({"AA.vb"}));
    EXPECT_TRUE(report.message().startsWith(QStringLiteral("done: 1 file written")));
    EXPECT_TRUE(report.message().contains(QStringLiteral("the last one stands:\n  AA.vb")));
}

// The file counter is no 16-bit number: the 32,769th file of a run still counts on. The names before it
// are refused without touching the disk, which keeps the run quick.
TEST_F(TemplateGeneratorTest, TheFileCounterGoesBeyond16Bits) {
    // The 32,768 lines "'no/%f" each open a name holding "/", and each is refused. The next "'%f"
    // then opens AA.vb as file 32,769. The message lists 15 failures and folds the other 32,753
    // into "... and 32753 more".
    QString templateText;
    for (int i = 0; i < 32768; ++i)
        templateText += QStringLiteral("'no/%f\n");
    templateText += QStringLiteral("'%f\nfile **\n");
    const GeneratorReport report =
        run(QStringLiteral("Public Structure typAA\nEnd Structure\n"), templateText);
    EXPECT_EQ(files(), (std::map<QString, QByteArray>{{"AA.vb", crlf("file 32769\n")}}));
    EXPECT_EQ(report.failed.size(), 32768);
    EXPECT_TRUE(report.message().contains(QStringLiteral("... and 32753 more")));
}

TEST_F(TemplateGeneratorTest, DefinitionProblemsKeepTheRunFromSayingDone) {
    // The field with no type is dropped and reported, but AA.vb is still written with %m = 0. The
    // problem keeps "done" out of the message.
    const GeneratorReport report =
        run(QStringLiteral("Public Structure typAA\nDim x As\nEnd Structure\n"), QStringLiteral("'%f\n%m\n"));
    EXPECT_EQ(files(), (std::map<QString, QByteArray>{{"AA.vb", crlf("0\n")}}));
    EXPECT_EQ(
        report.message(),
        QStringLiteral("1 file written to %1.\nProblems:\n  Definition line 2: a field needs Dim, a name, "
                       "As and a type")
            .arg(folder()));
}

// The braces fill the report's members in order: folder, structure count, then lists such as
// written and, as the Disk full case shows, failed. With no file written, the message tells a
// structure count of 0 apart from structures that had no %f line.
TEST(GeneratorReport, SaysDoneOnlyWhenFilesWereWrittenAndNothingFailed) {
    const struct {
        const char* name;
        GeneratorReport report;
        const char* message;
    } cases[] = {
        {"files written", {"/f", 1, {"a.vb", "b.vb"}, {}, {}, {}}, "done: 2 files written to /f."},
        {"no structure",
         {"/f", 0, {}, {}, {}, {}},
         "No file was written: the definitions hold no complete structure."},
        {"no file opened",
         {"/f", 2, {}, {}, {}, {}},
         "No file was written: the template has no line with %f to open one."},
        {"a failure",
         {"/f", 1, {"a.vb"}, {}, {"b.vb: Disk full"}, {}},
         "1 file written to /f.\nNot written:\n  b.vb: Disk full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report.message(), QString::fromUtf8(c.message)) << c.name;
}

} // namespace
