/*
 * Replaces each non-overlapping match of `find` by writing the text between matches and the
 * replacement into a `TextBuffer`, and returns a text with no match trimmed instead. A write past
 * the buffer's capacity is logged with the step reached and gives nullopt.
 */
#include "text/ReplaceWildCard.h"

#include "common/ErrorLog.h"

namespace mivora {

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimBlanks(const QString& text) {
    const QStringView trimmed = trimBlanks(QStringView(text));
    // Nothing to trim: the text itself, shared instead of copied.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

std::optional<QString> ReplaceWildCard(const QString& text, const QString& find, const QString& replacement,
                                       bool& found, TextBuffer& buffer) {
    found = false;
    qint16 step = 0;
    try {
        // An empty `find` counts as no match, so the text only comes back trimmed.
        qsizetype at = find.isEmpty() ? -1 : text.indexOf(find, 0, Qt::CaseSensitive);
        if (at < 0)
            return trimBlanks(text);
        step = 2;
        buffer.begin();
        qsizetype from = 0;
        while (at >= 0) {
            buffer.write(QStringView(text).mid(from, at - from));
            buffer.write(replacement);
            found = true;
            // The search resumes past the whole match: replacing "aa" in "aaa" changes one
            // occurrence and keeps the last "a".
            from = at + find.size();
            at = text.indexOf(find, from, Qt::CaseSensitive);
        }
        buffer.write(QStringView(text).mid(from));
        return buffer.take();
    } catch (const Failure& e) {
        logFailure(LogSite{QStringLiteral("Library."), "ReplaceWildCard"}, e.description(), e.number(), step);
    }
    // Reached only after a caught failure; the partial result is dropped.
    buffer.release();
    return std::nullopt;
}

} // namespace mivora
