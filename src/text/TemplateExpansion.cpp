#include "text/TemplateExpansion.h"

#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

namespace mivora {

QString ExpandTemplate(const QString& templateText, const QString& clipboard, TextBuffer& output,
                       TextBuffer& replace) {
    const QString crlf = QStringLiteral("\r\n");
    QString delimiter = clipboard.contains(QLatin1Char('\t')) ? QStringLiteral("\t") : QStringLiteral(",");

    QStringList rows;
    const qint32 rowCount = BreakDelimetedIntoArray(clipboard, rows, crlf);
    qint32 first = 0;
    if (rowCount > 0) {
        const QString head = trimBlanks(rows.at(0));
        if (head.size() == 1) {
            delimiter = head;
            first = 1;
        }
    }

    output.begin();
    qint32 rowNumber = -1;
    QStringList fields;
    QStringList placeholders; // "%1", "%2", ... made once, not once per row
    const QString numberMark = QStringLiteral("##");
    for (qint32 r = first; r < rowCount; ++r) {
        const QString& row = rows.at(r);
        if (row.isEmpty())
            continue;
        const qint32 fieldCount = BreakDelimetedIntoArray(row, fields, delimiter);
        ++rowNumber;
        QString copy = templateText;
        copy.replace(numberMark, QString::number(rowNumber));
        while (placeholders.size() < fieldCount)
            placeholders.append(QLatin1Char('%') + QString::number(placeholders.size() + 1));
        for (qint32 k = fieldCount; k >= 1; --k) {
            bool found = false;
            copy = ReplaceWildCard(copy, placeholders.at(k - 1), fields.at(k - 1), found, replace);
        }
        output.write(copy);
        output.write(crlf);
    }
    return output.take();
}

} // namespace mivora
