#include "CommandCases.h"
#include "TestSupport.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommandRunner.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace mivora;
using mivora::test::L;

namespace {

/// The program around a command as a test gives it: a form answered in advance, a clipboard that holds
/// the second text (or none), and a record of what the user was shown.
class RunnerTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};

    TextCommandRunner runner() {
        TextCommandHost host;
        host.ask = [this](InputFormRecords& records) {
            ++asked;
            shownForm = records;
            if (!answer)
                return false;
            answer(records);
            return true;
        };
        host.readSecondText = [this] {
            ++secondReads;
            return secondText;
        };
        host.showNotice = [this](const QString& text) { notices.append(text); };
        host.delayedHide = [this] { ++hides; };
        host.documentsFolder = documents;
        return TextCommandRunner(host, buffers);
    }

    test::TempProfile profile;
    std::function<void(InputFormRecords&)> answer; ///< empty: the user cancels
    std::optional<QString> secondText;
    QString documents = profile.dataFolder();
    InputFormRecords shownForm;
    int asked = 0;
    int secondReads = 0;
    int hides = 0;
    QStringList notices;
};

TEST_F(RunnerTest, ACommandWithoutParametersRunsAtOnce) {
    QString text = L({"  a  ", " b"});
    EXPECT_EQ(runner().run(676, text), CommandOutcome::Done);
    EXPECT_EQ(text, L({"a", "b"}));
    EXPECT_EQ(asked, 0);
}

// From the menu as from the shell, a column is a character: nothing is cut inside one.
TEST_F(RunnerTest, MenuColumnsCountCharacters) {
    const QString e = QStringLiteral(u"\U0001F600");
    const struct {
        qint32 key;
        const char* field1;
        const char* field2;
        QString text;
        QString expected;
    } cases[] = {
        {612, "", "2", e + "x", "x"},
        {613, "", "2", e + "x", e},
        {629, "-", "2", e + e + e, e + "-" + e},
        {630, "-", "2", e + "xy", e + "-xy"},
        {607, "B", "", e + "A B\r\n1234", "B\r\n4"},
    };
    for (const auto& c : cases) {
        answer = [&](InputFormRecords& r) {
            r.InputForm.sField1 = c.field1;
            r.InputForm.sField2 = c.field2;
        };
        QString text = c.text;
        EXPECT_EQ(runner().run(c.key, text), CommandOutcome::Done) << c.key;
        EXPECT_EQ(text, c.expected) << c.key;
    }
}

// A list prepared for one command is never used for the next one, even where the new list's text takes the
// old one's place in memory.
TEST_F(RunnerTest, EachCommandMatchesAgainstItsOwnSecondList) {
    answer = [](InputFormRecords&) {};
    for (const char* listed : {"a", "b", "c"}) {
        secondText = QString::fromLatin1(listed);
        QString text = L({"a", "b", "c"});
        EXPECT_EQ(runner().run(671, text), CommandOutcome::Done) << listed;
        QStringList kept = {"a", "b", "c"};
        kept.removeAll(QString::fromLatin1(listed));
        EXPECT_EQ(text, kept.join("\r\n") + "\r\n") << listed;
    }
    EXPECT_EQ(buffers.prepared.value, nullptr);
}

TEST_F(RunnerTest, AKeyWithoutACommandIsNotAvailable) {
    QString text = "a";
    EXPECT_EQ(runner().run(643, text), CommandOutcome::NotAvailable);
    EXPECT_EQ(text, "a");
}

TEST_F(RunnerTest, ParametersComeFromTheFormThenTheSecondListFromTheClipboard) {
    answer = [](InputFormRecords& r) { r.InputForm.sField2 = "1"; };
    secondText = L({"p", "q"});
    QString text = L({"a", "b"});
    EXPECT_EQ(runner().run(622, text), CommandOutcome::Done);
    EXPECT_EQ(text, L({"a", "p", "b", "q"}));
    EXPECT_EQ(shownForm.InputForm.sLabel2, "Skip Line:") << "the form showed the command's own contents";
    EXPECT_TRUE(shownForm.InputForm.sPrompt.contains("second list"));
    EXPECT_EQ(secondReads, 1);
}

