#include "platform/Clipboard.h"

namespace mivora::platform {

QString toProgramLineEnds(const QString& text) {
    // Clipboard texts can be tens of megabytes: count first, then one allocation and one pass.
    const QChar* in = text.constData();
    const qsizetype size = text.size();
    qsizetype bare = 0;
    for (qsizetype i = 0; i < size; ++i)
        if (in[i] == QLatin1Char('\n') && (i == 0 || in[i - 1] != QLatin1Char('\r')))
            ++bare;
    if (bare == 0)
        return text;
    QString result(size + bare, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == QLatin1Char('\n') && (i == 0 || in[i - 1] != QLatin1Char('\r')))
            *out++ = QLatin1Char('\r');
        *out++ = in[i];
    }
    return result;
}

QString toSystemLineEnds(const QString& text) {
    if (!text.contains(QLatin1String("\r\n")))
        return text;
    // One pass: a replace-all shifts the rest of the text for every batch of matches, which takes seconds on
    // tens of megabytes.
    QString result(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* out = result.data();
    const qsizetype size = text.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i)
        if (in[i] != QLatin1Char('\r') || i + 1 == size || in[i + 1] != QLatin1Char('\n'))
            out[written++] = in[i];
    result.truncate(written);
    return result;
}

} // namespace mivora::platform
