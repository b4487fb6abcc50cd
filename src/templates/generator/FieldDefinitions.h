#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace mivora::templates {

/// How a field's type word is read; the codes are the ones the generator's tables are keyed on.
enum class FieldType : quint8 { String = 0, Integer = 1, Date = 2 };

/// "String" and "Date" exactly, case included; every other word, "string" and "Long" among them, is an
/// Integer.
FieldType fieldTypeOf(const QString& typeWord);

struct Field {
    QString name;
    FieldType type = FieldType::String;
};

/// One record structure of the definitions: the class name and its fields in definition order.
struct Structure {
    QString className;
    std::vector<Field> fields;
    /// The definition line (from 1) that began it, for reports.
    qsizetype line = 0;
};

/// The lines of a text typed in a window or pasted from anywhere: split at CR LF or LF. A line break at the
/// end ends the last line rather than beginning an empty one, so a text counts the same with or without it.
QStringList splitLines(const QString& text);

/// The record structures a definitions text declares:
///
///     Public Structure typPTO
///     Dim ikey As Integer
///     End Structure
///
/// Blanks at both ends of a line go, then every tab (tabs join words); words are split at single blanks.
/// The class name is the structure's word without its first three characters. Lines that fit none of the
/// three forms are ignored; lines that begin like one of them but cannot be read are reported in
/// `problems`, and a structure that cannot give a file name is reported and left out.
class FieldDefinitions {
public:
    static FieldDefinitions parse(const QString& text);

    /// Complete structures, in the order their "End Structure" lines come.
    std::vector<Structure> structures;
    /// One text per line that could not be read ("Definition line 4: ...").
    QStringList problems;
};

} // namespace mivora::templates
