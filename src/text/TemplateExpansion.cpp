#include "text/TemplateExpansion.h"

#include "common/ErrorLog.h"
#include "text/LineViews.h"
#include "text/ReplaceWildCard.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

namespace {

const QString kNumberMark = QStringLiteral("##");
const QString kCrLf = QStringLiteral("\r\n");

/// One row's copy as the replaces make it, one after the other: "##" first, then each field from the
/// highest down, each through `ReplaceWildCard`. Any row takes this road; most take the one below.
QString expandOneRow(const QString& templateText, const QString& row, qint32 rowNumber,
                     const QString& delimiter, QStringList& fields, QStringList& placeholders,
                     TextBuffer& replace) {
    const qint32 fieldCount = BreakDelimetedIntoArray(row, fields, delimiter);
    QString copy = templateText;
    copy.replace(kNumberMark, QString::number(rowNumber));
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
    return copy;
}

/// What those replaces make of the template for rows of one number of fields, found once instead of once
/// per row: the template's pieces between the places the row's number and its fields go. It holds for a
/// row none of whose values holds a '%' (no value then makes a placeholder of its own or with the text
/// around it) and where every field's placeholder is there to be replaced (a missing one trims the copy).
class Plan {
public:
    static constexpr qint32 kNumber = 0;
    static constexpr qint32 kText = -1;
    struct Part {
        qint32 value = kText; ///< kText, kNumber or the field's number from 1
        QStringView text;     ///< the template's own text, for kText
    };

    Plan(QStringView templateText, qint32 fieldCount) {
        m_parts.push_back({kText, templateText});
        cut(kNumberMark, kNumber);
        for (qint32 k = fieldCount; k >= 1 && m_usable; --k) {
            m_usable = !placeholderAcrossValue();
            if (m_usable)
                m_usable = cut(QLatin1Char('%') + QString::number(k), k);
        }
        for (const Part& part : m_parts) {
            if (part.value == kText)
                m_textSize += part.text.size();
            else if (part.value == kNumber)
                ++m_numbers;
            else
                m_placeholderSize += 1 + qsizetype(std::to_string(part.value).size());
        }
    }

    bool usable() const { return m_usable; }
    const std::vector<Part>& parts() const { return m_parts; }
    /// The copy's size for the values given: the template's own text, the numbers and the fields.
    qsizetype textSize() const { return m_textSize; }
    qsizetype numbers() const { return m_numbers; }
    /// The placeholders' own size, which a copy between two replaces still holds some of.
    qsizetype placeholderSize() const { return m_placeholderSize; }

private:
    /// Cuts every text part at each `mark` (left to right, none overlapping), putting `value` there.
    /// False when there is none, which trims the copy instead.
    bool cut(const QString& mark, qint32 value) {
        std::vector<Part> parts;
        bool found = false;
        for (const Part& part : m_parts) {
            if (part.value != kText) {
                parts.push_back(part);
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at = part.text.indexOf(mark); at >= 0; at = part.text.indexOf(mark, from)) {
                parts.push_back({kText, part.text.sliced(from, at - from)});
                parts.push_back({value, {}});
                from = at + mark.size();
                found = true;
            }
            parts.push_back({kText, part.text.sliced(from)});
        }
        m_parts = std::move(parts);
        return found;
    }

    /// Whether a text part that ends in '%' and digits is followed by a value, whose digits could complete a
    /// placeholder that the template alone does not hold.
    bool placeholderAcrossValue() const {
        for (std::size_t i = 0; i + 1 < m_parts.size(); ++i) {
            if (m_parts[i].value != kText || m_parts[i + 1].value == kText)
                continue;
            QStringView text = m_parts[i].text;
            while (!text.isEmpty() && text.back().unicode() >= u'0' && text.back().unicode() <= u'9')
                text.chop(1);
            if (text.endsWith(u'%'))
                return true;
        }
        return false;
    }

    std::vector<Part> m_parts;
    bool m_usable = true;
    qsizetype m_textSize = 0;
    qsizetype m_numbers = 0;
    qsizetype m_placeholderSize = 0;
};

class Expansion {
public:
    Expansion(const QString& templateText, const QString& delimiter, TextBuffer& output, TextBuffer& replace)
        : m_template(templateText), m_delimiter(delimiter), m_output(output), m_replace(replace) {}

