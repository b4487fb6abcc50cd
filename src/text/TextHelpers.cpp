/*
 * Splits a text at a delimiter into a list, joins a range of such a list back through a
 * TextBuffer, and provides the small line, number, blank and tab helpers the text commands share.
 * Most of the functions that can fail record a step number as they go, so a failure logged under
 * the "Library." site shows how far the call got. After a failure they give 0 with an empty list,
 * or nullopt, never a partial result. The last three helpers treat a high surrogate followed by a
 * low one as one character. The column code here and in the column cuts counts with them, so no
 * cut or tab stop falls inside such a pair.
 */
#include "text/TextHelpers.h"

#include "common/ErrorLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mivora {

namespace {

// The prefix of the log site each failure here is recorded under, followed by the function's name.
const QString kModule = QStringLiteral("Library.");

// Only the space and the tab count as blanks here, so the trimming, collapsing and tab helpers
// keep CR, LF and any other white space.
bool isBlankOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// Every piece between two delimiters is kept, empty ones too, so "a,,b" split at "," gives three
// entries. Only an empty piece after the last delimiter is dropped. A text without the delimiter,
// the empty text included, gives one entry and a count of 1.
qint32 BreakDelimetedIntoArray(const QString& text, QStringList& list, const QString& delimiter) {
    qint16 step = 0;
    try {
        list.clear();
        step = 1;
        // An empty delimiter would match at every position, so it is refused, and the caller gets
        // an empty list and 0.
        if (delimiter.isEmpty())
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        qsizetype found = text.indexOf(delimiter, 0, Qt::CaseSensitive);
        if (found < 0) {
            list.append(text);
            return 1;
        }
        step = 2;
        // Capacity in large steps, from the first line's length as an estimate of them all.
        const qsizetype estimate = std::llround(double(text.size()) / double(found + 1)) + 1;
        list.reserve(2 * estimate);
        qsizetype start = 0;
        while (found >= 0) {
            // A long first line makes the estimate small; steps of it alone would copy the list once per
            // few lines, so a step is never smaller than the list already is.
            if (list.size() == list.capacity())
                list.reserve(list.capacity() + std::max<qsizetype>(estimate, list.capacity()));
            list.append(text.mid(start, found - start));
            // The search resumes after the whole delimiter, so matches never overlap: "aaa" split
            // at "aa" gives "" and "a".
            start = found + delimiter.size();
            found = text.indexOf(delimiter, start, Qt::CaseSensitive);
        }
        if (start < text.size())
            list.append(text.mid(start));
        step = 3;
        // The count is returned in 32 bits, so a list that cannot be numbered that way is a
        // failure rather than a wrapped count.
        if (list.size() > std::numeric_limits<qint32>::max())
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        return qint32(list.size());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "BreakDelimetedIntoArray"}, e, step, errors::kOverflow);
    }
    // This is reached only after a logged failure; the list is emptied so that no partial split is
    // left beside the 0.
    list.clear();
    return 0;
}

std::optional<QString> PutArrayIntoString(const QStringList& list, qint32 first, qint32 last, quint8 mode,
                                          TextBuffer& buffer) {
    qint16 step = 0;
    try {
        // An empty range is not a failure: it gives the empty text without touching the buffer.
        if (first > last)
            return QString();
        step = 1;
        // Entries are numbered from 1, so number i is list index i - 1.
        if (first < 1 || last > list.size())
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        step = 2;
        // One allocation of the exact size instead of growing steps, which would leave slack behind.
        qsizetype length = 0;
        // Example with kJoinLines over "ab", "" and "c": 2 + 2, then 0 + 2, then 1, so 7 units for
        // "ab\r\n\r\nc". Empty entries skipped by kJoinNonEmpty add 0 here as well, so the size
        // stays exact.
        for (qint32 i = first; i <= last; ++i)
            length += list.at(i - 1).size() + (mode == kJoinLines && i < last ? 2 : 0);
        buffer.begin(length);
        for (qint32 i = first; i <= last; ++i) {
            const QString& entry = list.at(i - 1);
            if (mode == kJoinNonEmpty && entry.isEmpty())
                continue;
            buffer.write(entry);
            // No CR LF follows the last entry of the range, so the result never ends in a line
            // break.
            if (mode == kJoinLines && i < last)
                buffer.write(QStringView(u"\r\n"));
        }
        return buffer.take();
    } catch (const Failure& e) {
        logFailure(LogSite{kModule, "PutArrayIntoString"}, e.description(), e.number(), step);
    }
    // Only a Failure reaches this point. The buffer is released so that a half-written join does
    // not keep it.
    buffer.release();
    return std::nullopt;
}

