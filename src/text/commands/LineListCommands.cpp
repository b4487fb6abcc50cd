#include "text/commands/LineListCommands.h"

#include "common/ErrorLog.h"
#include "text/LineViews.h"
#include "text/ReplaceWildCard.h"
#include "text/ResultWriter.h"
#include "text/TextHelpers.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringMatcher>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kCrLf = QStringLiteral("\r\n");

/// The first CR LF at or after `from`; -1 when there is none. A search for the LF alone is the library's
/// vectorised one, where a search for the pair is not.
qsizetype nextLineEnd(QStringView all, qsizetype from) {
    for (qsizetype lf = all.indexOf(QLatin1Char('\n'), from + 1); lf >= 0;
         lf = all.indexOf(QLatin1Char('\n'), lf + 1))
        if (all[lf - 1] == QLatin1Char('\r'))
            return lf - 1;
    return -1;
}

/// How many LFs the text holds, at least as many as its lines less one: the room for a record per line
/// taken at once, since growing it in steps copied it twice and touched twice the memory. Counted in blocks
/// whose inner loop the compiler turns into vector instructions.
qsizetype lineFeeds(QStringView all) {
    constexpr qsizetype kBlock = 64;
    const char16_t* s = all.utf16();
    qsizetype total = 0;
    qsizetype i = 0;
    for (; i + kBlock <= all.size(); i += kBlock) {
        quint16 inBlock = 0;
        for (qsizetype j = 0; j < kBlock; ++j)
            inBlock += s[i + j] == u'\n';
        total += inBlock;
    }
    for (; i < all.size(); ++i)
        total += s[i] == u'\n';
    return total;
}

/// Calls `visit(line)` for the lines of a text as the line list has them, as views into it: no line is
/// copied.
template <typename Visit> void eachLine(QStringView all, Visit&& visit) {
    if (lineviews::forEachLine(all, std::forward<Visit>(visit)) > std::numeric_limits<qint32>::max())
        throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
}

std::vector<QStringView> lineViews(const QString& text) {
    std::vector<QStringView> lines;
    eachLine(text, [&](QStringView line) { lines.push_back(line); });
    return lines;
}

/// The result of a command whose length is measured before anything is written: the work buffer's capacity
/// limits it as it limits every result, but the characters go straight into storage taken once.
ResultWriter measuredResult(const TextBuffer& buffer, qsizetype length) {
    return ResultWriter(buffer, length);
}

/// Lines each followed by CR LF.
template <typename Lines> QString linesEachEnded(const Lines& lines, const TextBuffer& buffer) {
    qsizetype length = 0;
    for (const auto& line : lines)
        length += line.size() + 2;
    ResultWriter result = measuredResult(buffer, length);
    for (const auto& line : lines) {
        result.write(line);
        result.lineEnd();
    }
    return result.take();
}

void settingsTab(InputFormSettings& form) {
    form.bShowTabs = true;
    form.bTabSettings = true;
}

QStringView withoutLeadingBlanks(QStringView text) {
    qsizetype from = 0;
    while (from < text.size() && text[from] == QLatin1Char(' '))
        ++from;
    return text.mid(from);
}

QStringView withoutTrailingBlanks(QStringView text) {
    qsizetype to = text.size();
    while (to > 0 && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.left(to);
}

/// The UTF-16 units (outside surrogate pairs) that fold to each other unit, by the folded unit: the spellings
/// a case-blind search must look for besides the folded unit itself.
const std::vector<std::pair<char16_t, char16_t>>& otherSpellings() {
    static const std::vector<std::pair<char16_t, char16_t>> spellings = [] {
        std::vector<std::pair<char16_t, char16_t>> result;
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (QChar::isSurrogate(unit))
                continue;
            const char32_t folded = QChar::toCaseFolded(unit);
            if (folded != unit && folded <= 0xFFFF)
                result.emplace_back(char16_t(folded), char16_t(unit));
        }
        std::sort(result.begin(), result.end());
        return result;
    }();
    return spellings;
}

/// Where a word stands in a text, exactly where `QStringMatcher` finds it (with case: unit by unit; without:
/// each unit under simple case folding, a low surrogate folded together with the high one before it), but
/// over the whole text at once instead of line by line. Two units of the word are tested in all their
/// spellings at eight places at a time, and the word is compared only where both stand: the two units the
/// text holds least often in a few samples, so that a word with a rare letter is compared almost nowhere.
class WordScan {
public:
    WordScan(QStringView word, Qt::CaseSensitivity cs, QStringView text)
        : m_text(text), m_fold(cs == Qt::CaseInsensitive) {
        m_word.reserve(word.size());
        for (qsizetype i = 0; i < word.size(); ++i)
            m_word.push_back(unitAt(word.utf16(), i));
        chooseTests(text);
    }

    /// Whether the word has a unit to test for; without case, a word of surrogate pairs alone has none.
    bool usable() const { return m_tests[0].used; }
    qsizetype size() const { return qsizetype(m_word.size()); }

