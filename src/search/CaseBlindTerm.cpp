#include "search/CaseBlindTerm.h"

#include <QChar>
#include <array>

namespace mivora::search {

namespace {

// The ASCII characters whose every spelling under simple case folding is themselves and their other case
// (a Kelvin sign folds to "k", a long s to "s": those two are never scanned for).
const std::array<bool, 128>& twoSpellingCharacters() {
    static const std::array<bool, 128> usable = [] {
        std::array<int, 128> spellings{};
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (QChar::isSurrogate(unit))
                continue;
            const char32_t folded = QChar::toCaseFolded(unit);
            if (folded < 128)
                ++spellings[folded];
        }
        std::array<bool, 128> result{};
        for (char16_t c = 0; c < 128; ++c) {
            const char16_t folded = static_cast<char16_t>(QChar::toCaseFolded(c));
            const bool cased = QChar::toUpper(c) != QChar::toLower(c);
            result[c] = folded == c && spellings[c] == (cased ? 2 : 1);
        }
        return result;
    }();
    return usable;
}

// How rarely a character turns up in running text: letters by their English frequency, digits and most
// marks rarely, blanks everywhere.
int rarity(char16_t c) {
    static constexpr char kByFrequency[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (c >= 'a' && c <= 'z') {
        for (int i = 0; kByFrequency[i] != 0; ++i)
            if (kByFrequency[i] == c)
                return 10 + i;
    }
    if (c == ' ' || c == '\t')
        return 0;
    if (c == '.' || c == ',')
        return 5;
    return 30;
}

} // namespace

CaseBlindTerm::CaseBlindTerm(const QString& term)
    : m_folded(term.size(), QChar()), m_matcher(term, Qt::CaseInsensitive) {
    // Unit by unit, as the text is compared: folding the term as a whole may change its length ("ß").
    int best = -1;
    for (qsizetype i = 0; i < term.size(); ++i) {
        const char16_t unit = term.at(i).unicode();
        if (QChar::isSurrogate(unit)) {
            m_anchor = -1;
            return;
        }
        const char16_t folded = static_cast<char16_t>(QChar::toCaseFolded(unit));
        m_folded[i] = QChar(folded);
        if (folded < 128 && twoSpellingCharacters()[folded] && rarity(folded) > best) {
            best = rarity(folded);
            m_anchor = i;
        }
    }
    if (m_anchor >= 0) {
        const char16_t c = m_folded.at(m_anchor).unicode();
        m_spellings[0] = c;
        m_spellings[1] = static_cast<char16_t>(QChar::toUpper(c));
    }
}

bool CaseBlindTerm::matchesAt(QStringView text, qsizetype start) const {
    for (qsizetype j = 0; j < m_folded.size(); ++j) {
        const char16_t unit = text[start + j].unicode();
        if (QChar::toCaseFolded(unit) != m_folded.at(j).unicode())
            return false;
    }
    return true;
}

bool CaseBlindTerm::foundIn(QStringView text) const {
    if (m_anchor < 0)
        return m_matcher.indexIn(text) >= 0;
    const qsizetype length = m_folded.size();
    if (text.size() < length)
        return false;
    const qsizetype last = text.size() - length + m_anchor; // the anchor's last possible place
    for (const char16_t spelling : m_spellings) {
        for (qsizetype at = text.indexOf(QChar(spelling), m_anchor); at >= 0 && at <= last;
             at = text.indexOf(QChar(spelling), at + 1)) {
            if (matchesAt(text, at - m_anchor))
                return true;
        }
        if (m_spellings[1] == m_spellings[0])
            break;
    }
    return false;
}

} // namespace mivora::search
