#include "common/ErrorLog.h"

#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <new>

namespace mivora {
namespace {

QString& overridePath() {
    static QString path;
    return path;
}

} // namespace

QString ErrorLog::path() {
    if (!overridePath().isEmpty())
        return overridePath();
    return platform::Paths::logFolder() + QStringLiteral("/mivo.log");
}

void ErrorLog::setPath(const QString& path) {
    overridePath() = path;
}

QString ErrorLog::formatNumber(qint64 value) {
    return (value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value)) +
           QLatin1Char(' ');
}

QByteArray ErrorLog::formatRecord(const QString& module, const QString& procedure, qint16 line,
                                  const QString& description, qint32 number, const QDateTime& when) {
    const QString crlf = QStringLiteral("\r\n");
    QString record;
    record += module + procedure + crlf;
    record += QStringLiteral("Err Line:") + formatNumber(line) + crlf;
    record +=
        when.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) + QStringLiteral(": ") + description + crlf;
    record += QStringLiteral("Err Number:") + formatNumber(number) + crlf;
    record += QStringLiteral("-------------------------") + crlf;
    return record.toUtf8();
}

void HandleError(const QString& module, const QString& procedure, qint16 line, const QString& description,
                 qint32 number) {
    try {
        const QString path = ErrorLog::path();
        // The program folder's log folder is the installation's to make; the user's own is made on first use,
        // since no installation step reaches every user's home.
        const QString userFolder = platform::Paths::userLogFolder();
        if (QFileInfo(path).absolutePath() == userFolder)
            QDir().mkpath(userFolder);
        QFile file(path);
        // The records quote what failed, items' names and texts among them: the user's alone.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
            return;
        file.write(ErrorLog::formatRecord(module, procedure, line, description, number,
                                          QDateTime::currentDateTime()));
    } catch (...) {
        // Logging must never become a failure of its own.
    }
}

QString geterrorstring(qint32 code) {
    try {
        return platform::systemErrorText(code);
    } catch (const std::exception&) {
        HandleError(QStringLiteral("Library."), QStringLiteral("geterrorstring"), 0,
                    QStringLiteral("Could not read the system message text"), code);
        return {};
    }
}

QString describe(const std::exception& error) {
    // The standard library names an exhausted heap by its type; the log has always said it in words.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(error.what());
}

qint32 numberOf(const std::exception& error, qint32 fallback) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->number();
    if (const auto* db = dynamic_cast<const platform::DbError*>(&error); db && db->number() != 0)
        return db->number();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return errors::kOutOfMemory;
    return fallback;
}

void logFailure(const LogSite& site, const QString& description, qint32 number, qint16 step) {
    HandleError(site.module, site.procedure, step, description, number);
}

void logFailure(const LogSite& site, const std::exception& error, qint16 step, qint32 fallbackNumber) {
    HandleError(site.module, site.procedure, step, describe(error), numberOf(error, fallbackNumber));
}

} // namespace mivora
