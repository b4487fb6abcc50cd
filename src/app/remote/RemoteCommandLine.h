#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>
#include <optional>

class QIODevice;

namespace mivora {

/// `mivora menu|run|item ...`: a command line that hands its request to the copy of the program that runs
/// (`RemoteCommands`) and prints the answer. It needs no screen and never starts the program.
///
/// Exit status: 0 done; 1 no program runs (or it gave no answer); 2 wrong arguments; 3 the program refused
/// the request (an unknown function, no such item, ...), the reason on standard error.
class RemoteCommandLine {
public:
    /// Runs the command when the first argument names one, with the process's standard streams; nothing
    /// when the arguments are the program's own.
    static std::optional<int> run(int argc, char** argv);

    /// The command for `arguments` (without the program's name), at a given socket. `input` is sent with an
    /// `item` request (null: none).
    static int execute(const QStringList& arguments, QIODevice* input, const QString& socketPath,
                       QTextStream& out, QTextStream& err);

    static bool isCommand(const QString& argument);
    static QString usage();
    /// The request of `item --history <path>` or `item --version <n> <path>`; nothing for any other form.
    static std::optional<QJsonObject> itemRequest(const QStringList& arguments);
};

} // namespace mivora
