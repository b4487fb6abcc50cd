#include "text/TemplateExpansion.h"

#include "common/ErrorLog.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

namespace mivora {

namespace {

void expandRows(const QString& templateText, const QStringList& rows, qint32 first, const QString& delimiter,
                TextBuffer& output, TextBuffer& replace) {
    const QString crlf = QStringLiteral("\r\n");
    const QString numberMark = QStringLiteral("##");
    qint32 rowNumber = -1;
    QStringList fields;
    QStringList placeholders; // "%1", "%2", ... made once, not once per row
    for (qint32 r = first; r < rows.size(); ++r) {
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
            std::optional<QString> replaced =
                ReplaceWildCard(copy, placeholders.at(k - 1), fields.at(k - 1), found, replace);
            // A copy with a field missing would be a wrong row among right ones: the whole result fails.
            if (!replaced)
                throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
            copy = *std::move(replaced);
        }
        output.write(copy);
        output.write(crlf);
    }
}

} // namespace

QString ExpandTemplate(const QString& templateText, const QString& clipboard, TextBuffer& output,
                       TextBuffer& replace) {
    QString delimiter = clipboard.contains(QLatin1Char('\t')) ? QStringLiteral("\t") : QStringLiteral(",");

    QStringList rows;
    const qint32 rowCount = BreakDelimetedIntoArray(clipboard, rows, QStringLiteral("\r\n"));
    qint32 first = 0;
    if (rowCount > 0) {
        const QString head = trimBlanks(rows.at(0));
        if (head.size() == 1) {
            delimiter = head;
            first = 1;
        }
    }

    output.begin();
    try {
        expandRows(templateText, rows, first, delimiter, output, replace);
    } catch (const std::exception&) {
        output.release();
        throw;
    }
    return output.take();
}

} // namespace mivora
