#include "text/columns/CommaLists.h"

#include "common/ErrorLog.h"

#include <QStringView>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");

void logFailure(const QString& procedure, qint16 step, const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        HandleError(kModule, procedure, step, failure->description(), failure->number());
    else
        HandleError(kModule, procedure, step, QString::fromLocal8Bit(error.what()), 7);
}

bool separatesItems(QChar c) {
    return c == u',' || c == u'\n';
}

} // namespace

CommandResult mnuTo(const QString& text, bool quoted, TextBuffer& buffer) {
    const QString procedure = quoted ? QStringLiteral("mnuToQuoted") : QStringLiteral("mnuTo");
    qint16 step = 0;
    try {
        // What becomes a blank, and so may be trimmed away at an item's ends.
        auto blank = [quoted](QChar c) {
            return c == u' ' || c == u'\'' || c == u'\r' || (!quoted && c == u'"');
        };
        const QChar* const data = text.constData();
        const qsizetype size = text.size();
        qsizetype items = 1;
        for (qsizetype i = 0; i < size; ++i)
            items += separatesItems(data[i]);
        step = 1;
        // Each item adds at most its comma or its quotes and comma; each further list its line break.
        const qsizetype expected = size + items * (quoted ? 3 : 1) + 2 * (items / kItemsPerList + 1);
        buffer.begin(std::min(expected, buffer.capacity()));
        try {
            qsizetype item = 0;
            qsizetype start = 0;
            while (start <= size) {
                qsizetype end = start;
                while (end < size && !separatesItems(data[end]))
                    ++end;
                qsizetype from = start;
                qsizetype to = end;
                while (from < to && blank(data[from]))
                    ++from;
                while (to > from && blank(data[to - 1]))
                    --to;
                if (item > 0)
                    buffer.write(item % kItemsPerList == 0 ? QStringView(u"\r\n") : QStringView(u","));
                if (quoted)
                    buffer.write(u"'");
                // Runs without a character to blank out are written whole.
                qsizetype run = from;
                for (qsizetype i = from; i < to; ++i)
                    if (data[i] != u' ' && blank(data[i])) {
                        buffer.write(QStringView(data + run, i - run));
                        buffer.write(u" ");
                        run = i + 1;
                    }
                buffer.write(QStringView(data + run, to - run));
                if (quoted)
                    buffer.write(u"'");
                ++item;
                start = end + 1;
            }
        } catch (...) {
            buffer.release();
            throw;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        logFailure(procedure, step, e);
    }
    return CommandResult::failed();
}

CommandResult mnuFromDelimeted(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        if (text.isEmpty())
            return CommandResult::done(text);
        const qsizetype commas = text.count(u',');
        step = 1;
        buffer.begin(text.size() + commas);
        try {
            const QStringView all(text);
            qsizetype start = 0;
            for (qsizetype at = all.indexOf(u','); at >= 0; at = all.indexOf(u',', start)) {
                buffer.write(all.sliced(start, at - start));
                buffer.write(u"\r\n");
                start = at + 1;
            }
            buffer.write(all.sliced(start));
        } catch (...) {
            buffer.release();
            throw;
        }
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("mnuFromDelimeted"), step, e);
    }
    return CommandResult::failed();
}

} // namespace mivora
