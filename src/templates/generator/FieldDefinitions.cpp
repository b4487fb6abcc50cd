/*
 * Reads a definitions text into record structures. splitLines breaks the text into lines,
 * cleanLine trims each one, and parse walks the lines holding at most one open structure: it opens
 * one at "Public Structure", adds "Dim" fields to it and moves it into the result at "End
 * Structure". A structure whose name cannot make a class is still followed to its End Structure,
 * so its own lines add no further problems. Problems are gathered as text beside the structures,
 * and reading never stops early.
 */
#include "templates/generator/FieldDefinitions.h"

#include <optional>

namespace mivora::templates {
namespace {

// Tabs are dropped rather than turned into blanks, so a tab between words joins them; definitions pasted
// from a source file keep working only because their indentation is made of blanks or leading tabs.
QString cleanLine(const QString& line) {
    // Only blanks are trimmed, and tabs are removed afterwards, so a tab before blanks keeps them:
    // "\t Dim x" becomes " Dim x", whose first word is empty, so the line is ignored.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && line.at(end - 1) == QLatin1Char(' '))
        --end;
    QString cleaned = line.mid(begin, end - begin);
    cleaned.remove(QLatin1Char('\t'));
    return cleaned;
}

QString problem(qsizetype line, const QString& text) {
    // `line` is the 1-based number parse passes, or the line a structure began on.
    return QStringLiteral("Definition line %1: %2").arg(line).arg(text);
}

} // namespace

FieldType fieldTypeOf(const QString& typeWord) {
    if (typeWord == QLatin1String("String"))
        return FieldType::String;
    if (typeWord == QLatin1String("Date"))
        return FieldType::Date;
    return FieldType::Integer;
}

QStringList splitLines(const QString& text) {
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = unified.split(QLatin1Char('\n'));
    // split always returns at least one element, so last() is safe; an empty text gives an empty
    // list.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

FieldDefinitions FieldDefinitions::parse(const QString& text) {
    FieldDefinitions result;
    // The structure being read; `usable` is false for one whose name cannot make a file, whose lines are
    // then read (so that its End Structure is not taken for a stray one) but not reported again.
    std::optional<Structure> current;
    bool usable = false;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype number = index + 1;
        const QString line = cleanLine(lines.at(index));
        if (line.isEmpty())
            continue;
        // Splitting at single blanks means two blanks in a row give an empty word: "Dim  x As
        // Integer" has an empty second word and is reported as having no name.
        const QStringList words = line.split(QLatin1Char(' '));
        // Of the one-word lines, only a bare "Dim" inside a usable structure is reported; every
        // other one is ignored.
        if (words.size() < 2) {
            if (words.first() == QLatin1String("Dim") && current && usable)
                result.problems << problem(number,
                                           QStringLiteral("a field needs Dim, a name, As and a type"));
            continue;
        }
        if (words.at(0) == QLatin1String("Public") && words.at(1) == QLatin1String("Structure")) {
            if (current && usable)
                result.problems << problem(current->line,
                                           QStringLiteral("the structure \"%1\" has no End Structure before "
                                                          "line %2 and is left out")
                                               .arg(current->className)
                                               .arg(number));
            // The class name drops the structure word's first three characters, so "typPTO" gives
            // "PTO" and "typ" gives an empty name.
            current = Structure{words.size() > 2 ? words.at(2).mid(3) : QString(), {}, number};
            usable = false;
            if (words.size() < 3)
                result.problems << problem(number, QStringLiteral("the structure has no name"));
            else if (current->className.isEmpty())
                result.problems << problem(number, QStringLiteral("the structure name \"%1\" leaves no class "
                                                                  "name once its first three characters go")
                                                       .arg(words.at(2)));
            else if (current->className.contains(QLatin1Char('/')))
                result.problems << problem(
                    number, QStringLiteral("the class name \"%1\" holds a \"/\"").arg(current->className));
            else
                usable = true;
        } else if (words.at(0) == QLatin1String("End") && words.at(1) == QLatin1String("Structure")) {
            // The open structure is closed whether or not it was usable, so a later Dim line
            // counts as outside any structure.
            if (!current)
                result.problems << problem(number, QStringLiteral("End Structure without a structure"));
            else if (usable)
                result.structures.push_back(std::move(*current));
            current.reset();
        } else if (words.at(0) == QLatin1String("Dim")) {
            if (!current)
                result.problems << problem(number, QStringLiteral("a field outside any structure"));
            else if (!usable)
                continue;
            else if (words.size() < 4)
                result.problems << problem(number,
                                           QStringLiteral("a field needs Dim, a name, As and a type"));
            else if (words.at(1).isEmpty())
                result.problems << problem(number, QStringLiteral("the field has no name"));
            else
                current->fields.push_back({words.at(1), fieldTypeOf(words.at(3))});
        }
    }
    // A structure still open at the end of the text is reported at its opening line and left out.
    if (current && usable)
        result.problems << problem(current->line,
                                   QStringLiteral("the structure \"%1\" has no End Structure and is left out")
                                       .arg(current->className));
    return result;
}

} // namespace mivora::templates
