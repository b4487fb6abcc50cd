#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace mivora::bench {

/// A text command beside the command-line tool a user would reach for instead, on the same text.
struct CommandComparison {
    std::string label;   ///< the benchmarks' name: the command, and the tool where a command has several
    QString name;        ///< the command's name in the table and for `mivora text`
    QStringList options; ///< for `mivora text`, and set on the form's answer in process
    /// The text of about the given megabytes, with the program's CR LF line ends; kept by the caller.
    std::function<const QString&(int megabytes)> input;
    QString tool;
    QStringList toolArguments;
};

/// Registers three benchmarks per comparison and size (10 and 50 MB), all on the same text:
/// `Mivora/<label>/<n>MB`, the table's pure function in process with a work buffer large enough for the
/// result; `Tool/...`, the tool fed the text through a pipe; `MivoraText/...`, `mivoraBinary text` as a
/// filter, fed the same way. The two piped ones count starting the process.
void registerCommandComparisons(const std::vector<CommandComparison>& comparisons,
                                const QString& mivoraBinary);

} // namespace mivora::bench