    /// The first place at or after `from` where the word starts; -1 when there is none.
    qsizetype next(qsizetype from) const {
        const qsizetype last = m_text.size() - size(); // the last place the word fits
        // The last place from which both tests can read eight units.
        const qsizetype lastBlock = m_text.size() - 8 - std::max(m_tests[0].position, m_tests[1].position);
        qsizetype start = from;
        for (; start <= lastBlock; start += 8) {
            for (unsigned places = candidates(start); places != 0; places &= places - 1) {
                const qsizetype at = start + std::countr_zero(places);
                if (at <= last && matchesAt(at))
                    return at;
            }
        }
        for (; start <= last; ++start)
            if (matchesAt(start))
                return start;
        return -1;
    }

private:
    /// A unit of the word and the units of the text that pass for it (the first repeated up to four).
    static constexpr std::size_t kSpellings = 4;
    struct Test {
        qsizetype position = 0;
        std::array<char16_t, kSpellings> spellings{};
        bool used = false;
    };

    char32_t unitAt(const char16_t* s, qsizetype i) const {
        char32_t unit = s[i];
        if (!m_fold)
            return unit;
        if (unit < 128) // ASCII folds within itself, and most texts are mostly ASCII
            return unit - u'A' < 26u ? unit + 32 : unit;
        if (QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(s[i - 1]))
            unit = QChar::surrogateToUcs4(s[i - 1], unit);
        return QChar::toCaseFolded(unit);
    }

    bool matchesAt(qsizetype start) const {
        const char16_t* s = m_text.utf16();
        for (std::size_t j = 0; j < m_word.size(); ++j)
            if (unitAt(s, start + qsizetype(j)) != m_word[j])
                return false;
        return true;
    }

    /// Bit j set when both tests pass for the word starting at `start` + j.
    unsigned candidates(qsizetype start) const {
        const char16_t* s = m_text.utf16() + start;
#if defined(__SSE2__)
        const auto passes = [&](const Test& test) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + test.position));
            const auto is = [&](std::size_t k) {
                return _mm_cmpeq_epi16(units, _mm_set1_epi16(short(test.spellings[k])));
            };
            return _mm_or_si128(_mm_or_si128(is(0), is(1)), _mm_or_si128(is(2), is(3)));
        };
        const __m128i both = _mm_and_si128(passes(m_tests[0]), passes(m_tests[1]));
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(both, _mm_setzero_si128())));
#else
        unsigned places = 0;
        for (int j = 0; j < 8; ++j) {
            bool passes = true;
            for (const Test& test : m_tests) {
                const char16_t unit = s[test.position + j];
                passes = passes && std::find(test.spellings.begin(), test.spellings.end(), unit) !=
                                       test.spellings.end();
            }
            places |= unsigned(passes) << j;
        }
        return places;
#endif
    }

    std::vector<char16_t> spellingsOf(char32_t unit) const {
        if (!m_fold)
            return {char16_t(unit)};
        std::vector<char16_t> spellings;
        if (QChar::toCaseFolded(unit) == unit)
            spellings.push_back(char16_t(unit));
        const auto& others = otherSpellings();
        for (auto it = std::lower_bound(others.begin(), others.end(), std::pair(char16_t(unit), char16_t(0)));
             it != others.end() && it->first == unit; ++it)
            spellings.push_back(it->second);
        return spellings;
    }

    /// Chooses the two units to test by how rarely they stand together, at their distance, in a few
    /// stretches spread over the text: in a text of "item" lines, "i" and "t" of "item1" pass everywhere,
    /// where "t" and "1" pass almost only where the word stands.
    void chooseTests(QStringView text) {
        constexpr qsizetype kStretches = 16;
        constexpr qsizetype kStretch = 1024;
        constexpr std::size_t kCandidates = 8;
        // The places sampled, as starts of the word.
        // A short text gets shorter stretches: the sample stays a sixteenth of it, not the most of it.
        const qsizetype stretch = std::clamp<qsizetype>(text.size() / (kStretches * 16), 64, kStretch);
        std::vector<qsizetype> starts;
        const qsizetype step = std::max(text.size() / kStretches, stretch);
        for (qsizetype from = 0; from < text.size(); from += step)
            for (qsizetype at = from; at + size() <= std::min(from + stretch, text.size()); ++at)
                starts.push_back(at);
        // Without case, a unit of a surrogate pair folds as a whole character and has no spellings of its own
        // to test for; no character beyond the 16-bit range folds into it.
        struct Candidate {
            Test test;
            std::vector<quint8> passes; // at each sampled start
            qsizetype count = 0;
        };
        constexpr std::size_t kPositions = 32; // of a long word, the first are as good as any
        std::vector<Candidate> candidates;
        for (std::size_t i = 0, examined = 0; i < m_word.size() && examined < kPositions; ++i) {
            const char32_t unit = m_word[i];
            if (m_fold && (unit > 0xFFFF || QChar::isSurrogate(unit)))
                continue;
            const std::vector<char16_t> spellings = spellingsOf(unit);
            if (spellings.empty() || spellings.size() > kSpellings)
                continue;
            ++examined;
            Candidate c;
            c.test.position = qsizetype(i);
            c.test.used = true;
            for (std::size_t k = 0; k < kSpellings; ++k)
                c.test.spellings[k] = spellings[std::min(k, spellings.size() - 1)];
            c.passes.resize(starts.size());
            for (std::size_t p = 0; p < starts.size(); ++p) {
                const char16_t sampled = text[starts[p] + qsizetype(i)].unicode();
                c.passes[p] = std::find(spellings.begin(), spellings.end(), sampled) != spellings.end();
                c.count += c.passes[p];
            }
            candidates.push_back(std::move(c));
            // The rarest few are enough to choose from.
            std::sort(candidates.begin(), candidates.end(),
                      [](const Candidate& a, const Candidate& b) { return a.count < b.count; });
            if (candidates.size() > kCandidates)
                candidates.pop_back();
        }
        if (candidates.empty())
            return;
        m_tests[0] = m_tests[1] = candidates.front().test; // a word with one unit to test tests it twice
        qsizetype best = std::numeric_limits<qsizetype>::max();
        for (std::size_t a = 0; a < candidates.size(); ++a)
            for (std::size_t b = a + 1; b < candidates.size(); ++b) {
                qsizetype together = 0;
                for (std::size_t p = 0; p < starts.size(); ++p)
                    together += candidates[a].passes[p] & candidates[b].passes[p];
                if (together < best) {
                    best = together;
                    m_tests[0] = candidates[a].test;
                    m_tests[1] = candidates[b].test;
                }
            }
    }

    QStringView m_text;
    bool m_fold;
    std::vector<char32_t> m_word; ///< folded as the text is compared
    Test m_tests[2];
};

