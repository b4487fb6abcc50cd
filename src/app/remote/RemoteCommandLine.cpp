/*
 * Turns a menu, run, item or quit command line into a JSON request and sends it through the local
 * command socket to the running program, then turns the reply into output and an exit status. run
 * takes only a first argument that isCommand accepts, and makes an application object without a
 * display. It reads standard input only when that input is not a terminal. execute checks the
 * arguments, builds the request and reads the client's result. itemRequest covers only the
 * --history and --version forms of item.
 */
#include "app/remote/RemoteCommandLine.h"

#include "platform/host/LocalCommandClient.h"
#include "platform/host/LocalCommandServer.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

namespace mivora {

// "text" is not among them: that command never reaches the running program.
bool RemoteCommandLine::isCommand(const QString& argument) {
    return argument == QLatin1String("menu") || argument == QLatin1String("run") ||
           argument == QLatin1String("item") || argument == QLatin1String("quit");
}

QString RemoteCommandLine::usage() {
    return QStringLiteral(
        "Usage: mivora menu <function>   open a hot-key function's menu at the pointer\n"
        "       mivora run <function>    run any hot-key function (e.g. Undo, Notepad)\n"
        "       mivora item <path>       print an item's text; a template is expanded over\n"
        "                                the rows on standard input\n"
        "       mivora item --history <path>\n"
        "                                list the item's versions: number, date, user\n"
        "       mivora item --version <n> <path>\n"
        "                                print the text of version <n>\n"
        "       mivora quit              end the running Mivora as its Exit does\n"
        "<function> is a function name of systemkeys.dat (e.g. PersonalKXMenu); <path> is\n"
        "e.g. \"Personal Knowledge Base > Folder > Item\". They reach the running Mivora\n"
        "and never start it.\n");
}

std::optional<int> RemoteCommandLine::run(int argc, char** argv) {
    if (argc < 2 || !isCommand(QString::fromLocal8Bit(argv[1])))
        return std::nullopt;
    // QCoreApplication::arguments below needs the application object; a core one opens no display.
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QFile input;
    // A terminal is no input: the command would wait for an end of file nobody types.
    const bool hasInput = !::isatty(STDIN_FILENO) && input.open(stdin, QIODevice::ReadOnly);
    return execute(QCoreApplication::arguments().mid(1), hasInput ? &input : nullptr,
                   platform::LocalCommandServer::defaultPath(), out, err);
}

// {"item","--history","A > B"} gives history true, and {"item","--version","2","A > B"} gives
// version 2. A version of "0" or "x", or any other shape, gives nothing.
std::optional<QJsonObject> RemoteCommandLine::itemRequest(const QStringList& arguments) {
    if (arguments.size() < 3 || arguments[0] != QLatin1String("item"))
        return std::nullopt;
    QJsonObject request{{QStringLiteral("command"), arguments[0]}};
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--history")) {
        request.insert(QStringLiteral("history"), true);
    } else if (arguments.size() == 4 && arguments[1] == QLatin1String("--version")) {
        bool number = false;
        const int version = arguments[2].toInt(&number);
        if (!number || version < 1)
            return std::nullopt;
        request.insert(QStringLiteral("version"), version);
    } else {
        return std::nullopt;
    }
    // The path is the last argument and must not be blank.
    if (arguments.last().trimmed().isEmpty())
        return std::nullopt;
    request.insert(QStringLiteral("path"), arguments.last());
    return request;
}

int RemoteCommandLine::execute(const QStringList& arguments, QIODevice* input, const QString& socketPath,
                               QTextStream& out, QTextStream& err) {
    const std::optional<QJsonObject> parsed = itemRequest(arguments);
    // quit counts only alone: "quit now" is wrong arguments.
    const bool quit = arguments.size() == 1 && arguments[0] == QLatin1String("quit");
    // Besides those two forms, only a command other than quit followed by exactly one non-blank
    // word passes, e.g. "item" with "A > B"; "menu" alone gets the usage and status 2.
    if (!parsed && !quit &&
        (arguments.size() != 2 || !isCommand(arguments[0]) || arguments[0] == QLatin1String("quit") ||
         arguments[1].trimmed().isEmpty())) {
        err << usage();
        return 2;
    }
    const QString& command = arguments[0];
    QJsonObject request{{QStringLiteral("command"), command}};
    // menu and run send the function, a plain item sends its path and the whole standard input
    // when there is one, and quit sends only the command.
    if (parsed) {
        request = *parsed;
    } else if (quit) {
    } else if (command == QLatin1String("item")) {
        request.insert(QStringLiteral("path"), arguments[1]);
        if (input)
            request.insert(QStringLiteral("input"), QString::fromUtf8(input->readAll()));
    } else {
        request.insert(QStringLiteral("function"), arguments[1]);
    }

    const platform::LocalCommandClient::Result result =
        platform::LocalCommandClient::send(socketPath, request);
    switch (result.status) {
    // Exit status 1 both when nothing listens and when the exchange fails.
    case platform::LocalCommandClient::Result::Status::NoInstance:
        err << "mivora: Mivora is not running (nothing listens at " << socketPath
            << "). Start it first; this command does not start it.\n";
        return 1;
    case platform::LocalCommandClient::Result::Status::Failed:
        err << "mivora: " << result.error << '\n';
        return 1;
    case platform::LocalCommandClient::Result::Status::Answered:
        break;
    }
    // A reply without "ok" counts as a refusal: status 3 with the reply's error text.
    if (!result.reply.value(QStringLiteral("ok")).toBool()) {
        err << "mivora: " << result.reply.value(QStringLiteral("error")).toString() << '\n';
        return 3;
    }
    // The output is printed as it came, with no newline added.
    out << result.reply.value(QStringLiteral("output")).toString();
    out.flush();
    return 0;
}

} // namespace mivora
