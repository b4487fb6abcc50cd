#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

namespace mivora::test {

/// What xclip, as the other program on the clipboard, gave back.
struct Xclip {
    int exitCode = -1;
    QByteArray output;
};

inline const QStringList kClipboardOut = {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard")};
inline const QStringList kClipboardIn = {QStringLiteral("-i"), QStringLiteral("-selection"),
                                         QStringLiteral("clipboard")};

/// Runs xclip with the event loop turning, so that it can read what this process owns.
inline Xclip xclip(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    // `xclip -i` leaves a child behind to serve the selection; it must not hold our pipes.
    if (arguments.contains(QStringLiteral("-i")))
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xclip"), arguments);
    if (!process.waitForStarted(5000))
        return {};
    if (arguments.contains(QStringLiteral("-i"))) {
        process.write(input);
        process.closeWriteChannel();
    }
    for (int i = 0; i < 1000 && process.state() != QProcess::NotRunning; ++i)
        QTest::qWait(10);
    Xclip result;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    return result;
}

/// Puts bytes on the clipboard as xclip does for another program, in the given target (UTF8_STRING by
/// default).
inline bool xclipPut(const QByteArray& bytes, const QString& target = {}) {
    QStringList arguments = kClipboardIn;
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    return xclip(arguments, bytes).exitCode == 0;
}

/// Turns the event loop until `done` holds or two seconds have passed; whether it holds.
template <typename Condition> bool waitUntil(Condition done) {
    for (int i = 0; i < 100; ++i, QTest::qWait(20))
        if (done())
            return true;
    return done();
}

} // namespace mivora::test
