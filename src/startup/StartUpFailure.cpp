/*
 * Logs a start-up failure under the main window's load step, and shows the user a message naming
 * both database locations only for the general failure number.
 */
#include "startup/StartUpFailure.h"

#include "common/ErrorLog.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"
#include "platform/UserMessages.h"

namespace mivora {

QString cannotContinueMessage(const clsOptionsRead& options) {
    return QStringLiteral("Sorry, Mivora can not continue.  ") + QStringLiteral("\r\n") +
           QStringLiteral("The user database file could be located at ") +
           platform::maskedConnectionString(options.getSharedActiveConnectionString()) +
           QStringLiteral(" or ") + platform::maskedConnectionString(options.getPersonalConnectionString());
}

bool reportStartUpFailure(const std::exception& failure, qint16 step, const clsOptionsRead& options,
                          platform::UserMessages& messages) {
    // The number comes from a database error first, then from a program Failure, else 0. Every
    // number but kGeneralFailure is logged alone and returns false.
    const auto* database = dynamic_cast<const platform::DbError*>(&failure);
    const auto* known = dynamic_cast<const Failure*>(&failure);
    const qint32 number = database ? database->number() : known ? known->number() : 0;
    logFailure(LogSite{QStringLiteral("frmMainForm."), "Form_Load"}, describe(failure), number, step);
    if (number != platform::kGeneralFailure)
        return false;
    messages.error(cannotContinueMessage(options));
    return true;
}

} // namespace mivora
