#pragma once

#include <QString>
#include <exception>

namespace mivora {

class clsOptionsRead;
namespace platform {
class UserMessages;
}

/// What the main window's start-up work does when a step fails: the failure goes to the error log (module
/// "frmMainForm.", procedure "Form_Load", the step reached). A database that cannot be opened at all also
/// gets a message naming where the databases were looked for; true when that message was shown.
bool reportStartUpFailure(const std::exception& failure, qint16 step, const clsOptionsRead& options,
                          platform::UserMessages& messages);

/// The message for a database that cannot be opened during start-up.
QString cannotContinueMessage(const clsOptionsRead& options);

} // namespace mivora
