/*
 * Escapes text for the program's SQL literals and unescapes it. Escaping drops trailing spaces,
 * then replaces the apostrophe, U+00FE and the double quote each with its three-character code;
 * unescaping replaces the codes back.
 */
#include "store/Escaping.h"

namespace mivora {
namespace {

const QString kApostropheCode = QStringLiteral("|`|");
const QString kThornCode = QStringLiteral("{`}");
const QString kQuoteCode = QStringLiteral("`~`");

} // namespace

QString EscapeDBText(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    QString out = text.left(end);
    out.replace(QLatin1Char('\''), kApostropheCode);
    out.replace(QChar(0xFE), kThornCode);
    out.replace(QLatin1Char('"'), kQuoteCode);
    return out;
}

QString UnescapeDBText(const QString& text) {
    QString out = text;
    // Example: "it's " escapes to "it|`|s" and unescapes to "it's", without the trailing space.
    out.replace(kThornCode, QString(QChar(0xFE)));
    out.replace(kQuoteCode, QStringLiteral("\""));
    out.replace(kApostropheCode, QStringLiteral("'"));
    return out;
}

} // namespace mivora
