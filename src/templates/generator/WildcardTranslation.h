#pragma once

#include "templates/generator/FieldDefinitions.h"

#include <QString>

namespace mivora::templates {

/// What a template line's wildcards stand for at one place of the output. The numbers are texts because
/// an empty one makes its wildcard vanish.
struct WildcardValues {
    QString className;
    QString fieldName;
    FieldType type = FieldType::String;
    QString fieldNumber;      ///< "##"
    QString classNumber;      ///< "**"
    QString blockNumber;      ///< "%%"
    qsizetype fieldCount = 0; ///< "%m"
};

/// The most passes a translation makes. A real template settles in two (the second finds nothing); only a
/// value that itself holds a wildcard keeps a line changing, and it would do so for ever.
inline constexpr int kMaxTranslationPasses = 16;

/// `line` with its wildcards replaced, pass after pass until a pass replaces nothing. Each pass replaces,
/// in this order and every occurrence at once, "**", "%%", "##", "%f", "%1", "%c", "%n", "%m", "%d", "%t"
/// and "%y"; the line directives "%u", "%v", "%s" and "%b" stay. `settled` is false when the passes ran out
/// first; the line is then what the last pass left.
QString TranslateAllWildcards(const QString& line, const WildcardValues& values, bool* settled = nullptr);

/// The texts a field's type gives: "%d" appends `declaration`, "%t" gives `typeName` (" String" with its
/// blank), "%y" gives `initial`.
struct TypeTexts {
    QString declaration;
    QString typeName;
    QString initial;
};
TypeTexts typeTexts(FieldType type);

} // namespace mivora::templates
