#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace mivora::admin {

/// The usage with the options every program answers and the exit status, as `--help` shows it.
QString adminHelp();

/// The words that may follow `typed` (the words after the program's name, without the one being typed),
/// read from the usage, so that a command the usage names is completed as soon as it is there.
QStringList adminCompletions(const QStringList& typed);

/// The answer to `--help`, `--version` and the completion script's question, or nothing when the arguments
/// are a command's.
std::optional<int> answerAdminOptions(const QStringList& arguments, QTextStream& out);

} // namespace mivora::admin
