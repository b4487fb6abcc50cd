/*
 * Turns the Replace window's name entries into the characters they stand for and replaces text.
 * replaceText maps a name to its characters and asks asciiCharacter for an ASCII value. replaceAll
 * replaces in two passes, counting and then building.
 */
#include "text/compare/TextReplace.h"

#include "platform/Codepage.h"

namespace mivora::compare {

const QString kAsciiValueNotice = QStringLiteral("The ASCII value must be a whole number from 0 to 255.");

const QStringList& replaceNameEntries() {
    static const QStringList entries = {replacenames::kTab, replacenames::kEnter, replacenames::kLineFeed,
                                        replacenames::kCarriageLineFeed, replacenames::kAsciiValue};
    return entries;
}

std::optional<QString> asciiCharacter(const QString& value) {
    const QString digits = value.trimmed();
    // Only one to three digits after trimming, so signs are refused and "007" gives 7.
    if (digits.isEmpty() || digits.size() > 3)
        return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int code = digits.toInt();
    if (code > 255)
        return std::nullopt;
    // Values below 128 map to the same code point; higher ones are decoded as a single byte
    // through the platform code page.
    if (code < 0x80)
        return QString(QChar(char16_t(code)));
    const char byte = char(code);
    return platform::codepage::toUnicode(QByteArrayView(&byte, 1));
}

std::optional<QString> replaceText(const QString& listText, const QString& asciiValue) {
    if (listText == replacenames::kTab)
        return QStringLiteral("\t");
    if (listText == replacenames::kEnter)
        return QStringLiteral("\r");
    if (listText == replacenames::kLineFeed)
        return QStringLiteral("\n");
    if (listText == replacenames::kCarriageLineFeed)
        return QStringLiteral("\r\n");
    if (listText == replacenames::kAsciiValue)
        return asciiCharacter(asciiValue);
    return listText;
}

QString replaceAll(const QString& source, const QString& find, const QString& replacement) {
    if (find.isEmpty() || source.isEmpty())
        return source;
    const QStringView text(source);
    // Counted first, so that the result is taken once at its final size.
    qsizetype count = 0;
    // Matches never overlap: "aa" in "aaa" is found once, at 0, so replacing it with "b" gives
    // "ba". The second loop searches from the same places, so it meets exactly the counted
    // matches.
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + find.size()))
        ++count;
    if (count == 0)
        return source;
    QString result;
    result.reserve(source.size() + count * (replacement.size() - find.size()));
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, start)) {
        result.append(text.sliced(start, at - start));
        result.append(replacement);
        start = at + find.size();
    }
    result.append(text.sliced(start));
    return result;
}

} // namespace mivora::compare
