/*
 * Answers the command line of mivora by itself, with no display: the help, the version, the error
 * for a word it cannot take, and the words a shell's completion script asks for with --complete.
 * answer returns nothing for an empty line, for a first word among the remote and text commands,
 * and for a lone --desktop choice, leaving those to the caller. Any other first word gets an
 * answer and an exit status. Completion reads a text command's options from that command's own
 * help, and the hot-key functions from the user's key file or, when it cannot be opened, the
 * default one.
 */
#include "app/ProgramOptions.h"

#include "admin/catalog/DefaultFiles.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "text/commands/TextCommand.h"
#include "text/commands/TextFilter.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace mivora {
namespace {

// The exit status of a wrong command line, 2 as the usage lists.
constexpr int kUsage = 2;

// First words that answer leaves to the program, and that completion offers.
const QStringList kCommands = {QStringLiteral("text"), QStringLiteral("menu"), QStringLiteral("run"),
                               QStringLiteral("item"), QStringLiteral("quit")};

// Flushed at once, since the process may exit or be replaced right after.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

/// The options a text command takes, read from its own help so that the words offered are the ones the
/// filter accepts, `--second` and `--report` among them. After an option that takes a value (a file, a text)
/// nothing: the shell offers its files there.
QStringList textCommandOptions(const QString& command, const QString& last) {
    // Empty input and in-memory output and error, so the help run touches no terminal.
    QBuffer in;
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // An unknown command gives a nonzero status, and then no words are offered.
    if (RunTextFilter({command, QStringLiteral("--help")}, in, out, err) != 0)
        return {};
    QStringList options;
    // Only help lines beginning with two spaces and "--" name options, e.g. "  --second FILE ..."
    // gives option "--second" with value word "FILE".
    for (const QString& line : QString::fromUtf8(out.data()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("  --")))
            continue;
        const QString option = line.trimmed().section(QLatin1Char(' '), 0, 0);
        const QString name = option.section(QLatin1Char('='), 0, 0);
        // "--second FILE" and "--text=VALUE": the next word, or the one after "=", is the option's value.
        const QString next = line.trimmed().section(QLatin1Char(' '), 1, 1);
        // An option is valued when it has "=", or when the next word starts with a letter and is
        // all capitals, as "FILE" is.
        const bool valued = option.contains(QLatin1Char('=')) ||
                            (!next.isEmpty() && next.at(0).isLetter() && next == next.toUpper());
        // A last word of "=" covers a shell that splits "--text=" at its "=".
        if (valued && (last == name || last == QLatin1String("=")))
            return {};
        // "--text=VALUE" is offered as "--text=", so the value is typed right after it.
        options << (option.contains(QLatin1Char('=')) ? name + u'=' : option);
    }
    return options << QStringLiteral("--help");
}

// Every text command's name, followed by --list and --help.
QStringList textCommandNames() {
    QStringList names;
    for (const TextCommand& command : textCommands())
        names << command.name;
    return names << QStringLiteral("--list") << QStringLiteral("--help");
}

} // namespace

QString ProgramOptions::usage() {
    return QStringLiteral(
        "Usage: mivora [OPTION]\n"
        "       mivora text COMMAND [OPTION...] < INPUT > OUTPUT\n"
        "       mivora menu|run FUNCTION\n"
        "       mivora item [--history | --version N] PATH\n"
        "       mivora quit\n"
        "\n"
        "Without a command, starts Mivora on the desktop (X11 or Wayland): the login first, then it\n"
        "stays resident behind its hot keys and its tray icon.\n"
        "\n"
        "Commands:\n"
        "  text COMMAND [OPTION...]  run a text command as a filter from standard input to standard\n"
        "                            output, without a display or a login (mivora text --help)\n"
        "  menu FUNCTION             open a hot-key function's menu in the running Mivora\n"
        "  run FUNCTION              run any hot-key function of systemkeys.dat in the running Mivora\n"
        "  item PATH                 print an item's text from the running Mivora, e.g.\n"
        "                            \"Personal Knowledge Base > Folder > Item\"; a template is\n"
        "                            expanded over the rows on standard input\n"
        "  item --history PATH       list the item's versions, newest first\n"
        "  item --version N PATH     print version N of the item's text\n"
        "  quit                      end the running Mivora as its Exit does\n"
        "\n"
        "Options:\n"
        "  -h, --help                show this help and exit\n"
        "  -V, --version             show the version and exit\n"
        "  --desktop=x11|wayland     start on that kind of desktop, whatever the session says\n"
        "\n"
        "Exit status:\n"
        "  0                         done\n"
        "  1                         no running Mivora answered, or a text command gave no result\n"
        "  2                         a wrong command line\n"
        "  3                         the running Mivora refused the request\n");
}

