#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the programs answer on a command line, where a person may have no display at all (a shell over ssh, a
// package script), and what an installation puts beside them for the shell and the desktop.
namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

/// The environment of a shell with no display: no X, no Wayland, no platform chosen for Qt.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    return environment;
}

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = withoutDisplay()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

const QString kVersion = QStringLiteral(MIVORA_VERSION);

struct OptionCase {
    const char* program;
    QStringList arguments;
    int exitCode;
    const char* outStart; ///< what standard output starts with; empty: nothing at all
    const char* errStart; ///< the same for standard error
};

TEST(CommandLine, HelpVersionAndAWrongOptionWithoutADisplay) {
    const std::vector<OptionCase> cases = {
        {MIVORA_BINARY, {"--help"}, 0, "Usage: mivora [OPTION]\n", ""},
        {MIVORA_BINARY, {"-h"}, 0, "Usage: mivora [OPTION]\n", ""},
        {MIVORA_BINARY, {"--version"}, 0, "mivora 0.1.0\n", ""},
        {MIVORA_BINARY, {"-V"}, 0, "mivora 0.1.0\n", ""},
        {MIVORA_BINARY, {"--bogus"}, 2, "", "mivora: unknown option \"--bogus\"\n\nUsage: mivora"},
        {MIVORA_BINARY, {"bogus"}, 2, "", "mivora: unknown command \"bogus\"\n\nUsage: mivora"},
        {MIVORA_BINARY, {"--desktop=mars"}, 2, "", "mivora: unknown option \"--desktop=mars\"\n\nUsage"},
        {MIVORA_BINARY, {"--desktop=wayland", "extra"}, 2, "", "mivora: unknown command \"extra\"\n\nUsage"},
        // The program `mivora` becomes answers the same when someone starts it by its own name.
        {MIVORA_PROGRAM_BINARY, {"--help"}, 0, "Usage: mivora [OPTION]\n", ""},
        {MIVORA_PROGRAM_BINARY, {"--version"}, 0, "mivora 0.1.0\n", ""},
        {MIVORA_PROGRAM_BINARY, {"-x"}, 2, "", "mivora: unknown option \"-x\""},
        {MIVORA_ADMIN_BINARY, {"--help"}, 0, "usage: mivora-admin COMMAND\n", ""},
        {MIVORA_ADMIN_BINARY, {"-h"}, 0, "usage: mivora-admin COMMAND\n", ""},
        {MIVORA_ADMIN_BINARY, {"--version"}, 0, "mivora-admin 0.1.0\n", ""},
        {MIVORA_ADMIN_BINARY, {"-V"}, 0, "mivora-admin 0.1.0\n", ""},
        {MIVORA_ADMIN_BINARY,
         {"--bogus"},
         2,
         "",
         "mivora-admin: Unknown option --bogus.\n\nusage: mivora-admin"},
    };
    ASSERT_EQ(kVersion, "0.1.0") << "the cases above spell the version out";
    for (const OptionCase& c : cases) {
        const QString name = QFileInfo(c.program).fileName() + ' ' + c.arguments.join(' ');
        const Finished finished = run(c.program, c.arguments);
        EXPECT_EQ(finished.exitCode, c.exitCode) << name.toStdString() << '\n' << finished.err.toStdString();
        EXPECT_TRUE(*c.outStart ? finished.out.startsWith(c.outStart) : finished.out.isEmpty())
            << name.toStdString() << " wrote: " << finished.out.toStdString();
        EXPECT_TRUE(*c.errStart ? finished.err.startsWith(c.errStart) : finished.err.isEmpty())
            << name.toStdString() << " said: " << finished.err.toStdString();
    }
}

// The help names the commands and the exit status; a person who reads it must find each of them there.
TEST(CommandLine, TheHelpDescribesEveryCommandAndExitStatus) {
    const QString help = run(MIVORA_BINARY, {"--help"}).out;
    for (const char* line : {"  text COMMAND", "  menu FUNCTION", "  run FUNCTION", "  item PATH", "  0 ",
                             "  1 ", "  2 ", "  3 "})
        EXPECT_TRUE(help.contains(line)) << line;
    const QString adminHelp = run(MIVORA_ADMIN_BINARY, {"--help"}).out;
    for (const char* line : {"  init", "  create-database", "  user add", "  autostart on|off",
                             "  -V, --version", "  0 ", "  2 "})
        EXPECT_TRUE(adminHelp.contains(line)) << line;
}

/// The terms of a help text: each line indented by two blanks, up to the first run of blanks.
QStringList helpTerms(const QString& help) {
    QStringList terms;
    for (const QString& line : help.split('\n'))
        if (line.startsWith("  ") && !line.at(2).isSpace())
            terms << line.mid(2).section(QRegularExpression("\\s{2,}"), 0, 0).trimmed();
    return terms;
}

