#include "text/columns/CommaLists.h"

#include "common/ErrorLog.h"
#include "text/ResultWriter.h"
#include "text/columns/CharacterScan.h"

#include <QStringView>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");

} // namespace

CommandResult mnuTo(const QString& text, bool quoted, TextBuffer& buffer) {
    const QString procedure = quoted ? QStringLiteral("mnuToQuoted") : QStringLiteral("mnuTo");
    qint16 step = 0;
    try {
        // What becomes a blank, and so may be trimmed away at an item's ends.
        auto blank = [quoted](char16_t c) {
            return c == u' ' || c == u'\'' || c == u'\r' || (!quoted && c == u'"');
        };
        const auto* const data = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype size = text.size();
        const qsizetype items = 1 + charscan::countEither(data, size, u',', u'\n');
        step = 1;
        // Each item adds at most its comma or its quotes and comma; each further list its line break.
        const qsizetype expected = size + items * (quoted ? 3 : 1) + 2 * (items / kItemsPerList + 1);
        ResultWriter out(buffer, expected);
        for (qsizetype item = 0, start = 0; start <= size; ++item) {
            const qsizetype end = charscan::findEither(data, start, size, u',', u'\n');
            qsizetype from = start;
            qsizetype to = end;
            while (from < to && blank(data[from]))
                ++from;
            while (to > from && blank(data[to - 1]))
                --to;
            const qsizetype separator = item == 0 ? 0 : item % kItemsPerList == 0 ? 2 : 1;
            char16_t* at = out.room(separator + (quoted ? 2 : 0) + (to - from));
            if (separator == 2) {
                *at++ = u'\r';
                *at++ = u'\n';
            } else if (separator == 1) {
                *at++ = u',';
            }
            if (quoted)
                *at++ = u'\'';
            // Every blank left inside the item is written as a space.
            charscan::copySpacing(at, data + from, to - from, u' ', u'\'', u'\r', quoted ? u' ' : u'"');
            at += to - from;
            if (quoted)
                *at = u'\'';
            start = end + 1;
        }
        return CommandResult::done(out.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, procedure}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

CommandResult mnuFromDelimeted(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        if (text.isEmpty())
            return CommandResult::done(text);
        const auto* const data = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype size = text.size();
        const qsizetype commas = charscan::countEither(data, size, u',', u',');
        step = 1;
        // The length is known exactly, so a list beyond the buffer fails before anything is written.
        ResultWriter out(buffer, size + commas);
        charscan::copyExpanding(out.room(size + commas), data, size, u',', u'\r', u'\n');
        return CommandResult::done(out.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, QStringLiteral("mnuFromDelimeted")}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

} // namespace mivora
