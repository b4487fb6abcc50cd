/*
 * Maps a database mode to the settings of the database behind it, all read from the options. It
 * covers the connection string, technology, passphrase and encryption flags, and the SQL spelling
 * of the current time and of date literals, which depends on whether the mode's database is a file
 * database.
 */
#include "common/Session.h"

namespace mivora {

QString Session::connectionString(DbMode mode) const {
    switch (mode) {
    case kModeShared:
        return options.getSharedActiveConnectionString();
    case kModePersonal:
        return options.getPersonalConnectionString();
    // BuiltIn stands for the System database here; Temporary falls to default and gets empty text.
    case kModeBuiltIn:
        return options.getSystemDBConnectionString();
    default:
        return {};
    }
}

QString Session::technology(DbMode mode) const {
    switch (mode) {
    case kModeShared:
        return options.sSharedActiveDBTechnology;
    case kModePersonal:
        return options.sPersonalTechnology;
    case kModeBuiltIn:
        return options.sSystemDBTechnology;
    default:
        return {};
    }
}

QString Session::nowFunction(DbMode mode) const {
    return isFileDatabase(mode) ? QStringLiteral("now()") : QStringLiteral("getdate()");
}

QString Session::dateDelimiter(DbMode mode) const {
    return isFileDatabase(mode) ? QStringLiteral("#") : QStringLiteral("'");
}

QString Session::passphrase(DbMode mode) const {
    // Every mode but Shared, BuiltIn and Temporary included, gets the Personal passphrase.
    return mode == kModeShared ? options.sSharedActiveDBPassphrase : options.sPersonalPassphrase;
}

bool Session::encryptionEnabled(DbMode mode) const {
    if (mode == kModeShared)
        return options.bEncryptionSharedEnabled;
    if (mode == kModePersonal)
        return options.bEncryptionPersonalEnabled;
    return false;
}

bool Session::modernEncryption(DbMode mode) const {
    const QString& scheme = mode == kModeShared     ? options.sSharedEncryption
                            : mode == kModePersonal ? options.sPersonalEncryption
                                                    : QString();
    // Only the exact upper-case "XCHACHA20" counts; other modes compare empty text, so they give
    // false.
    return scheme == QLatin1String("XCHACHA20");
}

} // namespace mivora
