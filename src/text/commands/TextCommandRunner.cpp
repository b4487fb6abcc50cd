#include "text/commands/TextCommandRunner.h"

#include "common/ErrorLog.h"
#include "platform/Clipboard.h"
#include "text/TextBuffer.h"

#include <QDir>
#include <QSaveFile>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kNoSecondText = QStringLiteral("No text found in the clipboard");
const QString kNoFiles = QStringLiteral("No files copied in the file manager were found in the clipboard.");
const QString kFailed =
    QStringLiteral("The command could not be completed (see the error log): the text is left as it was.");

} // namespace

void TextCommandRunner::notice(const QString& text) {
    if (!text.isEmpty() && m_host.showNotice)
        m_host.showNotice(text);
}

bool TextCommandRunner::writeReport(const TextCommand& command, const ReportFile& report) {
    // Replaced whole or not at all. A fresh installation may not have the documents folder yet: it is made.
    QSaveFile file(QDir(m_host.documentsFolder).filePath(report.name));
    if (m_host.documentsFolder.isEmpty() || !QDir().mkpath(m_host.documentsFolder) ||
        !file.open(QIODevice::WriteOnly)) {
        logFailure({kModule, command.procedure}, QStringLiteral("Path not found: ") + file.fileName(),
                   errors::kPathNotFound, 3);
        return false;
    }
    file.write(platform::toSystemLineEnds(report.contents).toUtf8());
    if (!file.commit()) {
        logFailure({kModule, command.procedure}, file.errorString(), errors::kDeviceIO, 3);
        return false;
    }
    return true;
}

CommandOutcome TextCommandRunner::run(qint32 key, QString& text) {
    const TextCommand* command = findTextCommand(key);
    if (!command || !command->compute)
        return CommandOutcome::NotAvailable;
    const bool readsSecond = command->second != SecondText::None;
    // Once the user was asked to copy a second list, the clipboard may hold it: a run without a result
    // puts the first text back instead of leaving the second one where the user's text was.
    auto endWithout = [&](const QString& why) {
        notice(why);
        if (m_host.delayedHide)
            m_host.delayedHide();
        return readsSecond ? CommandOutcome::Done : CommandOutcome::KeepClipboard;
    };

    // A command on copied files works on their list; the clipboard keeps the files when there is none.
    QString files;
    if (command->takesFiles) {
        const std::optional<QStringList> copied = m_host.copiedFiles ? m_host.copiedFiles() : std::nullopt;
        if (!copied || copied->isEmpty()) {
            notice(kNoFiles);
            return CommandOutcome::KeepClipboard;
        }
        files = copied->join(QStringLiteral("\r\n"));
    }
    const QString& input = command->takesFiles ? files : text;

    InputFormRecords records;
    if (command->prepare) {
        command->prepare(records);
        if (command->fill)
            command->fill(records, input);
        if (!m_host.ask || !m_host.ask(records))
            return endWithout({});
    }
    if (command->check)
        if (const std::optional<QString> refusal = command->check(input, records)) {
            logFailure({kModule, command->procedure}, *refusal, kBufferOverrun);
            return endWithout(*refusal);
        }

    std::optional<QString> second;
    if (readsSecond) {
        if (m_host.readSecondText)
            second = m_host.readSecondText();
        if (!second)
            notice(kNoSecondText);
    }

    CommandResult result;
    try {
        result = command->compute(input, records, second, m_buffers);
    } catch (const std::exception& error) {
        logFailure({kModule, command->procedure}, describe(error), 7);
        result = CommandResult::failed();
    }
    // One run per command here: what it prepared from its second text must not meet another text.
    m_buffers.prepared = {};
    switch (result.kind) {
    case CommandResult::Kind::Done:
        if (result.report && !writeReport(*command, *result.report))
            return endWithout(kFailed);
        if (result.elsewhere) {
            notice(result.notice);
            return CommandOutcome::KeepClipboard;
        }
        text = std::move(result.text);
        return CommandOutcome::Done;
    case CommandResult::Kind::NoResult:
        return endWithout(result.notice == kNoSecondText ? QString() : result.notice);
    case CommandResult::Kind::Failed:
        break;
    }
    return endWithout(kFailed);
}

} // namespace mivora
