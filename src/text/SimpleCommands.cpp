#include "text/SimpleCommands.h"

#include "text/ReplaceWildCard.h"
#include "common/ErrorLog.h"
#include "text/TextHelpers.h"

namespace mivora {

std::optional<QString> LineFeedsOnly(const QString& text) {
    bool found = false;
    std::optional<QString> result =
        tryReplaceWildCard(text, QStringLiteral("\r\n"), QStringLiteral("\n"), found);
    if (result)
        result->replace(QLatin1Char('\r'), QLatin1Char(' '));
    return result;
}

std::optional<QString> ChangeUnixLineFeed(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const QString trimmed = trimBlanks(text);
        if (!trimmed.contains(QLatin1Char('\n')))
            return trimmed;
        step = 1;
        buffer.begin();
        const QStringView view(trimmed);
        qsizetype from = 0;
        for (qsizetype at = view.indexOf(QLatin1Char('\n')); at >= 0;
             at = view.indexOf(QLatin1Char('\n'), from)) {
            buffer.write(view.mid(from, at - from));
            buffer.write(u"\r\n");
            from = at + 1;
        }
        buffer.write(view.mid(from));
        return buffer.take();
    } catch (const Failure& e) {
        HandleError(QStringLiteral("TextManupulation."), QStringLiteral("ChangeUnixLineFeed"), step,
                    e.description(), e.number());
    }
    return std::nullopt;
}

QString LineCountText(const QString& text) {
    return QStringLiteral("Total Lines: ") + QString::number(CountLine(text));
}

QString CharacterCountText(const QString& text) {
    return QStringLiteral("Estimated characters, counting 2 extra characters per line: ")
           + QString::number(text.size());
}

namespace {

// Clipboard text is mostly ASCII, whose mapping needs no tables: one pass, and the full mapping only when a
// character beyond it shows up.
template <char16_t From, char16_t To>
std::optional<QString> shiftAscii(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t seen = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i];
        seen |= c;
        to[i] = (c >= From && c <= From + 25) ? char16_t(c - From + To) : c;
    }
    if (seen >= 0x80)
        return std::nullopt;
    return out;
}

} // namespace

QString ToUpperCase(const QString& text) {
    std::optional<QString> ascii = shiftAscii<u'a', u'A'>(text);
    return ascii ? *std::move(ascii) : text.toUpper();
}

QString ToLowerCase(const QString& text) {
    std::optional<QString> ascii = shiftAscii<u'A', u'a'>(text);
    return ascii ? *std::move(ascii) : text.toLower();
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

std::optional<QString> RunSimpleCommand(qint32 key, const QString& text) {
    switch (key) {
    case 640: return LineFeedsOnly(text);
    case 641: return ChangeUnixLineFeed(text);
    case 648: return LineCountText(text);
    case 649: return CharacterCountText(text);
    case 696: return ToUpperCase(text);
    case 697: return ToLowerCase(text);
    case 698: return ToProperCase(text);
    default: return std::nullopt;
    }
}

} // namespace mivora
