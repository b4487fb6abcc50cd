/*
 * Keeps a most-recent-first list of up to kLimit texts under numbered keys in one settings
 * section. load reads the list, withRecent computes its new order, and remember stores that order
 * only when it changed.
 */
#include "text/compare/RecentEntries.h"

#include "platform/SettingsStore.h"
#include "text/compare/TextReplace.h"

namespace mivora::compare {

namespace {
const QString kApplication = QStringLiteral("Mivora");
}

RecentEntries::RecentEntries(QString section, QString prefix)
    : m_section(std::move(section)), m_prefix(std::move(prefix)) {
}

QStringList RecentEntries::load() const {
    QStringList entries;
    for (qsizetype i = 1; i <= kLimit; ++i) {
        const QString text =
            platform::SettingsStore::read(kApplication, m_section, m_prefix + QString::number(i));
        // Reading stops at the first empty key, so entries after a gap are never loaded.
        if (text.isEmpty())
            break;
        if (!replaceNameEntries().contains(text) && !entries.contains(text))
            entries << text;
    }
    return entries;
}

QStringList RecentEntries::withRecent(QStringList entries, const QString& text) {
    if (text.isEmpty() || replaceNameEntries().contains(text))
        return entries;
    entries.removeAll(text);
    entries.prepend(text);
    if (entries.size() > kLimit)
        entries.resize(kLimit);
    return entries;
}

QStringList RecentEntries::remember(const QString& text) const {
    const QStringList before = load();
    const QStringList after = withRecent(before, text);
    if (after != before)
        store(after);
    return after;
}

void RecentEntries::store(const QStringList& entries) const {
    // Every key up to kLimit is written, unused ones with an empty text, so entries dropped from
    // the list cannot return on the next load.
    for (qsizetype i = 0; i < kLimit; ++i)
        platform::SettingsStore::write(kApplication, m_section, m_prefix + QString::number(i + 1),
                                       i < entries.size() ? entries[i] : QString());
}

} // namespace mivora::compare
