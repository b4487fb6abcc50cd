/*
 * Rules for the input form that need no window: the width list, a strict 32-bit number parser and
 * the End correction built on it, how the leading-zero option reads back, and the conversion
 * between a NUL-delimited file list and the file names shown. arrangedFiles and arrangedField both
 * split through splitEntries, so the positions one hands out index the same entries the other
 * reads.
 */
#include "text/InputFormSettings.h"

#include "text/TextHelpers.h"

#include <limits>

namespace mivora {

namespace inputform {
namespace {

const QString kNul(QChar(u'\0'));

QStringList splitEntries(const QString& field) {
    QStringList entries;
    // A count of zero from BreakDelimetedIntoArray gives an empty list, whatever it left in
    // entries.
    if (BreakDelimetedIntoArray(field, entries, kNul) == 0)
        entries.clear();
    return entries;
}

} // namespace

QStringList widthEntries() {
    QStringList entries;
    QString entry = QStringLiteral("1");
    // Each step appends a "0", so width 3 gets "100".
    for (int width = 1; width <= 10; ++width, entry += QLatin1Char('0'))
        entries << entry;
    return entries;
}

std::optional<qint32> wholeNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    int digitsFrom = 0;
    if (trimmed.startsWith(QLatin1Char('+')) || trimmed.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    // Empty text or a lone sign is no number.
    if (trimmed.size() == digitsFrom)
        return std::nullopt;
    for (int i = digitsFrom; i < trimmed.size(); ++i) {
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // The digits may still exceed 32 bits: "2147483648" parses as a 64-bit value and is refused,
    // while "-2147483648" passes.
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<QString> endAfterLeavingStart(const QString& startText, const QString& endText) {
    const auto start = wholeNumber(startText);
    const auto end = wholeNumber(endText);
    // Example: Start "10" and End "5" give "10"; End takes Start's text as typed.
    if (start && end && *end < *start)
        return startText;
    return std::nullopt;
}

std::pair<bool, qint16> outZerosReadBack(bool checked, qint16 chosenWidth, qint16 previousWidth) {
    if (!checked)
        return {false, previousWidth};
    // Checked with no width chosen clears both the flag and the width.
    if (chosenWidth <= 0)
        return {false, 0};
    return {true, chosenWidth};
}

std::vector<ArrangedFile> arrangedFiles(const QString& field) {
    std::vector<ArrangedFile> files;
    const QStringList entries = splitEntries(field);
    for (int i = 0; i < entries.size(); ++i) {
        const QString& entry = entries[i];
        if (entry.isEmpty())
            continue;
        // Lists copied from Windows machines carry backslashes, Linux file managers slashes.
        const qsizetype cut =
            std::max(entry.lastIndexOf(QLatin1Char('\\')), entry.lastIndexOf(QLatin1Char('/')));
        // The position counts skipped empty entries too, so it stays valid for arrangedField.
        files.push_back({entry.mid(cut + 1), i + 1});
    }
    return files;
}

QString arrangedField(const QString& field, const std::vector<int>& entries) {
    const QStringList all = splitEntries(field);
    QString joined;
    for (const int entry : entries) {
        // Positions outside the list are skipped, and a repeated position repeats its entry.
        if (entry >= 1 && entry <= all.size())
            joined += all[entry - 1] + kNul;
    }
    return joined;
}

} // namespace inputform
} // namespace mivora