    void row(QStringView row) {
        ++m_rowNumber;
        if (!fast(row)) {
            const QString copy = expandOneRow(m_template, row.toString(), m_rowNumber, m_delimiter, m_fields,
                                              m_placeholders, m_replace);
            m_output.write(copy);
            m_output.write(kCrLf);
        }
    }

private:
    /// Writes the row's copy from the plan for its number of fields; false when the plan does not hold for
    /// it, or when a replace would not fit its buffer (the general road then fails as it always did).
    bool fast(QStringView row) {
        if (m_delimiter.size() != 1 || row.contains(u'%'))
            return false;
        m_views.clear();
        const QChar delimiter = m_delimiter.front();
        qsizetype start = 0;
        for (qsizetype at = row.indexOf(delimiter); at >= 0; at = row.indexOf(delimiter, start)) {
            m_views.push_back(row.sliced(start, at - start));
            start = at + 1;
        }
        // As the general road splits: a last delimiter adds no empty field, a row without one is one field.
        if (m_views.empty() || start < row.size())
            m_views.push_back(row.sliced(start));
        const Plan* plan = planFor(qint32(m_views.size()));
        if (!plan || !plan->usable())
            return false;
        char16_t digits[24];
        qsizetype digitCount = 0;
        for (qint32 n = m_rowNumber; digitCount == 0 || n > 0; n /= 10)
            digits[digitCount++] = char16_t(u'0' + n % 10);
        std::reverse(digits, digits + digitCount);
        qsizetype fields = 0;
        for (const Plan::Part& part : plan->parts())
            if (part.value > 0)
                fields += m_views[part.value - 1].size();
        // No copy between two replaces is longer than the template with every value and every placeholder.
        if (plan->textSize() + plan->numbers() * digitCount + fields + plan->placeholderSize() >
            m_replace.capacity())
            return false;
        for (const Plan::Part& part : plan->parts()) {
            if (part.value == Plan::kText)
                m_output.write(part.text);
            else if (part.value == Plan::kNumber)
                m_output.write(QStringView(digits, digitCount));
            else
                m_output.write(m_views[part.value - 1]);
        }
        m_output.write(kCrLf);
        return true;
    }

    const Plan* planFor(qint32 fieldCount) {
        constexpr qint32 kMostFields = 64;
        if (fieldCount > kMostFields)
            return nullptr;
        if (m_plans.size() <= std::size_t(fieldCount))
            m_plans.resize(fieldCount + 1);
        if (!m_plans[fieldCount])
            m_plans[fieldCount].emplace(m_template, fieldCount);
        return &*m_plans[fieldCount];
    }

    const QString& m_template;
    const QString& m_delimiter;
    TextBuffer& m_output;
    TextBuffer& m_replace;
    qint32 m_rowNumber = -1;
    std::vector<std::optional<Plan>> m_plans;
    std::vector<QStringView> m_views;
    QStringList m_fields;
    QStringList m_placeholders; // "%1", "%2", ... made once, not once per row
};

} // namespace

QString ExpandTemplate(const QString& templateText, const QString& clipboard, TextBuffer& output,
                       TextBuffer& replace) {
    QString delimiter = clipboard.contains(QLatin1Char('\t')) ? QStringLiteral("\t") : QStringLiteral(",");

    // The rows as views into the clipboard, split as the general road splits a text at CR LF.
    std::vector<QStringView> rows;
    if (lineviews::forEachLine(clipboard, [&](QStringView row) { rows.push_back(row); }) >
        std::numeric_limits<qint32>::max())
        rows.clear();
    std::size_t first = 0;
    if (!rows.empty()) {
        const QStringView head = trimBlanks(rows.front());
        if (head.size() == 1) {
            delimiter = head.toString();
            first = 1;
        }
    }

    // Room for the whole result at once, judged from the first copy: a copy is about as much longer than its
    // row as the first one is.
    output.begin();
    try {
        Expansion expansion(templateText, delimiter, output, replace);
        for (std::size_t r = first; r < rows.size(); ++r) {
            if (rows[r].isEmpty())
                continue;
            if (output.position() == 0) {
                expansion.row(rows[r]);
                const double ratio = double(output.position()) / double(rows[r].size() + 2);
                const QString firstCopy = output.take();
                output.begin(qsizetype(ratio * double(clipboard.size() + 2) * 1.05) + firstCopy.size());
                output.write(firstCopy);
                continue;
            }
            expansion.row(rows[r]);
        }
    } catch (const std::exception&) {
        output.release();
        throw;
    }
    return output.take();
}

} // namespace mivora
