#include "TestSupport.h"
#include "platform/Clipboard.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"
#include "text/commands/TextFilter.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <limits>
#include <map>
#include <sys/resource.h>

using namespace mivora;

namespace {

struct FilterRun {
    int code;
    QByteArray out;
    QByteArray err;
};

FilterRun filter(const QStringList& arguments, const QByteArray& input,
                 qsizetype runLength = kFilterRunLength) {
    QByteArray inBytes = input;
    QBuffer in(&inBytes);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QBuffer err;
    err.open(QIODevice::WriteOnly);
    const int code = RunTextFilter(arguments, in, out, err, runLength);
    return {code, out.data(), err.data()};
}

class TextFilterTest : public testing::Test {
protected:
    test::TempProfile profile;
    QTemporaryDir folder;

    QString file(const char* name, const QByteArray& content) {
        QFile f(folder.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }
};

TEST_F(TextFilterTest, CommandsByNameOrKeyWithTheirOptions) {
    const QString second = file("second.txt", "p\nq\n");
    const struct {
        QStringList arguments;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {{"insert-line", "--text=x", "--every", "1"}, "a\nb", "a\nx\nb\nx"},
        {{"619", "--every=2"}, "a\nb\nc\nd\n", "a\nb\n\nc\nd\n"},
        {{"trim"}, "  a  \n b\n", "a\nb"},
        {{"sort", "--column", "3"}, "zzb\naac\nyya\n", "yya\nzzb\naac"},
        {{"sort", "--numeric", "--reverse"}, "9\n10\n-1\n", "10\n9\n-1"},
        {{"remove-lines-with", "--word", "cat"}, "cat\nconcat\ndog\n", "dog\n"},
        {{"remove-lines-with", "--word", "cat", "--exact"}, "cat\nconcat\nCAT\n", "concat\n"},
        {{"insert-list-line", "--every=1", "--repeat", "--second", second}, "a\nb\nc", "a\np\nb\nq\nc\np"},
        {{"remove-duplicates"}, "b\na\nb\n", "b\na"},
        {{"words-to-lines"}, "x = 1\n", "x\n=\n1\n"},
        {{"expand-tabs", "--tab-width=4"}, "\tx", "    x"},
        {{"prefix-lines", "--text=## ", "--enumerate", "--end=2", "--list-repeat"},
         "a\nb\nc\n",
         "1 a\n2 b\n1 c\n"},
        {{"upper"}, "abc\n", "ABC\n"},
        {{"align", "--text=="}, "a = 1\nlong = 2\n", "a    = 1\nlong = 2"},
        {{"insert-line", "--text=ä"}, "ö", "ö\nä"},
    };
    for (const auto& c : cases) {
        const FilterRun run = filter(c.arguments, c.in);
        EXPECT_EQ(run.code, 0) << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(TextFilterTest, WrongCommandLinesAndFailuresGoToStandardErrorWithAnExitCode) {
    const struct {
        QStringList arguments;
        int code;
        const char* message;
    } cases[] = {
        {{}, 2, "Usage"},
        {{"no-such-command"}, 2, "no command"},
        {{"trim", "--every=2"}, 2, "no option --every"},
        {{"insert-line", "--text"}, 2, "needs a value"},
        {{"insert-line", "--every", "1", "stray"}, 2, "unexpected argument"},
        {{"sort", "--reverse=yes"}, 2, "takes no value"},
        {{"prefix-lines", "--start=x"}, 2, "not a whole number"},
        {{"insert-line", "--every=0"}, 2, "--every: \"0\" is not a whole number from 1 to 2147483647"},
        {{"sort", "--column=x"}, 2, "--column: \"x\" is not a whole number from 1 to 2147483647"},
        {{"insert-list-line"}, 2, "needs --second"},
        {{"insert-list-line", "--second", "/no/such/file"}, 2, "/no/such/file"},
        {{"insert-line", "--every=0.4"}, 2, "--every"},
        {{"remove-lines-with"}, 1, "no line is removed"},
    };
    for (const auto& c : cases) {
        const FilterRun run = filter(c.arguments, "a\nb\n");
        EXPECT_EQ(run.code, c.code) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message))
            << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
    }
    EXPECT_TRUE(profile.logText().isEmpty()) << "the filter's failures go to standard error, not the log";
}

// Commands whose result is made line by line run on a long input a run of lines at a time: whatever the runs,
// the output must be the command's result on the whole text.
TEST_F(TextFilterTest, LineByLineCommandsGiveTheirWholeTextResult) {
    const QString second = file("second.txt", "b\n\nitem1 \nc\td\n");
    const std::map<QString, QStringList> options = {
        {"remove-blank-lines", {}},
        {"remove-lines-with", {"--word=item1"}},
        {"keep-lines-with", {"--word=b", "--match-case"}},
        {"remove-lines-in-list", {"--second", second}},
        {"keep-lines-in-list", {"--exact", "--second", second}},
        {"trim", {}},
        {"trim-leading", {}},
        {"trim-trailing", {}},
        {"expand-tabs", {"--tab-width=4"}},
        {"collapse-blanks", {}},
        {"trim-blanks-and-tabs", {}},
        {"words-to-lines", {}},
        {"keep-after-text", {"--text=b", "--after=2"}},
        {"keep-before-text", {"--text=B"}},
        {"keep-from-column", {"--column=3"}},
        {"keep-before-column", {"--column=3"}},
        {"swap-around", {"--delimiter=b"}},
    };
    const QString pieces[] = {"a",     "b",     " ",      "  ",         "\t",  "\r",
                              "item1", "ITEM1", "\u00e9", "\U0001F600", "c\td"};
    QRandomGenerator random(1213);
    // Lines of every kind, some up to `longest` characters (longer than a run, or than some commands take),
    // ended by LF or CR LF, the last one ended or not.
    auto text = [&](int longest) {
        QString t;
        while (t.size() < 300000) {
            const int length = random.bounded(20) == 0 ? random.bounded(longest) : random.bounded(12);
            for (int i = 0; i < length; ++i)
                t += pieces[random.bounded(int(std::size(pieces)))];
            t += random.bounded(2) ? "\n" : "\r\n";
        }
        if (random.bounded(2))
            t.chop(t.endsWith("\r\n") ? 2 : 1);
        return t.toUtf8();
    };
    WorkBuffers buffers(std::numeric_limits<qint32>::max());
    for (const TextCommand& command : textCommands()) {
        if (command.lineWise == LineWise::No)
            continue;
        const auto found = options.find(command.name);
        ASSERT_NE(found, options.end()) << command.name.toStdString() << " needs its options in this test";
        InputFormRecords records;
        if (command.prepare)
            command.prepare(records);
        std::optional<QString> secondText;
        for (qsizetype i = 0; i < found->second.size(); ++i) {
            const QString option = found->second[i].mid(2);
            if (option == "second") {
                secondText = platform::toProgramLineEnds(QString::fromUtf8("b\n\nitem1 \nc\td\n"));
                ++i;
                continue;
            }
            for (const CommandOption& o : command.options)
                if (o.name == option.section('=', 0, 0))
                    ASSERT_TRUE(setParameter(records, o.parameter, option.section('=', 1)));
        }
        // Lines taken after every piece read (64 KB), so a text makes several runs; and the runs of a real
        // filter, where this text is one.
        const std::pair<int, qsizetype> rounds[] = {
            {90000, 1}, {90000, 1}, {3000, 1}, {3000, kFilterRunLength}};
        for (const auto& [longest, runLength] : rounds) {
            const QByteArray input = text(longest);
            const CommandResult whole = command.compute(platform::toProgramLineEnds(QString::fromUtf8(input)),
                                                        records, secondText, buffers);
            const FilterRun run = filter(QStringList{command.name} + found->second, input, runLength);
            if (whole.kind != CommandResult::Kind::Done && longest > 3000) {
                // A line too long for the command: it fails on the run that holds it, as on the whole text.
                EXPECT_EQ(run.code, 1) << command.name.toStdString();
                continue;
            }
            ASSERT_EQ(run.code, 0) << command.name.toStdString() << ": " << run.err.toStdString();
            ASSERT_TRUE(run.out == platform::toSystemLineEnds(whole.text).toUtf8())
                << command.name.toStdString() << " differs from its result on the whole text";
        }
        // An empty input runs once, as on the whole text.
        const FilterRun empty = filter(QStringList{command.name} + found->second, {});
        EXPECT_EQ(empty.out,
                  platform::toSystemLineEnds(command.compute({}, records, secondText, buffers).text).toUtf8())
            << command.name.toStdString();
    }
}

// Commands that work on the bytes of the text (changing ASCII lines where they stand, decoding only the
// others; sorting and removing duplicates on the bytes held once) must write what they write for the whole
// decoded text, wherever a read cuts the input.
TEST_F(TextFilterTest, CommandsOnBytesWriteWhatTheyWriteForTheWholeText) {
    const struct {
        const char* what;
        std::vector<QString> pieces;
        int longest; ///< the longest line, in pieces
    } kinds[] = {
        {"ASCII words", {"a", "Z", "m", " ", "  ", "\t", "item1", "ITEM1", "x-y", ".", "\x01"}, 40},
        {"mixed UTF-8",
         {"a", "Q", " ", "\t", "\u00e9", "\u00df", "\u0130", "\u03a3", "\U0001F600", QString(QChar(0xFEFF)),
          "\u01c5", "z\u0301"},
         40},
        // Byte order is UTF-16 order where only one of the two kinds of character whose orders differ is
        // there.
        {"above U+FFFF without U+E000 to U+FFFF",
         {"a", " ", "\u00e9", "\u4e2d", "\uD7FF", "\U0001F600", "\U00010000", "\U0010FFFD"},
         6},
        {"U+E000 to U+FFFF without above U+FFFF",
         {"a", " ", "\u00e9", "\uE000", "\uFFFD", QString(QChar(0xFEFF)), "\uD7FF"},
         6},
        // Lines longer than a read (64 KB), some ASCII and some not, so that a line spans several pieces.
        {"long lines", {"abc", "DEF", " ", "\u00e9", "\r"}, 60000},
        {"lone CRs and blanks", {"\r", "\r\r", " a", "B ", "\v", "\f", "\u00c0"}, 20},
        {"numbers", {"1", "9", "0", ".", "-", "+", " ", "x", "\u0661"}, 8},
        {"a few short lines, many repeats", {"a", "b", " "}, 3},
    };
    QRandomGenerator random(2912);
    auto text = [&](const std::vector<QString>& pieces, int longest) {
        QString t;
        while (t.size() < 400000) {
            const int length =
                random.bounded(50) == 0 ? random.bounded(longest) : random.bounded(std::min(12, longest));
            for (int i = 0; i < length; ++i)
                t += pieces[random.bounded(int(pieces.size()))];
            t += random.bounded(2) ? "\n" : "\r\n";
        }
        if (random.bounded(2))
            t.chop(t.endsWith("\r\n") ? 2 : 1);
        else if (random.bounded(2))
            t += "\r"; // a last CR with no LF after it is a character
        // A mark in front would be the stream's, which this comparison leaves to the case with one.
        if (t.startsWith(QChar(0xFEFF)))
            t.prepend('x');
        return t.toUtf8();
    };
    using P = Parameter;
    const struct {
        const char* name;
        std::vector<std::pair<P, const char*>> options;
    } runs[] = {
        {"upper", {}},
        {"lower", {}},
        {"proper", {}},
        {"words-to-lines", {}},
        {"remove-blank-lines", {}},
        {"remove-duplicates", {}},
        {"sort", {}},
        {"sort", {{P::Reverse, ""}}},
        {"sort", {{P::Field2, "3"}}},
        {"sort", {{P::Field2, "2"}, {P::Reverse, ""}}},
        {"sort", {{P::Numeric, ""}}},
        {"sort", {{P::Numeric, ""}, {P::Reverse, ""}, {P::Field2, "2"}}},
    };
    WorkBuffers buffers(std::numeric_limits<qint32>::max());
    for (const auto& r : runs) {
        const TextCommand* command = findTextCommand(QString::fromLatin1(r.name));
        ASSERT_TRUE(command && (command->byteLines || command->wholeBytes)) << r.name;
        InputFormRecords records;
        if (command->prepare)
            command->prepare(records);
        QStringList arguments{r.name};
        for (const auto& [parameter, value] : r.options) {
            ASSERT_TRUE(setParameter(records, parameter, QString::fromLatin1(value)));
            const auto option =
                std::find_if(command->options.begin(), command->options.end(),
                             [&](const CommandOption& o) { return o.parameter == parameter; });
            ASSERT_NE(option, command->options.end());
            arguments << "--" + option->name +
                             (isFlag(parameter) ? QString() : "=" + QString::fromLatin1(value));
        }
        const std::string what = arguments.join(' ').toStdString();
        for (const auto& kind : kinds) {
            for (const QByteArray mark : {QByteArray(), QByteArray("\xef\xbb\xbf")}) {
                const QByteArray input = text(kind.pieces, kind.longest);
                const CommandResult whole = command->compute(
                    platform::toProgramLineEnds(QString::fromUtf8(input)), records, {}, buffers);
                ASSERT_EQ(whole.kind, CommandResult::Kind::Done) << what;
                const FilterRun run = filter(arguments, mark + input);
                ASSERT_EQ(run.code, 0) << what << ", " << kind.what << ": " << run.err.toStdString();
                ASSERT_TRUE(run.out == mark + platform::toSystemLineEnds(whole.text).toUtf8())
                    << what << " on " << kind.what << " differs from its result on the whole text";
            }
        }
    }
}

TEST_F(TextFilterTest, ListAndHelp) {
    const FilterRun list = filter({"--list"}, {});
    EXPECT_EQ(list.code, 0);
    for (const char* line : {"619  insert-blank-line", "664  remove-duplicates", "799  align"})
        EXPECT_TRUE(list.out.contains(line)) << line;
    const FilterRun help = filter({"insert-list-line", "--help"}, {});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--second FILE"));
    EXPECT_TRUE(help.out.contains("--every=VALUE"));
    EXPECT_TRUE(help.out.contains("--repeat "));
}

TEST_F(TextFilterTest, TheDuplicatesReportGoesWhereItIsAsked) {
    const QString report = folder.filePath("report.txt");
    const FilterRun run = filter({"remove-duplicates", "--report", report}, "a\na\n");
    EXPECT_EQ(run.code, 0);
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Lines Removed :\na\n Duplicate (2): a\n\n");
}

// The shipped binary, without a display, a profile or a login.
TEST_F(TextFilterTest, TheProgramRunsItAsAFilterWithoutADisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("HOME", folder.path());
    environment.insert("USERPROFILE", folder.path());
    auto run = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(MIVORA_BINARY, QStringList{"text"} + arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return FilterRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    const FilterRun ok = run({"remove-blank-lines"}, "a\n\n  \nb\n");
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "a\nb\n");
    const FilterRun failed = run({"remove-lines-with"}, "a\n");
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.isEmpty());
    EXPECT_FALSE(failed.err.isEmpty());

