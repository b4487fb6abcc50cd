#pragma once

#include "text/commands/TextCommand.h"

#include <QString>
#include <QStringList>

namespace mivora {

/// The commands on the files copied in the file manager. They take the copied files as their text, one full
/// path per line, so that a shell gives them a list of paths just as the clipboard does.

/// Operation 34: the full paths, one per line; 35: the names (the part after the last "/").
CommandResult GetFileNames(qint32 operation, const QString& files);

/// Operation 46, joining the files into one: asks for the output file and the files' order.
void PrepareJoinFiles(InputFormRecords& records);
/// The "Arrange Files" list holds the copied files (`sField2`, each ended by NUL).
void FillJoinFiles(InputFormRecords& records, const QString& files);
/// The files of the arranged list, those whose path contains "install" first, written one after another
/// into the output file, each after a line break and, when asked, a line "-- " + its path. The output is
/// written whole or not at all: it may not be one of the files, and a file that cannot be read leaves an
/// existing output as it was. The clipboard keeps the files.
CommandResult JoinFiles(const InputFormRecords& answer);

} // namespace mivora
