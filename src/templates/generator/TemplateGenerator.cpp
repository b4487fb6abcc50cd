/*
 * Expands a template text once per structure parsed from a definitions text, builds each output
 * file in memory, saves it when it closes, and sums up the run in a GeneratorReport. run resets
 * all per-run state, parses the definitions and calls GenerateStructure for each structure.
 * GenerateStructure walks the template lines with the member m_currentLine as a shared cursor, and
 * looprepeatBlock can move that cursor forward. openfile and closefile hand over the single
 * optional m_output; every write goes into it, and lines met while it is empty are dropped.
 * closefile files each output under written, replaced or failed, and translate adds each unsettled
 * line to the problems only once.
 */
#include "templates/generator/TemplateGenerator.h"

#include "common/ErrorLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QSaveFile>

namespace mivora::templates {
namespace {

// Module prefix of the error-log site; closefile pairs it with its own name.
const QString kModule = QStringLiteral("frmTemplates.");

// Count phrase for the messages: 1 gives "1 file", 0 gives "0 files" and 3 gives "3 files".
QString files(qsizetype count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// A long list would make a message box taller than the screen; the rest is counted.
QString listed(const QStringList& entries) {
    constexpr qsizetype kShown = 15;
    QString text;
    // Every entry starts on a new indented line, so callers append the result right after a
    // heading. Example: 20 entries give 15 lines and then "... and 5 more".
    for (qsizetype i = 0; i < entries.size() && i < kShown; ++i)
        text += QStringLiteral("\n  ") + entries.at(i);
    if (entries.size() > kShown)
        text += QStringLiteral("\n  ... and %1 more").arg(entries.size() - kShown);
    return text;
}

} // namespace

// Gives one of two shapes. When nothing failed and no problem came up, it says "done" or why
// nothing was written. Otherwise it gives the count and folder, then the failures and problems.
// The replaced list is added in both cases.
QString GeneratorReport::message() const {
    if (succeeded()) {
        QString text;
        // With nothing written and nothing failed, a zero structure count blames the definitions.
        // With structures present, no template line opened a file.
        if (!written.isEmpty())
            text = QStringLiteral("done: %1 written to %2.").arg(files(written.size()), folder);
        else if (structures == 0)
            text = QStringLiteral("No file was written: the definitions hold no complete structure.");
        else
            text = QStringLiteral("No file was written: the template has no line with %f to open one.");
        if (!replaced.isEmpty())
            text += QStringLiteral("\nWritten for more than one structure, the last one stands:") +
                    listed(replaced);
        return text;
    }
    QString text = QStringLiteral("%1 written to %2.").arg(files(written.size()), folder);
    if (!failed.isEmpty())
        text += QStringLiteral("\nNot written:") + listed(failed);
    if (!problems.isEmpty())
        text += QStringLiteral("\nProblems:") + listed(problems);
    if (!replaced.isEmpty())
        text +=
            QStringLiteral("\nWritten for more than one structure, the last one stands:") + listed(replaced);
    return text;
}

TemplateGenerator::TemplateGenerator(QString outputFolder) : m_folder(std::move(outputFolder)) {
}

QString TemplateGenerator::defaultOutputFolder() {
    return platform::Paths::dataFolder() + QStringLiteral("/CodeGenerator");
}

GeneratorReport TemplateGenerator::run(const QString& definitions, const QString& templateText) {
    // All per-run state is cleared so one generator can run again. The file counter restarts at 0,
    // so "**" numbers 1, 2, ... across every structure of this run only.
    m_report = GeneratorReport{};
    m_report.folder = m_folder;
    m_fileCounter = 0;
    m_writtenNames.clear();
    m_unsettled.clear();
    // Only the last level is made: a data folder that is missing means a profile that was never set up,
    // and each file's failure then says so.
    QDir().mkdir(m_folder);
    // The template is split once, and every structure walks the same lines.
    m_lines = splitLines(templateText);
    FieldDefinitions parsed = FieldDefinitions::parse(definitions);
    // Definition problems come first, ahead of any unsettled-line problem added while generating.
    m_report.problems = parsed.problems;
    // Recorded before generating so that message can tell an empty definitions text from a
    // template with no "%f" line.
    m_report.structures = static_cast<qsizetype>(parsed.structures.size());
    for (const Structure& structure : parsed.structures)
        GenerateStructure(structure);
    return m_report;
}

void TemplateGenerator::GenerateStructure(const Structure& structure) {
    const qsizetype count = m_lines.size();
    // The cursor is a member because openfile and translate read it for names and messages.
    // looprepeatBlock also sets it to the closing "%b" line, so the loop's ++ resumes after the
    // block.
    for (m_currentLine = 0; m_currentLine < count; ++m_currentLine) {
        const QString& line = m_lines.at(m_currentLine);
        // The first test that matches decides what the line does. A line holding both "%f" and
        // "%d" opens a file and is not repeated per field.
        if (line.contains(QLatin1String("%f"))) {
            // The counter rises with each opening line, not with each file written. A template
            // with two "%f" lines run over two structures gives the numbers 1 to 4.
            ++m_fileCounter;
            openfile(structure);
        } else if (line.contains(QLatin1String("%u"))) {
            closefile();
        } else if (line.contains(QLatin1String("%d")) || line.contains(QLatin1String("%c"))) {
            looprepeatline(structure, line);
        } else if (line.contains(QLatin1String("%v"))) {
            loopparameters(structure, line);
        } else if (line.contains(QLatin1String("%s"))) {
            loopserialize(structure, line);
        } else if (line.contains(QLatin1String("%b"))) {
            looprepeatBlock(structure);
        } else if (m_output) {
            // Plain lines get the class number but no field data. "%1" and "##" vanish, and "%d"
            // gives " as String", the default type with no name in front.
            WildcardValues plain = values(structure);
            plain.classNumber = QString::number(m_fileCounter);
            write(translate(structure, line, plain));
        }
    }
    // A file the template leaves open belongs to this structure alone.
    closefile();
}

// Fills only the class name and field count. openfile passes these as they are, so "**" in a
// file-name line translates to nothing.
WildcardValues TemplateGenerator::values(const Structure& structure) const {
    WildcardValues v;
    v.className = structure.className;
    v.fieldCount = static_cast<qsizetype>(structure.fields.size());
    return v;
}

QString TemplateGenerator::translate(const Structure& structure, const QString& line,
                                     const WildcardValues& values) {
    bool settled = true;
    QString translated = TranslateAllWildcards(line, values, &settled);
    // The text carries the line number and the class name, so m_unsettled keeps one entry per line
    // and structure. A "%d" line repeated for ten fields is reported once.
    if (!settled) {
        const QString text =
            QStringLiteral("Template line %1 for \"%2\": a name holds a wildcard, so the line "
                           "was still changing after %3 passes")
                .arg(m_currentLine + 1)
                .arg(structure.className)
                .arg(kMaxTranslationPasses);
        if (!m_unsettled.contains(text)) {
            m_unsettled.insert(text);
            m_report.problems << text;
        }
    }
    return translated;
}

// A second "%f" first saves the file still open.
void TemplateGenerator::openfile(const Structure& structure) {
    closefile();
    const QString translated = translate(structure, m_lines.at(m_currentLine), values(structure));
    Output output;
    // The name is the translated line without its first character, plus ".vb". For class PTO,
    // "'cls%f" gives "clsPTO.vb".
    output.name = translated.mid(1) + QStringLiteral(".vb");
    // A line that translates to one character or none leaves no name. A "/" is refused because
    // QDir::filePath would read the name as a path instead of a name inside m_folder.
    if (translated.size() <= 1)
        output.refusal = QStringLiteral("the file name on template line %1 is empty").arg(m_currentLine + 1);
    else if (output.name.contains(QLatin1Char('/')))
        output.refusal = QStringLiteral("a file name may not hold \"/\"");
    // Even a refused output is kept open, so its lines are still collected and the refusal shows
    // up at close as a failed file.
    m_output = std::move(output);
}

void TemplateGenerator::closefile() {
    // Returns at once when no file is open, so the call at the end of GenerateStructure and a
    // stray "%u" do nothing.
    if (!m_output)
        return;
    // The output is taken out before writing, so from here on the next lines see no file open.
    Output output = std::move(*m_output);
    m_output.reset();
    QString failure = output.refusal;
    if (failure.isEmpty()) {
        // QSaveFile writes to a temporary file that only commit puts in place. A failed open, a
        // short write or a failed commit all report QSaveFile's errorString.
        QSaveFile file(QDir(m_folder).filePath(output.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(output.content) != output.content.size() ||
            !file.commit())
            failure = file.errorString();
    }
    if (!failure.isEmpty()) {
        // A name the template made is the user's to mend, and the message says so; only what the file
        // system refused belongs in the error log.
        if (output.refusal.isEmpty())
            logFailure(LogSite{kModule, "closefile"}, output.name + QStringLiteral(": ") + failure,
                       errors::kFileAccess, 4);
        // Failures are not merged: one name failing for two structures is listed twice.
        m_report.failed << output.name + QStringLiteral(": ") + failure;
        return;
    }
    // The first success puts the name in written. A later success for the same name, from another
    // structure, lists it once in replaced. A failure never enters m_writtenNames.
    if (m_writtenNames.contains(output.name)) {
        if (!m_report.replaced.contains(output.name))
            m_report.replaced << output.name;
    } else {
        m_writtenNames.insert(output.name);
        m_report.written << output.name;
    }
}

void TemplateGenerator::write(const QString& line) {
    if (!m_output)
        return;
    // Each line goes out as UTF-8 followed by CRLF, whatever line ends the template had.
    m_output->content += line.toUtf8();
    m_output->content += "\r\n";
}

// Writes one line per field, with "##" counted from 0: fields A and B give 0 and 1. A structure
// with no fields writes nothing.
void TemplateGenerator::looprepeatline(const Structure& structure, const QString& line) {
    if (!m_output)
        return;
    WildcardValues v = values(structure);
    v.classNumber = QString::number(m_fileCounter);
    for (std::size_t i = 0; i < structure.fields.size(); ++i) {
        v.fieldName = structure.fields[i].name;
        v.type = structure.fields[i].type;
        v.fieldNumber = QString::number(i);
        write(translate(structure, line, v));
    }
}

// Example: fields Name (String) and Count (Integer) put "Name as String, Count as Integer" in
// place of "%v". The line does not pass through translate, so any other wildcard stays as written.
void TemplateGenerator::loopparameters(const Structure& structure, const QString& line) {
    QStringList parameters;
    for (const Field& field : structure.fields)
        parameters << field.name + typeTexts(field.type).declaration;
    write(QString(line).replace(QLatin1String("%v"), parameters.join(QLatin1String(", "))));
}

// Example: Name (String) and Count (Integer) give "mvarName & FIELD_SEPARATOR  & CStr$(mvarCount)
// & FIELD_SEPARATOR ", because each piece already ends with the separator before the " & " join.
// No other wildcard is translated.
void TemplateGenerator::loopserialize(const Structure& structure, const QString& line) {
    QStringList pieces;
    for (const Field& field : structure.fields) {
        const QString variable = QStringLiteral("mvar") + field.name;
        const QString text = field.type == FieldType::String
                                 ? variable
                                 : QStringLiteral("CStr$(") + variable + QStringLiteral(")");
        pieces << text + QStringLiteral(" & FIELD_SEPARATOR ");
    }
    write(QString(line).replace(QLatin1String("%s"), pieces.join(QLatin1String(" & "))));
}

void TemplateGenerator::looprepeatBlock(const Structure& structure) {
    const qsizetype opening = m_currentLine;
    const qsizetype last = m_lines.size() - 1;
    // The line right after the opening one always belongs to the block; a block nobody closes runs to the
    // end of the template, which is also where one opened on the second-to-last line ends.
    qsizetype blockLast = last;
    qsizetype resume = last;
    for (qsizetype j = opening + 2; j <= last; ++j) {
        if (m_lines.at(j).contains(QLatin1String("%b"))) {
            blockLast = j - 1;
            resume = j;
            break;
        }
    }
    // The cursor moves before the open-file check, so a block met with no file open is skipped
    // whole instead of its lines being read as plain lines.
    m_currentLine = resume;
    if (!m_output)
        return;
    WildcardValues v = values(structure);
    v.classNumber = QString::number(m_fileCounter);
    for (std::size_t i = 0; i < structure.fields.size(); ++i) {
        v.fieldName = structure.fields[i].name;
        v.type = structure.fields[i].type;
        v.fieldNumber = QString::number(i);
        for (qsizetype line = opening + 1; line <= blockLast; ++line) {
            v.blockNumber = QString::number(line);
            // Unsettled block lines are reported against their own line number.
            const qsizetype current = m_currentLine;
            m_currentLine = line;
            write(translate(structure, m_lines.at(line), v));
            m_currentLine = current;
        }
    }
}

} // namespace mivora::templates