    // Megabytes through a pipe arrive in many reads: characters of every length and CR LF pairs are cut
    // between them somewhere, and nothing may change but the blank lines and the line ends.
    QByteArray large;
    QByteArray expected;
    for (int i = 0; i < 100000; ++i) {
        const QByteArray line = "caf\xc3\xa9 \xe2\x82\xac" + QByteArray::number(i) + " \xf0\x9f\x98\x80";
        large += line + (i % 2 ? "\r\n" : "\n") + (i % 7 ? "" : "  \n");
        expected += line + "\n";
    }
    const FilterRun big = run({"remove-blank-lines"}, large);
    EXPECT_EQ(big.code, 0) << big.err.toStdString();
    EXPECT_TRUE(big.out == expected) << "the output differs from the input beyond its blank lines";

    // A full disk is a failure, not a success with the text lost.
    QProcess full;
    full.setProcessEnvironment(environment);
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(MIVORA_BINARY, {"text", "trim"});
    full.write("a\n");
    full.closeWriteChannel();
    ASSERT_TRUE(full.waitForFinished(30000));
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(full.readAllStandardError().contains("cannot write the output"));
}

// Every numeric option of every command is read by one rule: a usage error (exit code 2) whose message names
// the option and the whole numbers it takes, before any input is read.
TEST_F(TextFilterTest, EveryNumericOptionNamesItsRangeWhenItsValueIsNotInIt) {
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"keep-from-column", "--column=abc"},
         "--column: \"abc\" is not a whole number from 1 to 2147483647"},
        {{"keep-from-column", "--column=2147483648"}, "from 1 to 2147483647"},
        {{"insert-at-column", "--text=x", "--column=0"}, "--column: \"0\""},
        {{"prefix-lines", "--start=2147483648"},
         "--start: \"2147483648\" is not a whole number from -2147483648"},
        {{"repeat-text", "--times=abc"}, "--times: \"abc\" is not a whole number from 0 to 2147483647"},
        {{"repeat-for-range", "--width=11"}, "--width: \"11\" is not a whole number from 0 to 10"},
        {{"expand-tabs", "--tab-width=32768"}, "from 0 to 32767"},
        {{"keep-after-text", "--text=a", "--before=-1"}, "--before: \"-1\" is not a whole number from 0"},
        {{"insert-blank-line", "--every=1e3"}, "--every: \"1e3\""},
    };
    for (const auto& c : cases) {
        const FilterRun run = filter(c.arguments, "a\nb\n");
        EXPECT_EQ(run.code, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message))
            << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
    }
    // Whatever the command: a numeric parameter has a range, and a value that is no number is refused by it.
    for (const TextCommand& command : textCommands())
        for (const CommandOption& option : command.options) {
            const bool numeric = option.parameter == Parameter::Start || option.parameter == Parameter::End ||
                                 option.parameter == Parameter::Step ||
                                 option.parameter == Parameter::OutWidth ||
                                 option.parameter == Parameter::InWidth;
            EXPECT_TRUE(!numeric || option.range)
                << command.name.toStdString() << " --" << option.name.toStdString();
            if (!option.range)
                continue;
            const FilterRun run = filter({command.name, "--" + option.name + "=abc"}, "a\n");
            EXPECT_EQ(run.code, 2) << command.name.toStdString() << " --" << option.name.toStdString();
            EXPECT_TRUE(
                run.err.contains(("--" + option.name + ": \"abc\" is not a whole number from").toUtf8()))
                << run.err.toStdString();
        }
    const FilterRun spaced = filter({"keep-from-column", "--column", " 2 "}, "abc\n");
    EXPECT_EQ(spaced.code, 0) << spaced.err.toStdString();
    EXPECT_EQ(spaced.out, "bc");
}

