/*
 * Masks connection-string passwords by walking the string one key at a time. At each position a
 * known key may start; its value runs to the next ";" that begins another known key or ends the
 * string. The key and separators are copied as they are, and a non-blank password value becomes
 * asterisks.
 */
#include "platform/MaskedConnectionString.h"

#include <QRegularExpression>

namespace mivora::platform {
namespace {

const QString kMask = QStringLiteral("********");

// The keys of the connection-string forms the options reader builds, as the database layer reads them.
const QRegularExpression& keyAt() {
    // \G anchors the match at the offset given to match(), so a key is recognised only where the
    // scan stands, after optional blanks.
    static const QRegularExpression key(
        QStringLiteral("\\G\\s*(provider|data source|initial catalog|user id|uid|password|pwd|"
                       "jet oledb:database password)\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    return key;
}

bool isPasswordKey(const QString& key) {
    const QString k = key.toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd") ||
           k == QLatin1String("jet oledb:database password");
}

} // namespace

QString maskedConnectionString(const QString& connectionString) {
    QString out;
    qsizetype pos = 0;
    const qsizetype n = connectionString.size();
    while (pos < n) {
        const QRegularExpressionMatch key = keyAt().match(connectionString, pos);
        // With no known key here, the text up to the separating ";" is copied unchanged.
        qsizetype valueStart = pos;
        if (key.hasMatch()) {
            out += key.captured(0);
            valueStart = key.capturedEnd(0);
        }
        // The value ends at the first ";" that is followed by a known key or ends the string.
        qsizetype end = valueStart;
        for (;; ++end) {
            end = connectionString.indexOf(QLatin1Char(';'), end);
            if (end < 0) {
                end = n;
                break;
            }
            // For "Password=a;b;uid=x", the ";" after "a" is followed by "b;", not a key, so the
            // search goes on; the next ";" precedes "uid=", so the value is "a;b".
            if (end + 1 == n || keyAt().match(connectionString, end + 1).hasMatch())
                break;
        }
        const QStringView value = QStringView(connectionString).mid(valueStart, end - valueStart);
        // A blank password is kept as it is, so the output still shows that none was given.
        if (key.hasMatch() && isPasswordKey(key.captured(1)) && !value.trimmed().isEmpty())
            out += kMask;
        else
            out += value;
        if (end < n)
            out += QLatin1Char(';');
        // Skips the ";". When end is n, pos goes past n and the loop stops.
        pos = end + 1;
    }
    return out;
}

} // namespace mivora::platform