/// The lines of a text that hold the word (`keep`) or that do not, each followed by CR LF. Runs of kept
/// lines are taken from the text as they stand there, line ends and all.
QString linesWithWord(QStringView all, WordScan& scan, bool keepHolding, const TextBuffer& buffer) {
    if (all.isEmpty()) { // one empty line, which holds no word
        ResultWriter result = measuredResult(buffer, keepHolding ? 0 : 2);
        if (!keepHolding)
            result.lineEnd();
        return result.take();
    }
    std::vector<std::pair<qsizetype, qsizetype>> kept; // stretches of whole lines with their line ends
    const auto keep = [&](qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        if (!kept.empty() && kept.back().second == from)
            kept.back().second = to;
        else
            kept.emplace_back(from, to);
    };
    const char16_t* s = all.utf16();
    qsizetype lineStart = 0; // of the first line not yet decided
    qsizetype from = 0;
    for (qsizetype at = scan.next(0); at >= 0; at = scan.next(from)) {
        qsizetype start = at;
        while (start > lineStart + 1 && !(s[start - 1] == u'\n' && s[start - 2] == u'\r'))
            --start;
        if (start == lineStart + 1)
            start = lineStart;
        qsizetype end = nextLineEnd(all, std::max(start, at - 1));
        if (end < 0)
            end = all.size();
        if (at + scan.size() > end) { // across a line end, which no line holds
            from = at + 1;
            continue;
        }
        const qsizetype next = end == all.size() ? end : end + 2;
        if (keepHolding)
            keep(start, next);
        else
            keep(lineStart, start);
        lineStart = from = next;
    }
    if (!keepHolding)
        keep(lineStart, all.size());
    const bool unended = !kept.empty() && kept.back().second == all.size() && !all.endsWith(kCrLf);
    qsizetype length = unended ? 2 : 0;
    for (const auto& [a, b] : kept)
        length += b - a;
    ResultWriter result = measuredResult(buffer, length);
    for (const auto& [a, b] : kept)
        result.write(all.sliced(a, b - a));
    if (unended)
        result.lineEnd();
    return result.take();
}

/// A line with its sort key by character codes: the key's first twelve UTF-16 units packed into three
/// numbers that compare as the units do, so that most comparisons never reach the text.
struct SortKey {
    static constexpr qsizetype kHead = 12;

    SortKey() = default;
    SortKey(QStringView line, qsizetype column, qint32 number)
        : text(line.utf16()), size(line.size()), line(number),
          keyAt(qint32(unitOfCharacter(line, column - 1))) {
        const QStringView key = line.sliced(keyAt);
        for (qsizetype i = 0; i < kHead; ++i)
            head[i / 4] = head[i / 4] << 16 | (i < key.size() ? quint64(key[i].unicode()) : 0);
    }

    QStringView whole() const { return QStringView(text, size); }
    qsizetype keySize() const { return size - keyAt; }

    /// Negative, zero or positive as `a` sorts before, with or after `b`.
    static int compare(const SortKey& a, const SortKey& b) {
        for (int i = 0; i < 3; ++i)
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i] ? -1 : 1;
        // Equal heads: a key shorter than the head was padded with units of 0, which a longer key may hold.
        const qsizetype aRest = a.keySize() - kHead;
        const qsizetype bRest = b.keySize() - kHead;
        if (aRest > 0 && bRest > 0) {
            const char16_t* x = a.text + a.keyAt + kHead;
            const char16_t* y = b.text + b.keyAt + kHead;
            if (*x != *y)
                return *x < *y ? -1 : 1;
            return QStringView(x, aRest).compare(QStringView(y, bRest), Qt::CaseSensitive);
        }
        return a.keySize() < b.keySize() ? -1 : a.keySize() > b.keySize() ? 1 : 0;
    }

    quint64 head[3] = {};
    const char16_t* text = nullptr;
    qsizetype size = 0;
    qint32 line = 0;
    qint32 keyAt = 0;
};

