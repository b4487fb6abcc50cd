/*
 * Runs secret-tool as a child process for each call. The attribute pair application=mivora with
 * database=<name> picks the entry. `store` feeds the passphrase on standard input, and `lookup`
 * returns standard output. `forget` looks up before clearing so it can tell whether anything was
 * there.
 */
#include "platform/crypto/Keyring.h"

#include <QProcess>
#include <QStringList>
#include <stdexcept>

namespace mivora::platform::crypto {
namespace {

// Long enough for a keyring that asks to be unlocked first; a bus without a Secret Service answers at once.
constexpr int kWaitMs = 30000;

QStringList attributes(const QString& database) {
    return {QStringLiteral("application"), QStringLiteral("mivora"), QStringLiteral("database"), database};
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted(kWaitMs))
        throw std::runtime_error(
            "The keyring cannot be reached: secret-tool (package libsecret-tools) is missing.");
    process.write(input);
    // Ends the input: store reads the passphrase up to here, and lookup and clear get nothing.
    process.closeWriteChannel();
    if (!process.waitForFinished(kWaitMs)) {
        // Killed and waited for before throwing, so the child does not outlive the call.
        process.kill();
        process.waitForFinished();
        throw std::runtime_error("The keyring did not answer.");
    }
    // A crash counts as exit code -1, which store and lookup treat as a refusal.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError().trimmed()};
}

[[noreturn]] void refused(const char* what, const Run& run) {
    throw std::runtime_error(
        std::string("The keyring could not ") + what + ": " +
        (run.err.isEmpty() ? std::string("no Secret Service answered") : run.err.toStdString()));
}

} // namespace

void Keyring::store(const QString& database, const QString& passphrase) {
    const Run run = secretTool(
        QStringList{QStringLiteral("store"), QStringLiteral("--label=Mivora passphrase (%1)").arg(database)} +
            attributes(database),
        passphrase.toUtf8());
    if (run.exitCode != 0)
        refused("store the passphrase", run);
}

std::optional<QString> Keyring::lookup(const QString& database) {
    const Run run = secretTool(QStringList{QStringLiteral("lookup")} + attributes(database));
    // The output is returned as it came; nothing is trimmed from it.
    if (run.exitCode == 0)
        return QString::fromUtf8(run.out);
    // Nothing stored is a quiet exit; anything said on the way is a failure.
    if (run.exitCode == 1 && run.err.isEmpty())
        return std::nullopt;
    refused("be read", run);
}

bool Keyring::forget(const QString& database) {
    const bool stored = lookup(database).has_value();
    const Run run = secretTool(QStringList{QStringLiteral("clear")} + attributes(database));
    // A non-zero exit with nothing on standard error is taken as nothing to clear. The answer is
    // then the earlier lookup's.
    if (run.exitCode != 0 && !run.err.isEmpty())
        refused("forget the passphrase", run);
    return stored;
}

} // namespace mivora::platform::crypto
