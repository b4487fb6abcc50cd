/*
 * Translates a template line by replacing two-character wildcards, pass after pass, with values
 * from a WildcardValues. typeTexts supplies the type-dependent pieces for "%d", "%t" and "%y". The
 * caller learns through settled whether a pass that changed nothing or the pass limit ended the
 * loop.
 */
#include "templates/generator/WildcardTranslation.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mivora::templates {

TypeTexts typeTexts(FieldType type) {
    // Integer, and any value outside these cases, gets the Integer texts after the switch.
    switch (type) {
    case FieldType::String:
        return {QStringLiteral(" as String"), QStringLiteral(" String"), QStringLiteral("\"\"")};
    case FieldType::Date:
        return {QStringLiteral(" as Date"), QStringLiteral("Date"), QStringLiteral("now")};
    case FieldType::Integer:
        break;
    }
    return {QStringLiteral(" as Integer"), QStringLiteral("Integer"), QStringLiteral("0")};
}

QString TranslateAllWildcards(const QString& line, const WildcardValues& values, bool* settled) {
    if (settled)
        *settled = true;
    // An empty line returns at once, with settled already true.
    if (line.isEmpty())
        return line;
    const TypeTexts texts = typeTexts(values.type);
    // Order counts within one pass. With fieldName "%n", "%1" becomes "%n", which a later entry of
    // the same pass turns into the class name.
    const std::array<std::pair<QLatin1String, QString>, 11> replacements{{
        {QLatin1String("**"), values.classNumber},
        {QLatin1String("%%"), values.blockNumber},
        {QLatin1String("##"), values.fieldNumber},
        {QLatin1String("%f"), values.className},
        {QLatin1String("%1"), values.fieldName},
        {QLatin1String("%c"), values.fieldName},
        {QLatin1String("%n"), values.className},
        {QLatin1String("%m"), QString::number(values.fieldCount)},
        {QLatin1String("%d"), values.fieldName + texts.declaration},
        {QLatin1String("%t"), texts.typeName},
        {QLatin1String("%y"), texts.initial},
    }};
    QString result = line;
    for (int pass = 0; pass < kMaxTranslationPasses; ++pass) {
        bool replaced = false;
        for (const auto& [wildcard, value] : replacements) {
            if (result.contains(wildcard)) {
                result.replace(wildcard, value);
                replaced = true;
            }
        }
        // A pass that replaced nothing ends the loop, normally the second pass.
        if (!replaced)
            return result;
    }
    // The last pass may have been the one that settled the line.
    if (settled)
        *settled = std::none_of(replacements.begin(), replacements.end(),
                                [&](const auto& entry) { return result.contains(entry.first); });
    return result;
}

} // namespace mivora::templates
