#pragma once

#include <QString>
#include <QStringList>

namespace mivora::compare {

/// The texts last typed into one of the Replace window's lists, most recent first, kept in the settings store
/// (application "Mivora", the window's section, keys `<prefix>1`, `<prefix>2`, ...) so that they come back
/// the next time the window opens. Name entries and empty texts are never kept: the lists show those anyway.
class RecentEntries {
public:
    static constexpr qsizetype kLimit = 10;

    RecentEntries(QString section, QString prefix);

    /// The stored entries, most recent first.
    QStringList load() const;
    /// Puts `text` in front (moving it there when it is already kept), drops what passes the limit, stores
    /// the entries and returns them.
    QStringList remember(const QString& text) const;

    /// The list after `text` was used: the same rule without the store.
    static QStringList withRecent(QStringList entries, const QString& text);

private:
    void store(const QStringList& entries) const;

    QString m_section;
    QString m_prefix;
};

} // namespace mivora::compare
