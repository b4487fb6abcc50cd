#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace mivora {

/// The run-time error numbers the log has always carried for these failures.
namespace errors {
inline constexpr qint32 kOverflow = 6;
inline constexpr qint32 kOutOfMemory = 7;
inline constexpr qint32 kSubscriptOutOfRange = 9;
inline constexpr qint32 kTypeMismatch = 13;
inline constexpr qint32 kFileNotFound = 53;
inline constexpr qint32 kDeviceIO = 57;
inline constexpr qint32 kFileAccess = 75;
inline constexpr qint32 kPathNotFound = 76;
} // namespace errors

/// A failure on its way to the error log: the description and the error number that the record carries.
/// Numbers follow the program's historic run-time error numbers (6 overflow, 9 subscript out of range, 13
/// type mismatch, 53 file not found, 76 path not found), so that existing log readers keep working.
class Failure : public std::runtime_error {
public:
    Failure(qint32 number, const QString& description)
        : std::runtime_error(description.toUtf8().toStdString()), m_number(number) {}
    qint32 number() const { return m_number; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    qint32 m_number;
};

/// Appends one five-line record to the error log: module and procedure, the step reached, the time and the
/// description, the error number, a rule. Never throws; a record that cannot be written is lost silently.
void HandleError(const QString& module, const QString& procedure, qint16 line, const QString& description,
                 qint32 number);

/// Where a failure is logged: the module (with its trailing ".") and the procedure, as the log has always
/// named them.
struct LogSite {
    QString module;
    QString procedure;
};

/// The description of a failure, whatever threw it: exceptions carry UTF-8 (`Failure`, `platform::DbError`
/// and the standard library's messages alike), so this is the one place their text is decoded. An exhausted
/// heap
/// (`std::bad_alloc`) is "Out of memory".
QString describe(const std::exception& error);
/// The number a failure's record carries: `Failure`'s and `platform::DbError`'s own, 7 for an exhausted heap,
/// else `fallback`.
qint32 numberOf(const std::exception& error, qint32 fallback = 0);

/// The one way code that handles a failure itself reports it: one record with the site's labels.
void logFailure(const LogSite& site, const QString& description, qint32 number = 0, qint16 step = 0);
/// A caught exception, described and numbered as above.
void logFailure(const LogSite& site, const std::exception& error, qint16 step = 0, qint32 fallbackNumber = 0);

/// The system's message text for an error code, at most 128 characters; empty when it has none.
QString geterrorstring(qint32 code);

/// Where the records go, and their exact form.
class ErrorLog {
public:
    /// The log file: "mivo.log" in the log folder (the program folder's "log", or the user's own log folder
    /// when the program folder cannot be written), unless a test or tool has set another.
    static QString path();
    /// Overrides the log file; an empty path restores the default.
    static void setPath(const QString& path);

    /// The bytes of one record, CR LF after each line.
    static QByteArray formatRecord(const QString& module, const QString& procedure, qint16 line,
                                   const QString& description, qint32 number, const QDateTime& when);
    /// A number as numbers are written into text files: a sign place (blank or "-"), the digits, one blank.
    static QString formatNumber(qint64 value);
};

} // namespace mivora