TEST_F(RunnerTest, CancelLeavesTheTextAndHidesTheNotice) {
    QString text = "a";
    EXPECT_EQ(runner().run(619, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(secondReads, 0);
}

// The user copied the second list before pressing OK, so the clipboard holds it now: a command that ends
// without a result must put the first text back (Done with the text as it was), never leave the second one.
TEST_F(RunnerTest, ASecondListCommandWithoutAResultPutsTheFirstTextBack) {
    const QString longLine = QString(40000, 'a');
    const struct {
        const char* what;
        qint32 key;
        std::function<void(InputFormRecords&)> answer;
        std::optional<QString> second;
        QString text;
        int secondReads;
    } cases[] = {
        {"N 0 is refused before the second list is read", 622, [](auto& r) { r.InputForm.sField2 = "0"; },
         QString("p"), "a", 0},
        {"cancelled", 622, {}, QString("p"), "a", 0},
        {"a line shorter than the column", 636, [](auto& r) { r.InputForm.sField2 = "40001"; }, QString("p"),
         longLine, 0},
        {"no text in the clipboard for a list of lines to remove", 671, [](auto&) {}, std::nullopt, "a", 1},
        {"an empty second list", 672, [](auto&) {}, QString(""), "a", 1},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        secondText = c.second;
        secondReads = 0;
        QString text = c.text;
        notices.clear();
        EXPECT_EQ(runner().run(c.key, text), CommandOutcome::Done) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(secondReads, c.secondReads) << c.what;
        if (c.answer)
            EXPECT_FALSE(notices.isEmpty()) << c.what << ": the user is told";
    }
}

TEST_F(RunnerTest, NoSecondTextIsAnEmptyListForTheEngine) {
    answer = [](InputFormRecords&) {};
    QString text = L({"a", "b"});
    EXPECT_EQ(runner().run(588, text), CommandOutcome::Done);
    EXPECT_EQ(text, L({"a", "b"}));
    EXPECT_TRUE(notices.contains("No text found in the clipboard"));
}

TEST_F(RunnerTest, AnEmptyWordChangesNothingAndSaysSo) {
    answer = [](InputFormRecords&) {};
    QString text = L({"a", "b"});
    EXPECT_EQ(runner().run(668, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, L({"a", "b"}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains("no line is removed"));
}

TEST_F(RunnerTest, DuplicatesWriteTheReportIntoTheDocumentsFolder) {
    QString text = L({"a", "a"});
    EXPECT_EQ(runner().run(664, text), CommandOutcome::Done);
    EXPECT_EQ(text, "a");
    QFile report(QDir(documents).filePath("Dupe Report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), "Lines Removed :\na\n Duplicate (2): a\n\n");
}

// A fresh installation has no documents folder until something is written there.
TEST_F(RunnerTest, TheDocumentsFolderIsMadeForTheReportWhenMissing) {
    documents = profile.dataFolder() + "/fresh/Documents";
    QString text = L({"a", "a"});
    EXPECT_EQ(runner().run(664, text), CommandOutcome::Done);
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(QFile::exists(documents + "/Dupe Report.txt"));
    EXPECT_TRUE(profile.logText().isEmpty()) << profile.logText().toStdString();
}

TEST_F(RunnerTest, AReportThatCannotBeWrittenLeavesTheText) {
    // A folder that cannot be made: a file stands where its parent would be.
    QFile blocker(profile.dataFolder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    documents = blocker.fileName() + "/missing";
    QString text = L({"a", "a"});
    EXPECT_EQ(runner().run(664, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, L({"a", "a"}));
    EXPECT_TRUE(profile.logText().contains("mnuDuplicates"));
    EXPECT_FALSE(QFile::exists(documents));
}

TEST_F(RunnerTest, AFailedCommandIsReportedNotPassedOffAsAResult) {
    buffers.text.allocate(WorkBuffers::textCapacityFor(10)); // the join cannot hold the result
    QString text = L({"  abcdef  ", "ghijkl"});
    EXPECT_EQ(runner().run(664, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, L({"  abcdef  ", "ghijkl"}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains("could not be completed"));
}

} // namespace
