/*
 * Stores search filters and recent searches as text files in `m_folder`. Each filter suffix has
 * its own file, one record per line as three quoted fields; `formatRecord` writes a record and
 * `parseRecord` reads it back. Saving a filter replaces the whole file through `QSaveFile`. Recent
 * searches are appended one per line, with line breaks turned into spaces, and empty or known
 * searches are skipped. Both kinds of file are read through `readLines`.
 */
#include "search/SearchFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace mivora {

namespace {

/// The lines of a text file without their line ends; no value when it cannot be opened.
std::optional<QStringList> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    // Only CR LF pairs are joined; a lone CR stays inside its line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "", and the empty last piece is dropped; an empty file
    // becomes an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString quoted(const QString& field) {
    QString out = field;
    // Doubling inner quotes lets `parseRecord` read the field back: say "hi" becomes "say ""hi""".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

QString SearchFiles::filterPath(const QString& suffix) const {
    // The suffix goes straight into the name: "_x" gives `<folder>/search_restrictions_x.txt`.
    return m_folder + QStringLiteral("/search_restrictions") + suffix + QStringLiteral(".txt");
}

QString SearchFiles::recentSearchesPath() const {
    return m_folder + QStringLiteral("/recent_searches.txt");
}

QString SearchFiles::formatRecord(const FilterRecord& record) {
    return quoted(record.key) + QLatin1Char(',') + quoted(record.tag) + QLatin1Char(',') +
           quoted(record.name);
}

std::optional<FilterRecord> SearchFiles::parseRecord(const QString& line) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    // `i <= n` runs once more after a trailing comma, so "a,b," gives a fourth, empty field; an
    // empty line gives one empty field.
    while (i <= n) {
        QString field;
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        // In a quoted field, leading spaces are skipped and a doubled quote is one quote; text
        // after the closing quote, up to the next comma, is dropped.
        if (i < n && line[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < n && line[i] != QLatin1Char(','))
                ++i;
        } else {
            // An unquoted field runs up to the next comma, or the end of the line, and is trimmed.
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            const qsizetype end = comma < 0 ? n : comma;
            field = line.mid(i, end - i).trimmed();
            i = end;
        }
        fields << field;
        // At the end of the line, `i` becomes n + 1 and the loop ends.
        ++i; // past the comma, or past the end
    }
    // A line with fewer than three fields is rejected; fields after the third are ignored.
    if (fields.size() < 3)
        return std::nullopt;
    return FilterRecord{fields[0], fields[1], fields[2]};
}

std::optional<std::vector<FilterRecord>> SearchFiles::loadrestrictions(const QString& suffix) const {
    const auto lines = readLines(filterPath(suffix));
    if (!lines)
        return std::nullopt;
    std::vector<FilterRecord> records;
    // Lines that do not parse are skipped. A missing file gives no value, while an existing empty
    // file gives an empty vector.
    for (const QString& line : *lines)
        if (auto record = parseRecord(line))
            records.push_back(std::move(*record));
    return records;
}

bool SearchFiles::saveexistingrestrictions(const QString& suffix,
                                           const std::vector<FilterRecord>& records) const {
    // The result of `mkpath` is not checked; if the folder is missing, `open` fails and false is
    // returned.
    QDir().mkpath(m_folder);
    // Written aside and moved into place, so a failed write never leaves a filter half gone.
    QSaveFile file(filterPath(suffix));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray content;
    for (const FilterRecord& record : records)
        content += formatRecord(record).toUtf8() + '\n';
    file.write(content);
    // `commit` moves the written file into place and returns false if the write failed.
    return file.commit();
}

QStringList SearchFiles::loadresentsearches() const {
    // A missing file reads as no recent searches.
    return readLines(recentSearchesPath()).value_or(QStringList());
}

bool SearchFiles::saveexistingsearch(const QString& text, const QStringList& known) const {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // `known` is checked against both the raw and the flattened text; a skipped search counts as
    // success.
    if (line.trimmed().isEmpty() || known.contains(line) || known.contains(text))
        return true;
    QDir().mkpath(m_folder);
    QFile file(recentSearchesPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // `write` returns -1 on failure, which gives false.
    return file.write(line.toUtf8() + '\n') >= 0;
}

} // namespace mivora