/// The terms of a manual page: the bold line after each ".TP", as it reads once printed.
QStringList manualTerms(const QString& page) {
    QStringList terms;
    const QStringList lines = page.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP" && lines[i + 1].startsWith(".B "))
            terms << QString(lines[i + 1].mid(3)).replace("\\-", "-");
    return terms;
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The manual pages are written by hand; they must describe exactly the commands, options and exit codes the
// help lists, and carry the version the program says it is.
TEST(ManualPages, DescribeWhatTheHelpSays) {
    const struct {
        const char* program;
        const char* page;
        const char* title;
    } pages[] = {{MIVORA_BINARY, "mivora.1", ".TH MIVORA 1 "},
                 {MIVORA_ADMIN_BINARY, "mivora-admin.1", ".TH MIVORA-ADMIN 1 "}};
    for (const auto& p : pages) {
        const QString page = readFile(QStringLiteral(SOURCE_DIR "/share/man/man1/") + p.page);
        ASSERT_FALSE(page.isEmpty()) << p.page;
        const QStringList fromHelp = helpTerms(run(p.program, {"--help"}).out);
        const QStringList fromPage = manualTerms(page);
        ASSERT_FALSE(fromHelp.isEmpty());
        for (const QString& term : fromHelp)
            EXPECT_TRUE(fromPage.contains(term)) << p.page << " lacks \"" << term.toStdString() << '"';
        for (const QString& term : fromPage)
            EXPECT_TRUE(fromHelp.contains(term))
                << p.page << " names \"" << term.toStdString() << "\", which the help does not";
        EXPECT_TRUE(page.startsWith(p.title)) << p.page;
        EXPECT_TRUE(page.section('\n', 0, 0).contains("\"Mivora " + kVersion + '"')) << p.page;
        // groff reads it without a warning, as man would.
        QProcess groff;
        groff.start("groff", {"-man", "-Tutf8", "-ww", "-z"});
        groff.write(page.toUtf8());
        groff.closeWriteChannel();
        ASSERT_TRUE(groff.waitForFinished(30000));
        EXPECT_EQ(groff.exitCode(), 0) << p.page;
        EXPECT_EQ(groff.readAllStandardError(), "") << p.page;
    }
}

/// The words bash offers when the line holds `words` and the last of them is being typed, through the
/// completion script the installation puts where bash-completion looks.
QStringList bashOffers(const QString& program, const QStringList& words,
                       const QProcessEnvironment& environment) {
    const QString script =
        QStringLiteral(SOURCE_DIR "/share/bash-completion/completions/") + QFileInfo(program).fileName();
    QStringList quoted;
    for (const QString& word : QStringList{program} + words)
        quoted << "'" + QString(word).replace("'", "'\\''") + "'";
    const QString function = program.endsWith("admin") ? "_mivora_admin" : "_mivora";
    const QString code = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; %4 2>/dev/null; "
                                        "printf '%s\\n' \"${COMPREPLY[@]}\"")
                             .arg(script, quoted.join(' '))
                             .arg(words.size())
                             .arg(function);
    const Finished finished = run("bash", {"-c", code}, environment);
    return finished.out.split('\n', Qt::SkipEmptyParts);
}

TEST(Completion, OffersTheWordsTheProgramsTake) {
    QTemporaryDir profile;
    QDir().mkpath(profile.path() + "/My Documents/mivora");
    QProcessEnvironment environment = withoutDisplay();
    environment.insert("USERPROFILE", profile.path());
    const struct {
        const char* program;
        QStringList words;
        QStringList offered;
        QStringList notOffered;
    } cases[] = {
        {MIVORA_BINARY, {""}, {"text", "menu", "run", "item", "--help", "--version"}, {"--complete"}},
        {MIVORA_BINARY, {"text", "sor"}, {"sort"}, {"trim"}},
        {MIVORA_BINARY, {"text", ""}, {"sort", "trim", "insert-line", "--list"}, {}},
        // Options from the command's own help, the second list and the report among them.
        {MIVORA_BINARY, {"text", "insert-line", "--"}, {"--text=", "--every=", "--help"}, {"--second"}},
        {MIVORA_BINARY, {"text", "insert-list-line", "--s"}, {"--second"}, {}},
        {MIVORA_BINARY, {"text", "remove-duplicates", "--r"}, {"--report"}, {}},
        // A value is the shell's to complete (a file), never another option.
        {MIVORA_BINARY, {"text", "insert-list-line", "--second", ""}, {}, {"--second", "--help"}},
        {MIVORA_BINARY, {"text", "insert-line", "--text", "=", ""}, {}, {"--every=", "--help"}},
        {MIVORA_BINARY, {"text", "insert-list-line", "--second", "names.txt", "--"}, {"--help"}, {}},
        // Without a key file of the user's own, the functions of the one a new installation gets.
        {MIVORA_BINARY, {"run", "Pers"}, {"PersonalKXMenu", "PersonalTemplateMenu"}, {"Undo"}},
        {MIVORA_BINARY, {"menu", ""}, {"SharedKXMenu", "TextManipulation_Trim", "Undo"}, {}},
        {MIVORA_ADMIN_BINARY,
         {""},
         {"init", "create-database", "connection-string", "autostart", "user", "--help"},
         {}},
        {MIVORA_ADMIN_BINARY, {"user", ""}, {"list", "add", "remove", "set-password"}, {"on"}},
        {MIVORA_ADMIN_BINARY, {"autostart", ""}, {"on", "off"}, {"list"}},
        {MIVORA_ADMIN_BINARY, {"create-database", ""}, {"shared", "personal", "system", "item"}, {}},
        {MIVORA_ADMIN_BINARY,
         {"user", "add", "bob", "--"},
         {"--password", "--name", "--personal", "--shared", "--connection", "--passphrase"},
         {"--force"}},
        {MIVORA_ADMIN_BINARY, {"init", "--"}, {"--force"}, {"--password"}},
    };
    for (const auto& c : cases) {
        const QStringList offered = bashOffers(c.program, c.words, environment);
        const std::string line = (QFileInfo(c.program).fileName() + ' ' + c.words.join(' ')).toStdString();
        for (const QString& word : c.offered)
            EXPECT_TRUE(offered.contains(word)) << line << ": no " << word.toStdString();
        for (const QString& word : c.notOffered)
            EXPECT_FALSE(offered.contains(word)) << line << ": offers " << word.toStdString();
    }

    // The user's own key file decides which functions there are.
    QFile keys(profile.path() + "/My Documents/mivora/systemkeys.dat");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write("# mine\nPersonalKXMenu=CTRL+ALT+P\nPersonalOnlyMine=CTRL+ALT+X\n");
    keys.close();
    EXPECT_EQ(bashOffers(MIVORA_BINARY, {"run", "Pers"}, environment),
              QStringList({"PersonalKXMenu", "PersonalOnlyMine"}));
}

