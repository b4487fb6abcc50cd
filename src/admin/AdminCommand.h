#pragma once

#include <QStringList>
#include <QTextStream>

namespace mivora::admin {

/// The administration command: arguments without the program name. Returns the exit status: 0 on success, 2
/// on bad arguments or any failure (the reason goes to `err`).
int runAdminCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

/// The usage text.
QString adminUsage();

} // namespace mivora::admin