/// Whether any of many words stands in a line, in one pass over the line whatever the number of words: the
/// words' units form a tree of prefixes, each node linked to the longest proper end of its prefix that is
/// also one (so a failed step never reads the line again). The transitions live in one flat hash table, so
/// that a list of a hundred thousand lines costs a few probes per unit, not a pointer chase per entry.
class ManyWords {
public:
    explicit ManyWords(const std::vector<QString>& words) {
        qsizetype units = 0;
        for (const QString& word : words)
            units += word.size();
        // At most one transition per unit: the table is filled to between a third and two thirds.
        const std::size_t tableSize = std::bit_ceil(std::size_t(units + units / 2 + 16));
        m_keys.assign(tableSize, kEmpty);
        m_targets.assign(tableSize, -1);
        m_mask = tableSize - 1;
        m_nodes.push_back({});
        for (const QString& word : words) {
            qint32 node = 0;
            for (const QChar c : word) {
                qint32 next = child(node, c.unicode());
                if (next < 0) {
                    next = qint32(m_nodes.size());
                    m_nodes.push_back({node, c.unicode(), m_nodes[node].depth + 1});
                    insert(node, c.unicode(), next);
                }
                node = next;
            }
            m_nodes[node].ends = true;
        }
        // Nodes by depth: a node's link is made from its parent's, which is shorter and so made before.
        std::vector<qint32> first(2, 0); // where each depth starts in `order`, counted first
        for (std::size_t node = 1; node < m_nodes.size(); ++node) {
            const std::size_t depth = std::size_t(m_nodes[node].depth);
            if (first.size() < depth + 2)
                first.resize(depth + 2, 0);
            ++first[depth + 1];
        }
        std::partial_sum(first.begin(), first.end(), first.begin());
        std::vector<qint32> order(m_nodes.size() - 1);
        for (std::size_t node = 1; node < m_nodes.size(); ++node)
            order[std::size_t(first[std::size_t(m_nodes[node].depth)]++)] = qint32(node);
        for (const qint32 node : order) {
            Node& n = m_nodes[node];
            if (n.parent == 0)
                continue; // a first unit links to the root
            qint32 link = m_nodes[n.parent].link;
            qint32 target = child(link, n.unit);
            while (target < 0 && link > 0) {
                link = m_nodes[link].link;
                target = child(link, n.unit);
            }
            n.link = std::max<qint32>(target, 0);
            n.ends = n.ends || m_nodes[n.link].ends;
        }
    }

    bool anyIn(QStringView line) const {
        qint32 node = 0;
        for (const QChar c : line) {
            qint32 next = child(node, c.unicode());
            while (next < 0 && node > 0) {
                node = m_nodes[node].link;
                next = child(node, c.unicode());
            }
            node = std::max<qint32>(next, 0);
            if (m_nodes[node].ends)
                return true;
        }
        return false;
    }

private:
    struct Node {
        qint32 parent = 0;
        char16_t unit = 0;
        qint32 depth = 0;
        qint32 link = 0;
        bool ends = false;
    };
    static constexpr quint64 kEmpty = ~quint64(0);

    static quint64 key(qint32 node, char16_t unit) { return (quint64(node) << 16) | unit; }
    std::size_t home(quint64 k) const { return std::size_t((k * 0x9E3779B97F4A7C15ULL) >> 20) & m_mask; }

    qint32 child(qint32 node, char16_t unit) const {
        const quint64 k = key(node, unit);
        for (std::size_t at = home(k);; at = (at + 1) & m_mask) {
            if (m_keys[at] == k)
                return m_targets[at];
            if (m_keys[at] == kEmpty)
                return -1;
        }
    }
    void insert(qint32 node, char16_t unit, qint32 next) {
        const quint64 k = key(node, unit);
        std::size_t at = home(k);
        while (m_keys[at] != kEmpty)
            at = (at + 1) & m_mask;
        m_keys[at] = k;
        m_targets[at] = next;
    }

    std::vector<Node> m_nodes;
    std::vector<quint64> m_keys;
    std::vector<qint32> m_targets;
    std::size_t m_mask = 0;
};

/// A line's key for comparing: the line itself, or under simple case folding into `folded` without case.
/// Every line command compares without case by this rule, as a search without case does: a character is
/// never compared as two (so ß is not SS).
QStringView lineKey(QStringView line, Qt::CaseSensitivity cs, QString& folded) {
    if (cs == Qt::CaseSensitive)
        return line;
    caseFoldInto(line, folded);
    return folded;
}

/// What a line is matched against, made once from the word or the distinct lines of the second list (an
/// empty one among them a line like any other): a set of whole lines, or the words to find in one.
class LineMatcher {
public:
    LineMatcher(const std::vector<QString>& keys, bool exact, Qt::CaseSensitivity cs)
        : m_exact(exact), m_cs(cs) {
        // The empty text stands in every line that is not empty.
        m_anyNonEmpty =
            !exact && std::any_of(keys.begin(), keys.end(), [](const QString& k) { return k.isEmpty(); });
        if (exact)
            m_lines = QSet<QString>(keys.begin(), keys.end());
        else
            m_words.emplace(keys);
    }

    bool matches(QStringView line) const {
        const QStringView key = lineKey(line, m_cs, m_folded);
        if (m_exact)
            return m_lines.contains(key.toString());
        return !line.isEmpty() && (m_anyNonEmpty || m_words->anyIn(key));
    }

private:
    bool m_exact;
    Qt::CaseSensitivity m_cs;
    bool m_anyNonEmpty = false;
    QSet<QString> m_lines;
    std::optional<ManyWords> m_words;
    mutable QString m_folded;
};