// The desktop's software centres read the metadata only when it validates; its release is this version.
TEST(Metadata, TheAppStreamFileValidates) {
    const QString path = QStringLiteral(SOURCE_DIR "/share/metainfo/io.github.mivora.Mivora.metainfo.xml");
    const Finished validated = run("appstreamcli", {"validate", "--no-net", path});
    EXPECT_EQ(validated.exitCode, 0) << validated.out.toStdString() << validated.err.toStdString();
    EXPECT_TRUE(readFile(path).contains("<release version=\"" + kVersion + '"'));
    EXPECT_TRUE(readFile(path).contains("<launchable type=\"desktop-id\">mivora.desktop</launchable>"));
}

// A copy run from the build folder keeps its log beside itself, where the developer looks; anything else is
// an installed copy, whose log belongs to the user even when the user may write to its folder.
TEST(LogFolder, TheBuildFolderKeepsItsLogAnInstalledCopyLogsToTheUsersState) {
    QTemporaryDir tree;
    QDir().mkpath(tree.path() + "/build/bin");
    QDir().mkpath(tree.path() + "/prefix/bin");
    QFile cache(tree.path() + "/build/CMakeCache.txt");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    EXPECT_TRUE(mivora::platform::Paths::isBuildTree(tree.path() + "/build/bin"));
    EXPECT_FALSE(mivora::platform::Paths::isBuildTree(tree.path() + "/prefix/bin"));

    // This test program stands in the build's bin folder.
    const QByteArray home = qgetenv("MIVORA_HOME");
    qunsetenv("MIVORA_HOME");
    EXPECT_EQ(mivora::platform::Paths::logFolder(), QCoreApplication::applicationDirPath() + "/log");
    if (!home.isNull())
        qputenv("MIVORA_HOME", home);
}

TEST(Installation, PutsManualPagesCompletionMetadataAndLogsWhereTheDesktopLooks) {
    QTemporaryDir prefix;
    const Finished install = run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();
    for (const char* file :
         {"share/man/man1/mivora.1", "share/man/man1/mivora-admin.1",
          "share/bash-completion/completions/mivora", "share/bash-completion/completions/mivora-admin",
          "share/metainfo/io.github.mivora.Mivora.metainfo.xml"})
        EXPECT_TRUE(QFileInfo::exists(prefix.path() + "/" + file)) << file;

    // ~/.local is the user's to write, yet the installed copy logs to the state folder, not into
    // ~/.local/bin.
    QTemporaryDir user;
    QProcessEnvironment environment = withoutDisplay();
    environment.remove("MIVORA_HOME");
    environment.insert("USERPROFILE", user.path() + "/profile");
    environment.insert("XDG_STATE_HOME", user.path() + "/state");
    const Finished init = run(prefix.path() + "/bin/mivora-admin", {"init"}, environment);
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(QFileInfo(user.path() + "/state/mivora/log").isDir()) << init.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix.path() + "/bin/log"));
    EXPECT_EQ(run(prefix.path() + "/bin/mivora", {"--version"}, environment).out,
              "mivora " + kVersion + '\n');
}

} // namespace
