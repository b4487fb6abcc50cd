/*
 * Gives fuzz targets a private profile in one temporary folder kept for the whole process, and
 * turns fuzzer bytes into text. usePrivateProfile points the home, program and state environment
 * variables and the error log at that folder once, then trims the log on each call. dataFolder and
 * writeDataFile work inside the same folder, so usePrivateProfile should run before them.
 */
#include "FuzzSupport.h"

#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace mivora::fuzz {

namespace {

// A function-local static: the folder is made on the first call and, as QTemporaryDir does by
// default, removed with its contents when the process ends.
QTemporaryDir& profile() {
    static QTemporaryDir folder;
    return folder;
}

// In UTF-16 mode an odd last byte is dropped: 5 bytes give 2 characters.
QString fromBytes(const std::string& bytes, bool utf16) {
    if (utf16)
        return QString(reinterpret_cast<const QChar*>(bytes.data()), qsizetype(bytes.size() / 2));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString logPath() {
    return profile().path() + QStringLiteral("/mivo.log");
}

} // namespace

void usePrivateProfile() {
    // The lambda runs only on the first call, so the environment and log path are set once however
    // many runs follow.
    static const bool ready = [] {
        if (!profile().isValid())
            qFatal("no temporary folder for the fuzz profile");
        qputenv("USERPROFILE", QFile::encodeName(profile().path()));
        qputenv("MIVORA_HOME", QFile::encodeName(profile().path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(profile().path() + QStringLiteral("/state")));
        ErrorLog::setPath(logPath());
        QDir().mkpath(dataFolder());
        return true;
    }();
    (void)ready;
    // Millions of runs each log a failure or two: the log is started again before it grows large.
    if (QFileInfo(logPath()).size() > 1 << 20)
        QFile::remove(logPath());
}

QString dataFolder() {
    return profile().path() + QStringLiteral("/My Documents/mivora");
}

void writeDataFile(const QString& name, const std::string& bytes) {
    QFile file(dataFolder() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        qFatal("cannot write the fuzz input file");
}

// One choice byte is read first; an input already empty gives false, so UTF-8.
QString takeText(FuzzedDataProvider& in, std::size_t maxBytes) {
    const bool utf16 = in.ConsumeBool();
    return fromBytes(in.ConsumeRandomLengthString(maxBytes), utf16);
}

QString restText(FuzzedDataProvider& in) {
    const bool utf16 = in.ConsumeBool();
    return fromBytes(in.ConsumeRemainingBytesAsString(), utf16);
}

} // namespace mivora::fuzz
