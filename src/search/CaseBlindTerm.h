#pragma once

#include <QString>
#include <QStringMatcher>
#include <QStringView>

namespace mivora::search {

/// One search term found without regard to case, exactly as `QStringMatcher` with `Qt::CaseInsensitive`
/// finds it (simple case folding, one UTF-16 unit at a time), only faster: the scan looks for one character
/// of the term in its two spellings with the library's vectorised character search and compares the whole
/// term only where that character stands. The character is the one least likely in running text whose
/// spellings are exactly its lower- and upper-case forms (not "k", which the Kelvin sign also folds to);
/// a term without such a character is left to the matcher.
class CaseBlindTerm {
public:
    explicit CaseBlindTerm(const QString& term);

    bool foundIn(QStringView text) const;

private:
    bool matchesAt(QStringView text, qsizetype start) const;

    QString m_folded;
    qsizetype m_anchor = -1; ///< position of the scanned character in the term; -1: the matcher decides
    char16_t m_spellings[2] = {};
    QStringMatcher m_matcher;
};

} // namespace mivora::search