// The filter hands on the bytes it is given: what it cannot decode it refuses, with the offset of the first
// such byte, instead of writing U+FFFD in its place; a byte order mark at the start stays where it was.
TEST_F(TextFilterTest, UndecodableBytesAreRefusedWithTheirOffsetAndAByteOrderMarkStays) {
    const struct {
        const char* what;
        QStringList arguments;
        QByteArray in;
        const char* offset;
    } refused[] = {
        {"a Latin-1 letter",
         {"remove-duplicates"},
         "Stra\xdf"
         "e\n",
         "byte 4 "},
        {"a line-wise command", {"trim"}, "ok\na\xff\n", "byte 4 "},
        {"a line-wise command far into the text",
         {"trim"},
         QByteArray(200000, 'a') + "\n\x80\n",
         "byte 200001 "},
        {"a sort far into the text", {"sort"}, QByteArray(200000, 'a') + "\nb\n\x80\n", "byte 200003 "},
        {"a sequence cut at the end", {"upper"}, "abc\xe2\x82", "byte 3 "},
        {"an overlong form", {"upper"}, "\xc0\xaf", "byte 0 "},
        {"a surrogate", {"upper"}, "x\xed\xa0\x80", "byte 1 "},
        {"beyond U+10FFFF", {"upper"}, "\xf4\x90\x80\x80", "byte 0 "},
    };
    for (const auto& c : refused) {
        const FilterRun run = filter(c.arguments, c.in, 1000);
        EXPECT_EQ(run.code, 2) << c.what;
        EXPECT_FALSE(run.out.contains("\xef\xbf\xbd")) << c.what << ": a replacement character was written";
        // A command on the whole text writes nothing of a text it refuses.
        if (c.arguments.first() == "sort" || c.arguments.first() == "remove-duplicates") {
            EXPECT_TRUE(run.out.isEmpty()) << c.what;
        }
        EXPECT_TRUE(run.err.contains("not UTF-8")) << c.what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.offset)) << c.what << ": " << run.err.toStdString();
    }
    const QString second = file("latin1.txt", "a\n\xe9t\xe9\n");
    const FilterRun badSecond = filter({"remove-lines-in-list", "--second", second}, "a\nb\n");
    EXPECT_EQ(badSecond.code, 2);
    EXPECT_TRUE(badSecond.err.contains(second.toUtf8() + " is not UTF-8 at byte 2 "))
        << badSecond.err.toStdString();

    const QByteArray bom = "\xef\xbb\xbf";
    const QByteArray smiley = "\xf0\x9f\x98\x80";
    const struct {
        QStringList arguments;
        QByteArray in;
        QByteArray out;
    } kept[] = {
        {{"upper"}, bom + "abc\n", bom + "ABC\n"},
        {{"remove-blank-lines"}, bom + "a\n\nb\n", bom + "a\nb\n"},
        {{"remove-duplicates"}, bom + smiley + "\n\xc3\x9f\n\xc3\x9f\n", bom + smiley + "\n\xc3\x9f"},
        // The mark belongs to the stream, not to the first line: it stays in front whatever the command.
        {{"sort"}, bom + "b\na\n", bom + "a\nb"},
        {{"trim"}, bom + "  a\n", bom + "a"},
    };
    for (const auto& c : kept) {
        for (const qsizetype runLength : {qsizetype(1), kFilterRunLength}) {
            const FilterRun run = filter(c.arguments, c.in, runLength);
            EXPECT_EQ(run.code, 0) << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
            EXPECT_EQ(run.out, c.out) << c.arguments.join(' ').toStdString();
        }
    }
}

