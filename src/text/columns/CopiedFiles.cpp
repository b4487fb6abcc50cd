/*
 * Turns the file manager's copied paths, one per line, into text or into one joined file.
 * GetFileNames lists names or paths. PrepareJoinFiles and FillJoinFiles set up the form, and
 * JoinFiles reads the NUL-separated list back after the user arranges it. JoinFiles checks the
 * output name and writes through a QSaveFile, so the target is replaced only on commit. Every
 * refusal goes through refuse, which logs the step reached and returns a notice with no text.
 */
#include "text/columns/CopiedFiles.h"

#include "common/ErrorLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kProcedure = QStringLiteral("GetFileNames");

// Blank lines and a final CR LF give no path, and a list broken by LF alone stays one line.
QStringList lines(const QString& files) {
    return files.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

/// The path by which two names of one file compare equal: the file it finally is when it exists, else the
/// absolute path it would be made at.
QString identity(const QString& path) {
    // The canonical path is empty when the file does not exist, so an output not yet made compares
    // by its cleaned absolute path: "out/../a.txt" run in /home/u gives "/home/u/a.txt".
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

// Logs under the step reached (1 bad output name, 2 cannot create, 3 unreadable input, 4 commit
// failed) and turns the failure into a notice with no text.
CommandResult refuse(qint16 step, const QString& description, qint32 number, const QString& notice) {
    logFailure(LogSite{kModule, kProcedure}, description, number, step);
    return CommandResult::noResult(notice);
}

} // namespace

CommandResult GetFileNames(qint32 operation, const QString& files) {
    QStringList result;
    for (const QString& path : lines(files)) {
        if (operation == 35)
            result << path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        else
            result << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return CommandResult::done(result.join(QStringLiteral("\r\n")));
}

void PrepareJoinFiles(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.bShowInsertFilenames = true;
    form.bInsertFilenames = false;
    form.bShowTabs = true;
    form.bTabSettings = true;
    form.bTabArrangeFiles = true;
    form.bShowField1 = true;
    form.sLabel1 = QStringLiteral("Filename");
    form.sField1 = platform::Paths::dataFolder() + QLatin1Char('/');
    form.sPrompt =
        QStringLiteral("Please enter the full path and filename for the output file.  Please arrange "
                       "the files in the order you would like them to appear in the final output.");
}

void FillJoinFiles(InputFormRecords& records, const QString& files) {
    QString field;
    for (const QString& path : lines(files))
        field += path + QChar(0);
    records.InputForm.sField2 = field;
}

CommandResult JoinFiles(const InputFormRecords& answer) {
    const QString output = answer.InputForm.sField1.trimmed();
    QStringList files = answer.InputForm.sField2.split(QChar(0), Qt::SkipEmptyParts);
    // The partition is stable, so paths containing "install" move ahead while both groups keep the
    // arranged order: [a, install1, b, install2] becomes [install1, install2, a, b].
    std::stable_partition(files.begin(), files.end(),
                          [](const QString& path) { return path.contains(QStringLiteral("install")); });
    if (files.isEmpty())
        return CommandResult::noResult(QStringLiteral("There are no files to join."));
    if (output.isEmpty() || output.endsWith(QLatin1Char('/')) || QFileInfo(output).isDir())
        return refuse(1, QStringLiteral("Path not found: ") + output, errors::kPathNotFound,
                      QStringLiteral("Please enter a file name for the output file: nothing was written."));
    // Comparing identities rather than the typed names means a relative name, a "." or ".." step,
    // or a link to one of the inputs is still caught.
    const QString target = identity(output);
    for (const QString& path : std::as_const(files))
        if (identity(path) == target)
            return refuse(1, QStringLiteral("The output file is one of the files to join: ") + output,
                          errors::kFileAccess,
                          QStringLiteral("The output file is one of the files to join; please choose another "
                                         "name: nothing was written."));

    // The joined file replaces an earlier one only once it is written; a file that cannot be read ends the
    // join with the files before it kept in the output, and says so.
    QSaveFile joined(output);
    if (!joined.open(QIODevice::WriteOnly))
        return refuse(
            2, joined.errorString() + QStringLiteral(": ") + output, errors::kPathNotFound,
            QStringLiteral("The output file %1 cannot be created: nothing was written.").arg(output));
    qsizetype done = 0;
    // Commits what is already written, the `done` earlier files; `done` is captured by reference,
    // so the count is the current one. A failed commit becomes the step-4 refusal instead.
    const auto unreadable = [&](const QString& path, const QString& reason, qint32 number) {
        if (!joined.commit())
            return refuse(
                4, joined.errorString() + QStringLiteral(": ") + output, errors::kDeviceIO,
                QStringLiteral("The output file %1 cannot be written: nothing was written.").arg(output));
        return refuse(3, reason + QStringLiteral(": ") + path, number,
                      QStringLiteral("%1 cannot be read: %2 holds the %3 files before it.")
                          .arg(path, output)
                          .arg(done));
    };
    for (const QString& path : std::as_const(files)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return unreadable(path, in.errorString(), errors::kFileNotFound);
        // Every file, the first too, starts after a line break, so the output opens with one.
        joined.write("\n");
        if (answer.InputForm.bInsertFilenames)
            joined.write(QStringLiteral("-- %1\n").arg(path).toUtf8());
        while (!in.atEnd()) {
            // Reads in parts of 1 MiB so a large input is never held whole; an empty part with an
            // error set counts as unreadable.
            const QByteArray part = in.read(1 << 20);
            if (part.isEmpty() && in.error() != QFileDevice::NoError)
                return unreadable(path, in.errorString(), errors::kDeviceIO);
            joined.write(part);
        }
        ++done;
    }
    // Only here does a complete join replace an earlier output.
    if (!joined.commit())
        return refuse(
            4, joined.errorString() + QStringLiteral(": ") + output, errors::kDeviceIO,
            QStringLiteral("The output file %1 cannot be written: nothing was written.").arg(output));
    return CommandResult::written(
        QStringLiteral("%1 files were joined into %2.").arg(files.size()).arg(output));
}

} // namespace mivora
