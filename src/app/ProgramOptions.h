#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mivora {

/// What `mivora` (and `mivora-program`) answer by themselves before a display is opened: the help, the
/// version, the words a shell completes, and a command line they cannot take.
///
/// Exit status of the program: 0 done; 1 no running program answered, or a text command gave no result;
/// 2 a wrong command line; 3 the running program refused a request.
class ProgramOptions {
public:
    /// The answer when the arguments (without the program's name) ask for one of these, else nothing: the
    /// arguments are the program's. Writes to the process's standard output or error.
    static std::optional<int> answer(const QStringList& arguments);

    static QString usage();
    static QString versionLine(const QString& program);

    /// The words that may follow `typed`, the words already on the command line after the program's name
    /// (the one being typed not among them), one per line.
    static QStringList completions(const QStringList& typed);

    /// The hot-key functions of the user's key file (the one a new installation gets while there is none).
    static QStringList hotKeyFunctions();

private:
    /// Names the word it could not take, shows the usage on standard error, and gives the exit status.
    static int wrongCommandLine(const QString& word);
};

} // namespace mivora