// A column is a character: one beyond 16 bits counts once and is never cut in two.
TEST_F(TextFilterTest, ColumnsCountCharactersAndNeverSplitOne) {
    const QString second = file("emoji.txt", "\xf0\x9f\x98\x80\n");
    const struct {
        QStringList arguments;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {{"keep-from-column", "--column=2"}, "\xf0\x9f\x98\x80x", "x"},
        {{"keep-before-column", "--column=2"}, "\xf0\x9f\x98\x80x", "\xf0\x9f\x98\x80"},
        {{"insert-at-column", "--text=-", "--column=2"},
         "\xf0\x9f\x98\x80x\xf0\x9f\x98\x80",
         "\xf0\x9f\x98\x80-x\xf0\x9f\x98\x80"},
        {{"overwrite-at-column", "--text=ab", "--column=2"},
         "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
         "\xf0\x9f\x98\x80"
         "ab"},
        {{"overwrite-at-column", "--text=\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "--column=2"},
         "abc",
         "a\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        {{"list-overwrite-at-column", "--column=2", "--second", second}, "ab", "a\xf0\x9f\x98\x80"},
        {{"column-by-heading", "--heading=B"},
         "\xf0\x9f\x98\x80"
         "A B\n1234\n",
         "B\n4"},
        {{"keep-after-text", "--text=:", "--before=3"}, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80:x\n", "x"},
    };
    for (const auto& c : cases) {
        const FilterRun run = filter(c.arguments, c.in);
        EXPECT_EQ(run.code, 0) << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << c.arguments.join(' ').toStdString();
    }
}

// A result that grows with the product of two sizes is measured before it is built: under a limit on its
// address space the filter refuses it, or builds it in a few copies of its size, instead of growing until
// the kernel ends it.
TEST_F(TextFilterTest, InsertTextStaysWithinAFewCopiesOfItsResult) {
    constexpr rlim_t kLimit = rlim_t(1) << 30;
    auto run = [&](const QStringList& arguments, const QByteArray& input, const QString& output) {
        QProcess process;
        process.setChildProcessModifier([] {
            const rlimit limit{kLimit, kLimit};
            setrlimit(RLIMIT_AS, &limit);
        });
        process.setStandardOutputFile(output);
        process.start(MIVORA_BINARY, QStringList{"text"} + arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
        return FilterRun{process.exitCode(), {}, process.readAllStandardError()};
    };
    auto lines = [](int count, const QByteArray& line) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += line + QByteArray::number(i) + '\n';
        return text;
    };
    const QString output = folder.filePath("out.txt");
    const QString huge = file("huge.txt", lines(300000, "second line "));
    const FilterRun refused =
        run({"insert-text", "--every=1", "--second", huge}, lines(100000, "line "), output);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("more than")) << refused.err.toStdString();
    EXPECT_EQ(QFileInfo(output).size(), 0);

    // 1,000 copies of 50 kB: 100 MB of result in a process that may take 1 GB.
    const QByteArray block = QByteArray(49, 'x') + '\n';
    const QString fifty = file("fifty.txt", block.repeated(1000));
    const FilterRun built =
        run({"insert-text", "--every=1", "--second", fifty}, lines(1000, "line "), output);
    EXPECT_EQ(built.code, 0) << built.err.toStdString();
    // Each line and its line end, the second text after it, and a line end between one and the next.
    EXPECT_EQ(QFileInfo(output).size(), lines(1000, "line ").size() + 1000 * (block.size() * 1000) + 999);
}

} // namespace
