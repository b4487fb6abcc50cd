#pragma once

#include "templates/generator/FieldDefinitions.h"
#include "templates/generator/WildcardTranslation.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mivora::templates {

/// What one run of the generator did, in the words its end message uses.
struct GeneratorReport {
    QString folder;
    /// The structures the definitions declared completely.
    qsizetype structures = 0;
    /// The files written, each named once and in the order first written ("clsPTO.vb").
    QStringList written;
    /// Files written for more than one structure: the last one stands.
    QStringList replaced;
    /// Files that could not be written, each with its reason ("clsPTO.vb: No space left on device").
    QStringList failed;
    /// Definition lines that could not be read and template lines that did not settle.
    QStringList problems;

    bool succeeded() const { return failed.isEmpty() && problems.isEmpty(); }
    /// "done" and the number of files only when nothing failed; otherwise what was written, what was not
    /// and why.
    QString message() const;
};

/// Expands a template once for every structure of a definitions text and writes the results as ".vb" files
/// into one folder. One template may open and close several files, so one structure can give several.
///
/// Template lines are acted on by the first directive they hold: "%f" opens the file its translated line
/// names (without the line's first character, normally a comment mark), "%u" closes it, "%d" and "%c"
/// repeat the line per field, "%v" and "%s" put in the parameter list or the serialization expression, and
/// the lines between two "%b" lines repeat as a block per field. Other lines are translated once. Only lines
/// met while a file is open are written anywhere.
///
/// Each file is put together in memory and written when it closes (at "%u", the next "%f" or the end of
/// its structure) to a temporary file that then replaces the old one, so a failure never leaves half a
/// file.
class TemplateGenerator {
public:
    explicit TemplateGenerator(QString outputFolder);

    /// The data folder's "CodeGenerator" folder.
    static QString defaultOutputFolder();

    /// The whole run: the output folder is made when missing (one level), the definitions read, and every
    /// complete structure generated in turn. File numbers ("**") count across the run.
    GeneratorReport run(const QString& definitions, const QString& templateText);

private:
    struct Output {
        QString name;
        /// Why the file cannot be written, found when it opened.
        QString refusal;
        QByteArray content;
    };

    void GenerateStructure(const Structure& structure);
    void openfile(const Structure& structure);
    void closefile();
    void looprepeatline(const Structure& structure, const QString& line);
    void loopparameters(const Structure& structure, const QString& line);
    void loopserialize(const Structure& structure, const QString& line);
    void looprepeatBlock(const Structure& structure);
    void write(const QString& line);
    QString translate(const Structure& structure, const QString& line, const WildcardValues& values);
    WildcardValues values(const Structure& structure) const;

    QString m_folder;
    QStringList m_lines;
    qsizetype m_currentLine = 0;
    qint64 m_fileCounter = 0;
    std::optional<Output> m_output;
    QSet<QString> m_writtenNames;
    QSet<QString> m_unsettled;
    GeneratorReport m_report;
};

} // namespace mivora::templates
