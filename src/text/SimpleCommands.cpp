#include "text/SimpleCommands.h"

#include "common/ErrorLog.h"
#include "text/CommandKeys.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

namespace mivora {

std::optional<QString> LineFeedsOnly(const QString& text, TextBuffer& replace) {
    bool found = false;
    std::optional<QString> result =
        ReplaceWildCard(text, QStringLiteral("\r\n"), QStringLiteral("\n"), found, replace);
    if (result)
        result->replace(QLatin1Char('\r'), QLatin1Char(' '));
    return result;
}

std::optional<QString> ChangeUnixLineFeed(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const QStringView trimmed = trimBlanks(QStringView(text));
        const qsizetype lineFeeds = trimmed.count(QLatin1Char('\n'));
        if (lineFeeds == 0)
            return trimmed.size() == text.size() ? text : trimmed.toString();
        step = 1;
        buffer.begin(trimmed.size() + lineFeeds);
        qsizetype from = 0;
        for (qsizetype at = trimmed.indexOf(QLatin1Char('\n')); at >= 0;
             at = trimmed.indexOf(QLatin1Char('\n'), from)) {
            buffer.write(trimmed.mid(from, at - from));
            buffer.write(u"\r\n");
            from = at + 1;
        }
        buffer.write(trimmed.mid(from));
        return buffer.take();
    } catch (const Failure& e) {
        logFailure(LogSite{QStringLiteral("TextManupulation."), "ChangeUnixLineFeed"}, e.description(),
                   e.number(), step);
    }
    buffer.release();
    return std::nullopt;
}

std::optional<QString> LineCountText(const QString& text) {
    const std::optional<qint32> lines = CountLine(text);
    if (!lines)
        return std::nullopt;
    return QStringLiteral("Total Lines: ") + QString::number(*lines);
}

QString CharacterCountText(const QString& text) {
    return QStringLiteral("Estimated characters, counting 2 extra characters per line: ") +
           QString::number(text.size());
}

namespace {

bool isAscii(const QString& text) {
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    char16_t seen = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        seen |= in[i];
    return seen < 0x80;
}

// Clipboard text is mostly ASCII, whose mapping needs no tables. The check comes first so that either way the
// result is the one copy of the text a case change needs.
template <char16_t From, char16_t To> QString shiftAscii(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i];
        to[i] = (c >= From && c <= From + 25) ? char16_t(c - From + To) : c;
    }
    return out;
}

} // namespace

/// Qt's case mapping makes room again for each character whose mapping is longer than itself (a sharp s
/// upper-cased, a dotted capital I lower-cased), which takes minutes on megabytes of such text. A line at a
/// time bounds that by the longest line; no mapping looks beyond the character it changes.
template <bool Upper> QString changeCaseByLines(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype lf = text.indexOf(u'\n', from);
        const qsizetype to = lf < 0 ? text.size() : lf + 1;
        const QString line = text.sliced(from, to - from);
        result += Upper ? line.toUpper() : line.toLower();
        from = to;
    }
    return result;
}

QString ToUpperCase(const QString& text) {
    return isAscii(text) ? shiftAscii<u'a', u'A'>(text) : changeCaseByLines<true>(text);
}

QString ToLowerCase(const QString& text) {
    return isAscii(text) ? shiftAscii<u'A', u'a'>(text) : changeCaseByLines<false>(text);
}

QString ToProperCase(const QString& text) {
    QString result = ToLowerCase(text);
    bool wordStart = true;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 32 || (u >= 9 && u <= 13)) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

SimpleCommandOutcome RunSimpleCommand(qint32 key, QString& text, WorkBuffers& buffers) {
    std::optional<QString> result;
    switch (key) {
    case textkeys::kCrLfToLf:
        result = LineFeedsOnly(text, buffers.replace);
        break;
    case textkeys::kLfToCrLf:
        result = ChangeUnixLineFeed(text, buffers.text);
        break;
    case textkeys::kCountLines:
        result = LineCountText(text);
        break;
    case textkeys::kCountCharacters:
        result = CharacterCountText(text);
        break;
    case textkeys::kUpperCase:
        result = ToUpperCase(text);
        break;
    case textkeys::kLowerCase:
        result = ToLowerCase(text);
        break;
    case textkeys::kProperCase:
        result = ToProperCase(text);
        break;
    default:
        return SimpleCommandOutcome::NotSimple;
    }
    if (!result)
        return SimpleCommandOutcome::Failed;
    // Moved, not copied: the old text goes as the new one arrives.
    text = *std::move(result);
    return SimpleCommandOutcome::Done;
}

} // namespace mivora
