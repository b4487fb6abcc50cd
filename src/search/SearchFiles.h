#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mivora {

/// One ticked tree node as a filter file keeps it.
struct FilterRecord {
    QString key;  ///< the node key text ("S2" + item key)
    QString tag;  ///< the node's database mode as text
    QString name; ///< the filter's name: "Default" for the one written at every search
    bool operator==(const FilterRecord&) const = default;
};

/// The Find window's files in the data folder: the folder sets ("search filters") and the recent search
/// texts. Files are UTF-8 and may end their lines in LF or CR LF; missing files read as empty.
class SearchFiles {
public:
    static constexpr int kFilterSlots = 9;
    /// How much of a filter's name its load button shows.
    static constexpr int kButtonNameLength = 10;

    explicit SearchFiles(QString dataFolder) : m_folder(std::move(dataFolder)) {}

    /// "" for the filter written at every search, "0_" to "8_" for the named ones.
    static QString slotSuffix(int slot) { return QString::number(slot) + QLatin1Char('_'); }
    QString filterPath(const QString& suffix) const;
    QString recentSearchesPath() const;

    /// The records of a filter file in order; no value when the file does not exist or cannot be read.
    std::optional<std::vector<FilterRecord>> loadrestrictions(const QString& suffix) const;
    /// Replaces a filter file; false when it could not be written (the old file then stays as it was).
    bool saveexistingrestrictions(const QString& suffix, const std::vector<FilterRecord>& records) const;

    QStringList loadresentsearches() const;
    /// Appends a search text unless it is blank or already one of `known`; line breaks become blanks, since
    /// the file keeps one text per line. False only when the file could not be written.
    bool saveexistingsearch(const QString& text, const QStringList& known) const;

    /// One record as a line: three double-quoted fields, a double quote inside a field written twice.
    static QString formatRecord(const FilterRecord& record);
    /// The reverse of `formatRecord`; also takes unquoted fields. No value for a line without three fields.
    static std::optional<FilterRecord> parseRecord(const QString& line);

private:
    QString m_folder;
};

} // namespace mivora
