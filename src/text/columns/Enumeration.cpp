#include "text/columns/Enumeration.h"

#include "common/ErrorLog.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"
#include "text/commands/LineListCommands.h"

#include <QStringView>
#include <vector>

namespace mivora {

namespace {

/// The characters the longest number of the range takes, sign and padding included.
qsizetype widestNumber(qint64 start, qint64 end, qint16 width) {
    return std::max<qsizetype>({QString::number(start).size(), QString::number(end).size(), width});
}

} // namespace

void PrepareEnumerate(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.sCaption = QStringLiteral("Enumeration");
    form.sPrompt = QStringLiteral("Please enter the search string in the pattern text box.");
    form.bShowTabs = true;
    form.bTabFirstList = true;
    form.bEnumeration = true;
    EnumListSettings& list = records.MainList;
    list.sPattern = QStringLiteral("##");
    list.lStart = 1;
    list.lEnd = 20;
    list.lStep = 1;
    // Set and hidden, so that End stays editable.
    list.bListRepeat = true;
    list.bShowListRepeat = false;
}

std::optional<QString> CheckEnumerate(const InputFormRecords& answer) {
    if (answer.MainList.lStep == 0)
        return QStringLiteral("A step of 0 never reaches the end: the text is left as it was.");
    if (answer.MainList.sPattern.isEmpty())
        return QStringLiteral("No pattern was entered: the text is left as it was.");
    return std::nullopt;
}

qint64 EnumerationCount(qint64 start, qint64 end, qint64 step) {
    if (step > 0)
        return start <= end ? (end - start) / step + 1 : 0;
    if (step < 0)
        return start >= end ? (start - end) / -step + 1 : 0;
    return 0;
}

CommandResult mnuEnumerate(const QString& text, const InputFormRecords& answer, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        if (const std::optional<QString> refusal = CheckEnumerate(answer))
            throw Failure(errors::kOverflow, *refusal);
        const EnumListSettings& list = answer.MainList;
        const QString& pattern = list.sPattern;
        step = 1;
        // The pattern is looked for ignoring case but replaced only as written; a text that holds it in
        // another case alone is repeated with its blanks at both ends removed, as a replace that finds
        // nothing gives it back.
        if (!text.contains(pattern, Qt::CaseInsensitive))
            return CommandResult::noResult(QStringLiteral("Pattern Not Found"));
        std::vector<qsizetype> found;
        for (qsizetype at = text.indexOf(pattern, 0, Qt::CaseSensitive); at >= 0;
             at = text.indexOf(pattern, at + pattern.size(), Qt::CaseSensitive))
            found.push_back(at);
        const QStringView all = found.empty() ? trimBlanks(QStringView(text)) : QStringView(text);

        step = 2;
        const qint16 width = list.bOutZeros ? list.iOutWidth : 0;
        const qint64 count = EnumerationCount(list.lStart, list.lEnd, list.lStep);
        const qint64 occurrences = qint64(found.size());
        const qint64 perCopy =
            all.size() + 2 +
            occurrences * std::max<qint64>(0, widestNumber(list.lStart, list.lEnd, width) - pattern.size());
        // Known before anything is written: a range that would need more than the program can hold fails
        // here instead of in the middle of taking the memory.
        if (count > 0 && count > kLargestRepeat / perCopy)
            throw Failure(errors::kOutOfMemory, QStringLiteral("Out of memory"));
        const qsizetype size = count * perCopy;
        if (size > buffer.capacity())
            buffer.allocate(size);

        step = 3;
        buffer.begin(size);
        try {
            qint64 value = list.lStart;
            for (qint64 i = 0; i < count; ++i, value += list.lStep) {
                const QString number = FormatNumZero(qint32(value), width);
                qsizetype from = 0;
                for (const qsizetype at : found) {
                    buffer.write(all.sliced(from, at - from));
                    buffer.write(number);
                    from = at + pattern.size();
                }
                buffer.write(all.sliced(from));
                buffer.write(u"\r\n");
            }
        } catch (const std::exception&) {
            buffer.release();
            throw;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{QStringLiteral("TextManupulation."), "mnuEnumerate"}, e, step,
                   errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

} // namespace mivora