/// The matcher of a second list, made once for the runs of lines a filter gives one command with one list.
std::shared_ptr<const LineMatcher> listMatcher(const QString& second, bool exact, Qt::CaseSensitivity cs,
                                               PreparedSecond* prepared) {
    const quintptr variant = (exact ? 1 : 0) | (cs == Qt::CaseSensitive ? 2 : 0);
    if (prepared && prepared->text == second.constData() && prepared->size == second.size() &&
        prepared->variant == variant)
        return std::static_pointer_cast<const LineMatcher>(prepared->value);
    std::vector<QString> keys;
    QSet<QString> distinct;
    QString folded;
    lineviews::forEachLine(second, [&](QStringView entry) {
        QString k = lineKey(entry, cs, folded).toString();
        if (!distinct.contains(k)) {
            distinct.insert(k);
            keys.push_back(std::move(k));
        }
    });
    auto matcher = std::make_shared<const LineMatcher>(keys, exact, cs);
    if (prepared)
        *prepared = {second.constData(), second.size(), variant, matcher};
    return matcher;
}

} // namespace

double leadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype from = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9')
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.mid(from, i - from), &ok);
    return ok ? value : 0;
}

bool PrepareDeleteLines(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    switch (operation) {
    case 20:
        form.sCaption = QStringLiteral("Remove Lines With This Word");
        form.sPrompt = QStringLiteral("Remove lines from the list based on user entered text.");
        break;
    case 23:
        form.sCaption = QStringLiteral("Remove Lines That Do Not Match This Word");
        form.sPrompt = QStringLiteral("Remove lines from the list that does not match the users text. ");
        break;
    case 21:
    case 25:
        form.sCaption = QStringLiteral("Remove Lines");
        form.sPrompt =
            QStringLiteral("Please select the new list and copy it into the Window's Clipboard then "
                           "press OK to continue.");
        break;
    default:
        return false;
    }
    settingsTab(form);
    if (operation == 20 || operation == 23) {
        form.bShowField1 = true;
        form.sLabel1 = QStringLiteral("Find What:");
    }
    form.bShowExactMatch = true;
    form.bShowMatchCase = true;
    return true;
}

CommandResult DeleteLines(qint32 operation, const QString& text, const InputFormRecords& answer,
                          const std::optional<QString>& second, TextBuffer& buffer,
                          PreparedSecond* prepared) {
    qint16 step = 0;
    try {
        const bool exact = answer.InputForm.bExactMatch;
        const Qt::CaseSensitivity cs = answer.InputForm.bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        std::shared_ptr<const LineMatcher> matcher;
        if (operation == 20 || operation == 23) {
            if (answer.InputForm.sField1.isEmpty())
                return CommandResult::noResult(QStringLiteral("No word was entered: no line is removed."));
            step = 2;
            if (!exact) {
                WordScan scan(answer.InputForm.sField1, cs, text);
                if (scan.usable()) {
                    step = 3;
                    return CommandResult::done(linesWithWord(text, scan, operation == 23, buffer));
                }
            }
            QString folded;
            matcher = std::make_shared<const LineMatcher>(
                std::vector<QString>{lineKey(answer.InputForm.sField1, cs, folded).toString()}, exact, cs);
        } else if (operation == 21 || operation == 25) {
            if (!second)
                return CommandResult::noResult(QStringLiteral("No text found in the clipboard"));
            if (second->isEmpty())
                return CommandResult::noResult(
                    QStringLiteral("The second list holds no lines: no line is removed."));
            step = 1;
            matcher = listMatcher(*second, exact, cs, prepared);
        } else if (operation != 19) {
            throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        }
        const std::vector<QStringView> lines = lineViews(text);
        auto matches = [&](QStringView line) { return matcher->matches(line); };

        step = 3;
        std::vector<QStringView> kept;
        kept.reserve(lines.size());
        for (const QStringView line : lines) {
            bool keep = false;
            switch (operation) {
            case 19:
                keep = !trimBlanks(line).isEmpty();
                break;
            case 20:
            case 21:
                keep = !matches(line);
                break;
            default:
                keep = matches(line);
                break;
            }
            if (keep)
                kept.push_back(line);
        }
        step = 4;
        return CommandResult::done(linesEachEnded(kept, buffer));
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "DeleteLines"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

namespace {

/// The distinct lines seen so far: open addressing over views with their hashes beside them, so a lookup is
/// one probe into a flat array in the common case and compares texts only when the hashes agree.
class LineSet {
public:
    /// Inserts `line`; false when an equal line was there already.
    bool insert(QStringView line) {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        const std::size_t hash = qHash(line, 0);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot = {line, hash, true};
                ++m_count;
                return true;
            }
            if (slot.hash == hash && slot.line == line)
                return false;
        }
    }

private:
    struct Slot {
        QStringView line;
        std::size_t hash = 0;
        bool used = false;
    };
    void grow() {
        std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, 2 * m_slots.size())));
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.used)
                for (std::size_t i = slot.hash & m_mask;; i = (i + 1) & m_mask)
                    if (!m_slots[i].used) {
                        m_slots[i] = slot;
                        break;
                    }
    }
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

} // namespace