// MIVORA_VERSION is pasted into the literal when compiled, e.g. "mivora 1.2\n" for a version of
// 1.2.
QString ProgramOptions::versionLine(const QString& program) {
    return program + QStringLiteral(" " MIVORA_VERSION "\n");
}

// Each line that is not blank, not a comment starting with "#", and has "=" gives its part before
// the first "=", trimmed: "PersonalKXMenu = ..." gives "PersonalKXMenu".
QStringList ProgramOptions::hotKeyFunctions() {
    QFile file(clsKeyRegister::keysFilePath());
    const QString text =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : admin::defaultSystemKeysText();
    QStringList functions;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')) && trimmed.contains(QLatin1Char('=')))
            functions << trimmed.section(QLatin1Char('='), 0, 0).trimmed();
    }
    return functions;
}

// Nothing typed gives the commands and the two options. After "text" alone come the command names,
// and after "text COMMAND ..." that command's options, judged by the last word. After "menu" or
// "run" alone come the hot-key functions, and anything else gets no words.
QStringList ProgramOptions::completions(const QStringList& typed) {
    if (typed.isEmpty())
        return kCommands + QStringList{QStringLiteral("--help"), QStringLiteral("--version")};
    const QString& command = typed.first();
    if (command == QLatin1String("text"))
        return typed.size() == 1 ? textCommandNames() : textCommandOptions(typed[1], typed.last());
    if ((command == QLatin1String("menu") || command == QLatin1String("run")) && typed.size() == 1)
        return hotKeyFunctions();
    return {};
}

std::optional<int> ProgramOptions::answer(const QStringList& arguments) {
    if (arguments.isEmpty())
        return std::nullopt;
    const QString& first = arguments.first();
    if (kCommands.contains(first))
        return std::nullopt;
    // The program reads the choice itself; only a value it could not use is a wrong command line.
    if (first == QLatin1String("--desktop=x11") || first == QLatin1String("--desktop=wayland"))
        return arguments.size() == 1 ? std::nullopt : std::optional<int>(wrongCommandLine(arguments[1]));
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        print(stdout, usage());
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        print(stdout, versionLine(QStringLiteral("mivora")));
        return 0;
    }
    // Asked by the shell's completion script: never shown in the help, since no person types it.
    if (first == QLatin1String("--complete")) {
        const QStringList words = completions(arguments.mid(1));
        // An empty list prints nothing at all, not a lone newline.
        print(stdout, words.isEmpty() ? QString() : words.join(QLatin1Char('\n')) + u'\n');
        return 0;
    }
    // Any other word, an unknown --desktop value among them, is a wrong command line.
    return wrongCommandLine(first);
}

// A word starting with "-" is named an option and any other a command: "foo" prints mivora:
// unknown command "foo", then the usage, to standard error.
int ProgramOptions::wrongCommandLine(const QString& word) {
    print(stderr, QStringLiteral("mivora: unknown %1 \"%2\"\n\n")
                          .arg(word.startsWith(QLatin1Char('-')) ? QStringLiteral("option")
                                                                 : QStringLiteral("command"),
                               word) +
                      usage());
    return kUsage;
}

} // namespace mivora
