/*
 * Tests the commands that act on files copied to the clipboard: listing their paths or names, and
 * joining their contents byte for byte into one output file. The fixture writes real files in a
 * temporary folder and reads the outputs back. join() builds the form records the join expects,
 * through PrepareJoinFiles and then FillJoinFiles. Host stands in for the surrounding program, so
 * TextCommandRunner can run commands by number against a fake clipboard, form and notice list. A
 * last test does the same work through RunTextFilter, as a shell would. Failures must give
 * NoResult, a notice and a new log entry.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "text/TextBuffer.h"
#include "text/columns/CopiedFiles.h"
#include "text/commands/TextCommandRunner.h"
#include "text/commands/TextFilter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mivora;
using mivora::test::L;

namespace {

class CopiedFilesTest : public testing::Test {
protected:
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};

    // Creates any missing parent folders first, since cases write paths such as x/setup.exe. A
    // failed open is reported as a test failure, but the path is still returned. The file is
    // closed when f leaves scope, which writes the content to disk.
    QString file(const QString& name, const QByteArray& content) {
        QDir().mkpath(QFileInfo(folder.filePath(name)).path());
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    // (missing) marks an output that could not be opened, so a comparison fails visibly instead of
    // looking like an empty file.
    QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // The output name and the insert-names flag are set after PrepareJoinFiles and FillJoinFiles,
    // so the case's values replace anything those calls put there.
    InputFormRecords join(const QStringList& files, const QString& output, bool insertNames = false) {
        InputFormRecords r;
        PrepareJoinFiles(r);
        FillJoinFiles(r, files.join("\r\n"));
        r.InputForm.sField1 = output;
        r.InputForm.bInsertFilenames = insertNames;
        return r;
    }

    test::TempProfile profile;
    // A fresh folder for each test. AJoinThatCannotBeCompleteWritesNothing relies on this when it
    // counts exactly three files.
    QTemporaryDir folder;
};

// 34 gives the full paths with . and .. parts resolved, and 35 gives only the file names.
TEST_F(CopiedFilesTest, PathsAndNamesOfTheCopiedFiles) {
    const QString files = L({"/x/a.txt", "/y/b.doc", "/z/no extension"});
    EXPECT_EQ(GetFileNames(34, files).text, files);
    EXPECT_EQ(GetFileNames(35, files).text, L({"a.txt", "b.doc", "no extension"}));
    EXPECT_EQ(GetFileNames(34, L({"/x/./a.txt", "/y/../b"})).text, L({"/x/a.txt", "/b"}));
}

TEST_F(CopiedFilesTest, TheFilesAreJoinedInstallFirstEachAfterALineBreak) {
    const QString setup = file("x/setup.exe", "SETUP\r\n\x01\xff");
    const QString notes = file("install/notes.txt", "notes");
    const QString output = folder.filePath("joined.txt");
    const CommandResult plain = JoinFiles(join({setup, notes}, output));
    ASSERT_EQ(plain.kind, CommandResult::Kind::Done);
    EXPECT_TRUE(plain.elsewhere) << "the clipboard keeps the files";
    // The file from the install folder comes first even though it was listed second. Each file's
    // bytes, including CR LF and the non-text bytes, follow a single LF.
    EXPECT_EQ(contents(output), QByteArray("\nnotes\nSETUP\r\n\x01\xff")) << "byte for byte, install first";

    // With names inserted, each file starts with LF, "-- ", its path and LF. The raw bytes are
    // appended outside the UTF-8 conversion, because \xff is not valid UTF-8.
    ASSERT_EQ(JoinFiles(join({setup, notes}, output, true)).kind, CommandResult::Kind::Done);
    EXPECT_EQ(contents(output),
              ("\n-- " + notes + "\nnotes\n-- " + setup + "\nSETUP\r\n").toUtf8() + "\x01\xff")
        << "an earlier output is replaced";
}

// A file that cannot be read ends the join; what was joined before it stays in the output, and the notice
// says which file stopped it and how many went in.
TEST_F(CopiedFilesTest, AnUnreadableFileEndsTheJoinAndKeepsTheFilesBeforeIt) {
    const QString a = file("a.txt", "A");
    const QString b = file("b.txt", "B");
    // In the first case a and b go in, the gone file stops the join, and the second a is never
    // reached, so the output is "\nA\nB".
    const struct {
        const char* what;
        QStringList files;
        QString stops;
        QByteArray kept;
    } cases[] = {
        {"a file that is gone",
         {a, b, folder.filePath("gone.txt"), a},
         folder.filePath("gone.txt"),
         "\nA\nB"},
        {"a folder", {a, folder.path()}, folder.path(), "\nA"},
        {"the first file", {folder.filePath("gone.txt"), a}, folder.filePath("gone.txt"), ""},
    };
    for (const auto& c : cases) {
        // The output is rewritten with EARLIER before every case, so kept shows that the join
        // replaced it. When the first file is unreadable, the output is left empty.
        const QString output = file("out.txt", "EARLIER");
        // The log's size before the run lets the later check see an entry from this case, not from
        // an earlier one.
        const qsizetype logged = profile.logText().size();
        const CommandResult result = JoinFiles(join(c.files, output));
        EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
        EXPECT_TRUE(result.notice.contains(c.stops + " cannot be read"))
            << c.what << ": " << result.notice.toStdString();
        EXPECT_GT(profile.logText().size(), logged) << c.what << ": not logged";
        EXPECT_EQ(contents(output), c.kept) << c.what;
    }
}

TEST_F(CopiedFilesTest, AJoinThatCannotBeCompleteWritesNothing) {
    const QString a = file("a.txt", "A");
    const QString b = file("b.txt", "B");
    const QString earlier = file("out.txt", "EARLIER");
    // Each case is refused before anything is written. The cases are: the output is an input under
    // its own or another spelling, the output is a folder, the name is empty, or the folder is
    // missing.
    const struct {
        const char* what;
        QStringList files;
        QString output;
    } cases[] = {
        {"the output is one of the files", {a, b}, b},
        {"the output is one of the files by another name", {a, b}, folder.path() + "/./sub/../b.txt"},
        {"the output is a folder", {a, b}, folder.path() + "/"},
        {"no output name", {a, b}, ""},
        {"the output's folder does not exist", {a, b}, folder.filePath("none/out.txt")},
    };
    for (const auto& c : cases) {
        const qsizetype logged = profile.logText().size();
        const CommandResult result = JoinFiles(join(c.files, c.output));
        EXPECT_EQ(result.kind, CommandResult::Kind::NoResult) << c.what;
        EXPECT_FALSE(result.notice.isEmpty()) << c.what;
        EXPECT_GT(profile.logText().size(), logged) << c.what << ": not logged";
        EXPECT_EQ(contents(a), "A") << c.what;
        EXPECT_EQ(contents(b), "B") << c.what;
        EXPECT_EQ(contents(earlier), "EARLIER") << c.what << ": a partial output was left";
    }
    EXPECT_TRUE(profile.logText().contains("GetFileNames"));
    // The three files are a.txt, b.txt and out.txt.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3) << "no temporary file is left behind";
}

/// The program around a command on copied files: the clipboard holds `files` (or none).
struct Host {
    // nullopt means the clipboard holds no files.
    std::optional<QStringList> files;
    // Applied to the shown form as the user's input. When it is left empty, ask returns false, as
    // a cancelled form would.
    std::function<void(InputFormRecords&)> answer;
    // A copy of the form taken before answer changes it, for checks on what the user was offered.
    InputFormRecords shown;
    QStringList notices;
    WorkBuffers buffers{WorkBuffers::textCapacityFor(4000000)};

    // Every call builds a new runner whose callbacks capture this. The Host must therefore outlive
    // the runner and stay at the same address while the runner is used.
    TextCommandRunner runner() {
        TextCommandHost host;
        host.copiedFiles = [this] { return files; };
        host.ask = [this](InputFormRecords& r) {
            shown = r;
            if (answer)
                answer(r);
            return bool(answer);
        };
        // The second text is a decoy: a command that read it instead of the copied files would
        // give a wrong result.
        host.readSecondText = [] { return std::optional<QString>("not the files"); };
        host.showNotice = [this](const QString& text) { notices << text; };
        return TextCommandRunner(host, buffers);
    }
};

// 654 gives the names and 653 the full paths. Each replaces the working text.
TEST_F(CopiedFilesTest, TheCommandsTakeTheCopiedFilesNotTheClipboardText) {
    Host host;
    host.files = QStringList{"/x/a.txt", "/y/b.doc"};
    QString text = "the working text";
    EXPECT_EQ(host.runner().run(654, text), CommandOutcome::Done);
    EXPECT_EQ(text, L({"a.txt", "b.doc"}));
    EXPECT_EQ(host.runner().run(653, text), CommandOutcome::Done);
    EXPECT_EQ(text, L({"/x/a.txt", "/y/b.doc"}));

    // With no files, 654 gives KeepClipboard, leaves the text unchanged and shows exactly one
    // notice.
    host.files.reset();
    text = "the working text";
    EXPECT_EQ(host.runner().run(654, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, "the working text");
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].contains("No files")) << host.notices[0].toStdString();
}

TEST_F(CopiedFilesTest, JoiningShowsTheFilesToArrangeAndKeepsTheClipboard) {
    const QString a = file("a.txt", "A");
    const QString b = file("b.txt", "B");
    const QString output = folder.filePath("joined.txt");
    Host host;
    host.files = QStringList{a, b};
    host.answer = [&](InputFormRecords& r) {
        // The user puts b first in the list.
        r.InputForm.sField2 = b + QChar(0) + a + QChar(0);
        r.InputForm.sField1 = output;
        r.InputForm.bInsertFilenames = true;
    };
    QString text = "the working text";
    // The working text is not changed, and the outcome is KeepClipboard rather than Done.
    EXPECT_EQ(host.runner().run(658, text), CommandOutcome::KeepClipboard);
    EXPECT_EQ(text, "the working text");
    // The form offers the files in clipboard order, each ended by a NUL, on the arrange tab with
    // the insert-names box shown.
    EXPECT_EQ(host.shown.InputForm.sField2, a + QChar(0) + b + QChar(0));
    EXPECT_TRUE(host.shown.InputForm.bTabArrangeFiles && host.shown.InputForm.bShowInsertFilenames);
    EXPECT_TRUE(host.shown.InputForm.sField1.endsWith("/")) << "the documents folder to complete";
    // The output follows the user's order, b before a, with each name inserted.
    EXPECT_EQ(contents(output), ("\n-- " + b + "\nB\n-- " + a + "\nA").toUtf8());
    ASSERT_FALSE(host.notices.isEmpty());
    EXPECT_TRUE(host.notices.last().contains(output));
}

TEST_F(CopiedFilesTest, AShellGivesTheFilesOnStandardInput) {
    const QString a = file("dir/a.txt", "A");
    const QString b = file("b.txt", "B");
    // Runs the filter with the input bytes as standard input, using in-memory buffers. It returns
    // the exit code together with what was written to standard output and standard error.
    auto run = [](const QStringList& arguments, const QByteArray& input) {
        QByteArray bytes = input;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QBuffer err;
        err.open(QIODevice::WriteOnly);
        const int code = RunTextFilter(arguments, in, out, err);
        // The filter puts back the log's path it found as a fixed one; the next test's profile has its own.
        ErrorLog::setPath({});
        return std::make_tuple(code, out.data(), err.data());
    };
    // One path per line, each ended by LF.
    const QByteArray list = (a + "\n" + b + "\n").toUtf8();
    auto [code, out, err] = run({"file-names"}, list);
    EXPECT_EQ(code, 0) << err.toStdString();
    // The names come back joined by LF, with no final line break.
    EXPECT_EQ(out, "a.txt\nb.txt");

    const QString output = folder.filePath("joined.txt");
    std::tie(code, out, err) = run({"join-files", "--output", output, "--insert-filenames"}, list);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(contents(output), ("\n-- " + a + "\nA\n-- " + b + "\nB").toUtf8());
    EXPECT_TRUE(out.isEmpty());

    // An output that is one of the inputs gives a nonzero code and a message on standard error,
    // and b keeps its content.
    std::tie(code, out, err) = run({"join-files", "--output", b}, list);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("one of the files")) << err.toStdString();
    EXPECT_EQ(contents(b), "B");
}

} // namespace