CommandResult mnuDuplicates(const QString& text, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        step = 1;
        // Views into the text throughout: a copy of every line and a node per line would cost more than the
        // search for duplicates itself.
        const QStringView all(text);
        std::vector<QStringView> kept;
        LineSet seen;
        QString report = QStringLiteral("Lines Removed :\r\n");
        report.reserve(text.size() + text.size() / 8 + 64);
        qint64 number = 0;
        const auto visit = [&](QStringView line) {
            ++number;
            const QStringView trimmed = trimBlanks(line);
            if (!trimmed.isEmpty() && !seen.insert(trimmed)) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
                report += u" Duplicate (";
                report += QLatin1StringView(digits, end - digits);
                report += u"): ";
                report += line;
                report += kCrLf;
            } else if (!trimmed.isEmpty()) {
                kept.push_back(trimmed);
                report += trimmed;
                report += kCrLf;
            }
        };
        qsizetype from = 0;
        for (qsizetype found = all.indexOf(kCrLf); found >= 0; found = all.indexOf(kCrLf, from)) {
            visit(all.sliced(from, found - from));
            from = found + 2;
        }
        if (from < all.size() || number == 0)
            visit(all.sliced(from));
        if (number > std::numeric_limits<qint32>::max())
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        report += kCrLf;
        step = 2;
        qsizetype length = kept.empty() ? 0 : 2 * (qsizetype(kept.size()) - 1);
        for (const QStringView line : kept)
            length += line.size();
        buffer.begin(length);
        try {
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (i > 0)
                    buffer.write(kCrLf);
                buffer.write(kept[i]);
            }
        } catch (const std::exception&) {
            buffer.release();
            throw;
        }
        CommandResult done = CommandResult::done(buffer.take());
        done.report = ReportFile{QString::fromLatin1(kDupeReportName), std::move(report)};
        return done;
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "mnuDuplicates"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

namespace {

/// Whether the unit at `i` separates words: a blank, a tab or either half of a CR LF. The LF after a CR is
/// always the second half of a pair, since only an LF is ever passed over as one.
bool separatesWords(const char16_t* s, qsizetype size, qsizetype i) {
    const char16_t c = s[i];
    return c == u' ' || c == u'\t' || (c == u'\r' && i + 1 < size && s[i + 1] == u'\n') ||
           (c == u'\n' && i > 0 && s[i - 1] == u'\r');
}

/// Bit j set when the unit at i + j belongs to a word, for the 64 units from i; the bits beyond the text's
/// end are clear. Each unit is decided from itself and its neighbours alone, so a block is decided eight
/// units at a time where the vector instructions are there; a branch per unit cost more than the rest of
/// the command.
quint64 wordUnits(const char16_t* s, qsizetype size, qsizetype i) {
#if defined(__SSE2__)
    if (i > 0 && i + 65 <= size) {
        const __m128i blank = _mm_set1_epi16(' ');
        const __m128i tab = _mm_set1_epi16('\t');
        const __m128i cr = _mm_set1_epi16('\r');
        const __m128i lf = _mm_set1_epi16('\n');
        const auto separators = [&](const char16_t* p) {
            const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            return _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(unit, blank), _mm_cmpeq_epi16(unit, tab)),
                _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(unit, cr), _mm_cmpeq_epi16(next, lf)),
                             _mm_and_si128(_mm_cmpeq_epi16(unit, lf), _mm_cmpeq_epi16(previous, cr))));
        };
        quint64 separating = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t* p = s + i + 16 * k;
            const quint64 bits =
                quint16(_mm_movemask_epi8(_mm_packs_epi16(separators(p), separators(p + 8))));
            separating |= bits << (16 * k);
        }
        return ~separating;
    }
#endif
    quint64 word = 0;
    const qsizetype count = std::min<qsizetype>(64, size - i);
    for (qsizetype j = 0; j < count; ++j)
        if (!separatesWords(s, size, i + j))
            word |= quint64(1) << j;
    return word;
}

} // namespace

