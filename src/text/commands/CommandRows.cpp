/*
 * Builds rows of the command table. `row` fills the fields every row shares, and `loop`, `plain`
 * and `simple` start from it and attach the callbacks the command runner calls.
 */
#include "text/commands/CommandRows.h"

#include "text/SimpleCommands.h"
#include "text/commands/MainProcessLoop.h"

namespace mivora::commandrows {

CommandOption opt(const char* name, Parameter parameter, const char* help) {
    // Without a range, unlike `num`.
    return {QString::fromLatin1(name), parameter, QString::fromLatin1(help), std::nullopt};
}

CommandOption num(const char* name, Parameter parameter, const char* help, NumberRange range) {
    return {QString::fromLatin1(name), parameter, QString::fromLatin1(help), range};
}

TextCommand row(qint32 key, const char* name, const QString& procedure, qint32 operation,
                const char* summary) {
    TextCommand c;
    c.key = key;
    c.name = QString::fromLatin1(name);
    c.procedure = procedure;
    c.operation = operation;
    c.summary = QString::fromLatin1(summary);
    return c;
}

TextCommand loop(qint32 key, const char* name, qint32 operation, const char* summary,
                 std::vector<CommandOption> options) {
    // For every loop command the error log names the engine, not the row.
    TextCommand c = row(key, name, QStringLiteral("MainProcessLoop"), operation, summary);
    c.second = MainProcessLoopSecondText(operation);
    // The dialog is probed on a throwaway record: only an operation whose preparation returns true
    // gets a prepare callback, so the others ask nothing.
    InputFormRecords probe;
    if (PrepareMainProcessLoop(operation, probe))
        c.prepare = [operation](InputFormRecords& r) { PrepareMainProcessLoop(operation, r); };
    // Check and compute capture the operation by value, so the row still works after the builder
    // returns.
    c.check = [operation](const QString& text, const InputFormRecords& r) {
        return CheckMainProcessLoop(operation, text, r);
    };
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>& s,
                            WorkBuffers& buffers) { return MainProcessLoop(operation, text, r, s, buffers); };
    c.options = std::move(options);
    return c;
}

TextCommand plain(qint32 key, const char* name, const char* procedure, const char* summary,
                  std::function<CommandResult(const QString&, WorkBuffers&)> compute) {
    // Operation -1, since these rows pass no code on; the answer and the second text are ignored.
    TextCommand c = row(key, name, QString::fromLatin1(procedure), -1, summary);
    c.compute = [compute = std::move(compute)](const QString& text, const InputFormRecords&,
                                               const std::optional<QString>&,
                                               WorkBuffers& buffers) { return compute(text, buffers); };
    return c;
}

TextCommand simple(qint32 key, const char* name, const char* summary) {
    return plain(key, name, "RunSimpleCommand", summary, [key](const QString& text, WorkBuffers& buffers) {
        // RunSimpleCommand edits a copy in place; anything but Done gives a failed result, never
        // the half-edited copy.
        QString result = text;
        return RunSimpleCommand(key, result, buffers) == SimpleCommandOutcome::Done
                   ? CommandResult::done(result)
                   : CommandResult::failed();
    });
}

} // namespace mivora::commandrows