std::optional<qint32> CountLine(const QString& text) {
    if (text.isEmpty())
        return 0;
    const QString crlf = QStringLiteral("\r\n");
    qint64 count = text.count(crlf);
    // A last line without CR LF still counts: "a\r\nb" has one CR LF and two lines, while "a\r\n"
    // has one line.
    if (!text.endsWith(crlf))
        ++count;
    if (count > std::numeric_limits<qint32>::max()) {
        logFailure(LogSite{kModule, "CountLine"}, QStringLiteral("Overflow"), errors::kOverflow, 1);
        return std::nullopt;
    }
    return qint32(count);
}

QString FormatNumZero(qint32 number, qint16 width) {
    QString digits = QString::number(number);
    // Example: -5 at width 4 gives "-5" and then "00-5". A width no greater than the digits'
    // length, a negative width included, leaves the digits as they are.
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return digits;
}

QString TrueLeftTrim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The second loop stops at begin, so a text of blanks only gives the empty text.
    while (begin < end && isBlankOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> CnvToSingleSpace(const QString& text) {
    try {
        QString out;
        out.reserve(text.size());
        bool inRun = true; // blanks before the first other character are dropped
        for (QChar c : text) {
            if (isBlankOrTab(c)) {
                // A blank is written when a run starts, not when it ends, so a trailing run still
                // leaves one: "\t a  b " gives "a b ".
                if (!inRun)
                    out.append(QLatin1Char(' '));
                inRun = true;
            } else {
                out.append(c);
                inRun = false;
            }
        }
        return out;
    } catch (const Failure& e) {
        logFailure(LogSite{kModule, "CnvToSingleSpace"}, e.description(), e.number(), 1);
    }
    return std::nullopt;
}

std::optional<QString> TakeOutTab(const QString& text, qint16 tabWidth) {
    qint16 step = 0;
    try {
        if (tabWidth < 0)
            throw Failure(errors::kOverflow, QStringLiteral("Invalid procedure call or argument"));
        const qsizetype width = tabWidth == 0 ? 3 : tabWidth;
        step = 1;
        const QStringView in(text);
        qsizetype tab = in.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            return text;
        QString out;
        // Each tab becomes at most `width` blanks and is itself dropped, so this reserve covers
        // the whole result.
        out.reserve(text.size() + in.count(QLatin1Char('\t')) * width);
        // The text between tabs is copied a run at a time.
        // The stops are columns, counted in characters.
        qsizetype from = 0;
        qsizetype column = 0;
        while (true) {
            const QStringView piece = in.sliced(from, (tab < 0 ? in.size() : tab) - from);
            out.append(piece);
            if (tab < 0)
                break;
            // The column runs from the start of the whole text and is not reset at a line break.
            column += characterCount(piece);
            // Example with width 4: after "ab" the column is 2 and the stop is (2 + 3) / 4 * 4 =
            // 4, so two blanks are added. After "abcd" the stop is 4 itself and the tab adds
            // nothing. At column 0 a tab adds a full width.
            const qsizetype stop = column == 0 ? width : (column + width - 1) / width * width;
            out.resize(out.size() + stop - column, QLatin1Char(' '));
            column = stop;
            from = tab + 1;
            tab = in.indexOf(QLatin1Char('\t'), from);
        }
        return out;
    } catch (const Failure& e) {
        logFailure(LogSite{kModule, "TakeOutTab"}, e.description(), e.number(), step);
    }
    return std::nullopt;
}

void caseFoldInto(QStringView text, QString& into) {
    // The output has exactly the input's length in UTF-16 units, so index i of the folded text
    // lines up with index i of the original.
    into.resize(text.size());
    char16_t* out = reinterpret_cast<char16_t*>(into.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 128) {
            // ASCII capitals fold by adding 32 (A becomes a); every other ASCII unit stays as it
            // is.
            out[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A character beyond 16 bits folds to one of the same length.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            out[i] = QChar::highSurrogate(folded);
            out[i + 1] = QChar::lowSurrogate(folded);
            ++i;
        } else {
            // Any other single unit, a surrogate without its partner included, is folded as a
            // 16-bit character and written back as one unit.
            out[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
}

qsizetype characterCount(QStringView text) {
    qsizetype count = text.size();
    // Example: "a" followed by a surrogate pair is three units and two characters.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (QChar::isLowSurrogate(text[i].unicode()) && QChar::isHighSurrogate(text[i - 1].unicode()))
            --count;
    return count;
}

qsizetype unitOfCharacter(QStringView text, qsizetype index) {
    qsizetype unit = 0;
    // Each step moves one character: two units for a high surrogate followed by a low one,
    // otherwise one. The loop also stops at the text's end, so "ab" with index 5 gives 2, and an
    // index of 0 or less gives 0.
    for (; index > 0 && unit < text.size(); --index)
        unit += unit + 1 < text.size() && QChar::isHighSurrogate(text[unit].unicode()) &&
                        QChar::isLowSurrogate(text[unit + 1].unicode())
                    ? 2
                    : 1;
    return unit;
}

} // namespace mivora
