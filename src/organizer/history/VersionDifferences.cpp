/*
 * Compares two texts line by line for the history preview. versionDifferences builds a table of
 * common-run lengths and walks both texts into one list of shared, removed and added lines.
 * differencesHtml marks that list up for display.
 */
#include "organizer/history/VersionDifferences.h"

#include <QStringList>

namespace mivora {
namespace {

QStringList linesOf(const QString& text) {
    // An empty text still gives one empty line, and a text ending in a line feed gives an empty
    // last line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

} // namespace

// A table of common-run lengths: item texts are short, and a clear result matters more here than speed on
// texts of many thousand lines.
std::vector<DifferenceLine> versionDifferences(const QString& version, const QString& current) {
    const QStringList a = linesOf(version);
    const QStringList b = linesOf(current);
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<std::vector<int>> common(static_cast<std::size_t>(n + 1),
                                         std::vector<int>(static_cast<std::size_t>(m + 1), 0));
    // common[i][j] is the longest common run from a[i] and b[j] onwards; row n and column m stay
    // 0.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            common[i][j] =
                a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<DifferenceLine> out;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            out.push_back({DifferenceLine::Kind::Same, a[i]});
            ++i;
            ++j;
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            out.push_back({DifferenceLine::Kind::OnlyInCurrent, b[j++]});
        } else {
            out.push_back({DifferenceLine::Kind::OnlyInVersion, a[i++]});
        }
    }
    return out;
}

QString differencesHtml(const std::vector<DifferenceLine>& lines) {
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    for (const DifferenceLine& line : lines) {
        const QString text = line.text.toHtmlEscaped();
        switch (line.kind) {
        case DifferenceLine::Kind::Same:
            html += QStringLiteral("  ") + text;
            break;
        case DifferenceLine::Kind::OnlyInVersion:
            html +=
                QStringLiteral("<span style=\"background:#c8f0c8\">+ ") + text + QStringLiteral("</span>");
            break;
        case DifferenceLine::Kind::OnlyInCurrent:
            html += QStringLiteral("<span style=\"background:#f0c8c8\"><s>- ") + text +
                    QStringLiteral("</s></span>");
            break;
        }
        html += QLatin1Char('\n');
    }
    return html + QStringLiteral("</pre>");
}

} // namespace mivora