CommandResult KeywordList(const QString& text, TextBuffer& buffer) {
    try {
        // Splitting at every run of blanks and tabs gives the same words as collapsing each line first,
        // without a limit on the length of a line. Two passes over the text, one to measure and one to
        // write, cost less than keeping a view of every word between them.
        const char16_t* const s = QStringView(text).utf16();
        const qsizetype size = text.size();
        qsizetype length = 0;
        quint64 carried = 0; // 1 when a word runs on from the block before
        for (qsizetype i = 0; i < size; i += 64) {
            const quint64 word = wordUnits(s, size, i);
            const quint64 starts = word & ~(word << 1 | carried);
            length += std::popcount(word) + 2 * std::popcount(starts);
            carried = word >> 63;
        }
        ResultWriter result = measuredResult(buffer, length);
        // All of the measured room at once: the words are copied into it directly.
        char16_t* out = result.room(length);
        char16_t* const end = out + length;
        for (qsizetype i = 0; i < size; i += 64) {
            quint64 word = wordUnits(s, size, i);
            const bool runsOn = i + 64 < size && !separatesWords(s, size, i + 64);
            while (word != 0) {
                const int from = std::countr_zero(word);
                const int count = std::countr_zero(~(word >> from));
                const char16_t* piece = s + i + from;
                // Most words are short: one store of eight units, of which the line end or the next word
                // overwrites what is too many.
                if (count <= 8 && end - out >= 8 && size - (i + from) >= 8)
                    std::memcpy(out, piece, 8 * sizeof(char16_t));
                else
                    std::memcpy(out, piece, size_t(count) * sizeof(char16_t));
                out += count;
                if (from + count < 64 || !runsOn) {
                    *out++ = u'\r';
                    *out++ = u'\n';
                }
                word = from + count >= 64 ? 0 : word & (~quint64(0) << (from + count));
            }
        }
        Q_ASSERT(out == end);
        return CommandResult::done(result.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "KeywordList"}, e, 1, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

void PrepareCopy(qint16 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.sCaption = QStringLiteral("Repeat x Times");
    settingsTab(form);
    form.bShowField2 = true;
    form.sLabel2 = QStringLiteral("Times:");
    if (operation == 0) {
        form.bShowField1 = true;
        form.sLabel1 = QStringLiteral("Word:");
        form.sPrompt =
            QStringLiteral("Please enter the text you would like to have duplicated x number of times.");
    } else {
        form.sPrompt =
            QStringLiteral("The text in the Window's Clipboard will be duplicated x number of times.");
    }
}

CommandResult mnuCopy(qint16 operation, const QString& text, const InputFormRecords& answer,
                      TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const QString times = answer.InputForm.sField2.trimmed();
        if (times.isEmpty() || (operation == 0 && answer.InputForm.sField1.isEmpty()))
            return CommandResult::noResult();
        bool ok = false;
        const double value = QLocale::c().toDouble(times, &ok);
        if (!ok)
            return CommandResult::noResult();
        step = 1;
        if (value < 0 || std::nearbyint(value) > double(std::numeric_limits<qint32>::max()))
            throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
        const qint64 count = qint64(std::nearbyint(value));
        const QString& source = operation == 0 ? answer.InputForm.sField1 : text;
        step = 2;
        // The size is known before anything is written: a count that would need more than the program can
        // hold fails here instead of in the middle of taking the memory.
        if (source.size() > 0 && count > kLargestRepeat / source.size())
            throw Failure(errors::kOutOfMemory, QStringLiteral("Out of memory"));
        const qsizetype size = count * source.size();
        if (size > buffer.capacity())
            buffer.allocate(size);
        step = 3;
        buffer.begin(size);
        for (qint64 i = 0; i < count; ++i)
            buffer.write(source);
        return CommandResult::done(buffer.take());
    } catch (const std::exception& e) {
        buffer.release();
        logFailure(LogSite{kModule, "mnuCopy"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

void PrepareSort(InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    form.sCaption = QStringLiteral("Sort");
    settingsTab(form);
    form.bShowOptions = true;
    form.sOption1Caption = QStringLiteral("Numeric");
    form.sOption2Caption = QStringLiteral("Alphanumeric");
    form.bOption1 = false;
    form.bShowReverse = true;
    form.bShowField2 = true;
    form.sLabel2 = QStringLiteral("Column:");
    form.sField2 = QStringLiteral("1");
    form.sPrompt = QStringLiteral("Enter starting column position ");
}

qsizetype SortColumn(const InputFormRecords& answer) {
    bool ok = false;
    const double value = QLocale::c().toDouble(answer.InputForm.sField2.trimmed(), &ok);
    if (!ok)
        throw Failure(errors::kTypeMismatch, QStringLiteral("Type mismatch"));
    const double rounded = std::nearbyint(value);
    if (rounded > std::numeric_limits<qint32>::max() || rounded < std::numeric_limits<qint32>::min())
        throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
    if (rounded < 0)
        throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
    return std::max<qsizetype>(qsizetype(rounded), 1);
}

CommandResult mnuSortAlphanumeric(const QString& text, const InputFormRecords& answer, TextBuffer& buffer) {
    qint16 step = 0;
    try {
        const qsizetype column = SortColumn(answer);
        step = 1;
        const bool reverse = answer.InputForm.bReverse;
        std::vector<SortKey> keys;
        keys.reserve(lineFeeds(text) + 1);
        eachLine(text, [&](QStringView line) { keys.emplace_back(line, column, qint32(keys.size())); });
        step = 2;
        if (answer.InputForm.bOption1) {
            std::vector<double> numbers(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                numbers[i] = leadingNumber(keys[i].whole().sliced(keys[i].keyAt));
            std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
                return reverse ? numbers[b.line] < numbers[a.line] : numbers[a.line] < numbers[b.line];
            });
        } else {
            // The line number decides between equal keys, which makes the fast unstable sort keep their
            // order.
            std::sort(keys.begin(), keys.end(), [reverse](const SortKey& a, const SortKey& b) {
                const int c = reverse ? SortKey::compare(b, a) : SortKey::compare(a, b);
                return c != 0 ? c < 0 : a.line < b.line;
            });
        }
        step = 3;
        qsizetype length = 2 * (qsizetype(keys.size()) - 1);
        for (const SortKey& key : keys)
            length += key.size;
        ResultWriter result = measuredResult(buffer, length);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0)
                result.lineEnd();
            result.write(keys[i].whole());
        }
        return CommandResult::done(result.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "mnuSortAlphanumeric"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

void PrepareAddToSentence(qint32 operation, InputFormRecords& records) {
    InputFormSettings& form = records.InputForm;
    EnumListSettings& list = records.MainList;
    form.bShowTabs = true;
    form.bTabSettings = true;
    form.bTabFirstList = true;
    form.bShowField1 = true;
    form.sLabel1 = QStringLiteral("Insert");
    form.sPrompt = QStringLiteral("Please enter the text you would like to have added.");
    form.sCaption = QStringLiteral("Add to Sentence...");
    form.bShowEnumeration = true;
    form.bEnumeration = false;
    form.bShowRepeat = false;
    list.sPattern = QStringLiteral("##");
    list.lStart = 1;
    list.lEnd = 20;
    list.lStep = 1;
    list.iOutWidth = 1;
    list.bListRepeat = false;
    if (operation == 30 || operation == 31)
        list.bShowListRepeat = true;
    if (operation == 32 || operation == 33) {
        form.sLabel1 = operation == 32 ? QStringLiteral("Start Text:") : QStringLiteral("End Text:");
        form.sPrompt = operation == 32
                           ? QStringLiteral("Please enter the text every sentence must start with.")
                           : QStringLiteral("Please enter the text every sentence must end with.");
        form.sCaption = QStringLiteral("Complete Sentence");
        form.bTabFirstList = false;
        form.bShowEnumeration = false;
    }
}

CommandResult AddToSentence(qint32 operation, const QString& text, const InputFormRecords& answer,
                            WorkBuffers& buffers) {
    qint16 step = 0;
    try {
        const QString& t = answer.InputForm.sField1;
        const EnumListSettings& list = answer.MainList;
        const bool numbered = answer.InputForm.bEnumeration;
        if (t.isEmpty() && !numbered)
            return CommandResult::noResult(
                QStringLiteral("No text was entered: the text is left as it was."));
        if (numbered && list.sPattern.isEmpty())
            return CommandResult::noResult(
                QStringLiteral("No pattern was entered: the text is left as it was."));
        step = 1;
        const std::vector<QStringView> lines = lineViews(text);
        qint64 k = qint64(list.lStart) - list.lStep;
        const qsizetype replaceCapacity = buffers.replace.capacity();
        ResultWriter result(buffers.text, text.size() + qsizetype(lines.size()) * (t.size() + 2));
        // Each line with its text is put together in one reused string, then written on.
        QString added;
        for (const QStringView line : lines) {
            if (trimBlanks(line).isEmpty())
                continue;
            added.resize(0);
            switch (operation) {
            case 30:
                added.append(t).append(line);
                break;
            case 31:
                added.append(line).append(t);
                break;
            case 32: {
                const QStringView rest = withoutLeadingBlanks(line);
                if (rest.startsWith(t, Qt::CaseInsensitive)) {
                    added.append(rest);
                    break;
                }
                // The longest end of the text that the line already starts with is not written twice.
                qsizetype overlap = std::min(t.size() - 1, rest.size());
                while (overlap > 0 &&
                       QStringView(t).right(overlap).compare(rest.left(overlap), Qt::CaseInsensitive) != 0)
                    --overlap;
                added.append(QStringView(t).left(t.size() - overlap)).append(rest);
                break;
            }
            case 33: {
                const QStringView rest = withoutTrailingBlanks(line);
                if (rest.endsWith(t, Qt::CaseInsensitive)) {
                    added.append(rest);
                    break;
                }
                qsizetype overlap = std::min(t.size() - 1, rest.size());
                while (overlap > 0 &&
                       QStringView(t).left(overlap).compare(rest.right(overlap), Qt::CaseInsensitive) != 0)
                    --overlap;
                added.append(rest).append(QStringView(t).mid(overlap));
                break;
            }
            default:
                throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
            }
            if (numbered) {
                k += list.lStep;
                if (list.bListRepeat && k > list.lEnd)
                    k = list.lStart;
                if (k > std::numeric_limits<qint32>::max() || k < std::numeric_limits<qint32>::min())
                    throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
                const QString number = FormatNumZero(qint32(k), list.iOutWidth);
                const QString& pattern = list.sPattern;
                qsizetype at = added.indexOf(pattern, 0, Qt::CaseSensitive);
                if (at < 0) {
                    // As ReplaceWildCard does: a line without the pattern loses its outer blanks.
                    result.write(trimBlanks(QStringView(added)));
                } else if (added.size() + added.size() / pattern.size() * number.size() > replaceCapacity) {
                    // A line that might outgrow the replace buffer goes through it, to fail as it would.
                    bool found = false;
                    const std::optional<QString> replaced =
                        ReplaceWildCard(added, pattern, number, found, buffers.replace);
                    if (!replaced)
                        return CommandResult::failed();
                    result.write(*replaced);
                } else {
                    qsizetype from = 0;
                    for (; at >= 0; at = added.indexOf(pattern, from, Qt::CaseSensitive)) {
                        result.write(QStringView(added).sliced(from, at - from));
                        result.write(number);
                        from = at + pattern.size();
                    }
                    result.write(QStringView(added).sliced(from));
                }
            } else {
                result.write(added);
            }
            result.lineEnd();
        }
        step = 2;
        return CommandResult::done(result.take());
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "AddToSentence"}, e, step, errors::kOutOfMemory);
    }
    return CommandResult::failed();
}

} // namespace mivora
