/*
 * Compares up to ten lists of lines and writes a text report of which lines they share. add splits
 * each text into item positions with splitItems and keeps the text. distinct runs every item of
 * every list, in list order, through one open-addressing table keyed on the item as the options
 * trim and fold it, and gives each distinct item a mask of the lists it occurs in. analyse hands
 * those items to Report, which groups them by mask and writes the report twice through one
 * template: first into Measure to learn its exact length, then into the buffer after the last
 * list's text.
 */
#include "text/compare/ListCompare.h"

#include "common/ErrorLog.h"

#include <QHashFunctions>
#include <bit>

namespace mivora::compare {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Room for every mask: lists set bits 1 to kMaxLists, so the mask of all ten lists is 2^11 - 2 =
// 2046, below 2^11 = 2048, and bit 0 is never set.
constexpr qsizetype kMaskCount = qsizetype(1) << (ListCompare::kMaxLists + 1);

// Strips only U+0020 spaces, so tabs count as content; a view of spaces alone gives an empty view.
QStringView trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.sliced(first, last - first);
}

// One character at a time under simple case folding, the rule of every line command without case, so that
// no item is copied to be compared. ASCII, nearly every line of a real list, stays out of the Unicode tables.
char32_t nextFolded(const char16_t*& p, const char16_t* end) {
    const char16_t unit = *p++;
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char32_t(unit + 0x20) : char32_t(unit);
    char32_t code = unit;
    // A high surrogate followed by a low one is read as one code point, consuming both units; an
    // unpaired surrogate is folded as its own value.
    if (QChar::isHighSurrogate(unit) && p != end && QChar::isLowSurrogate(*p))
        code = QChar::surrogateToUcs4(unit, *p++);
    return QChar::toCaseFolded(code);
}

// Spreads every bit over the whole word, so the low bits, which alone pick a slot in distinct,
// depend on the whole hash.
quint64 mix(quint64 h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// FNV-1a over the same folded code points that foldedEqual compares, so any two keys it calls
// equal hash alike, whatever their case or their length in UTF-16 units.
quint64 foldedHash(QStringView key) {
    quint64 h = 0xcbf29ce484222325ULL;
    const char16_t* p = key.utf16();
    const char16_t* end = p + key.size();
    while (p != end)
        h = (h ^ nextFolded(p, end)) * 0x100000001b3ULL;
    return mix(h);
}

bool foldedEqual(QStringView a, QStringView b) {
    const char16_t* p = a.utf16();
    const char16_t* pEnd = p + a.size();
    const char16_t* q = b.utf16();
    const char16_t* qEnd = q + b.size();
    while (p != pEnd && q != qEnd)
        if (nextFolded(p, pEnd) != nextFolded(q, qEnd))
            return false;
    return p == pEnd && q == qEnd;
}

quint32 listBit(qsizetype list) {
    return quint32(1) << (list + 1);
}

/// What the report is written to: once to measure it, once into the buffer.
struct Measure {
    qsizetype size = 0;
    void operator()(QStringView text) { size += text.size(); }
};

struct Write {
    TextBuffer& buffer;
    void operator()(QStringView text) { buffer.write(text); }
};

// Groups distinct items for writing. m_byMask[mask] holds item indices in first-occurrence order,
// and m_combinations holds each mask of two or more lists, short of all of them, in the order its
// first item appears. It keeps references to the lists and items, so both must outlive it.
class Report {
public:
    Report(const ListCompare& compare, const std::vector<DistinctItem>& items)
        : m_lists(compare.lists()), m_items(items), m_all(compare.allListsMask()) {
        for (quint32 i = 0; i < quint32(items.size()); ++i) {
            std::vector<quint32>& bucket = m_byMask[items[i].mask];
            // A mask is recorded only when its bucket is first filled, so each appears once; masks
            // of one list, and the mask of all lists, have sections of their own.
            if (bucket.empty() && m_all != items[i].mask && std::popcount(items[i].mask) > 1)
                m_combinations.push_back(items[i].mask);
            bucket.push_back(i);
        }
    }

    // Everything goes through out, so the Measure pass and the Write pass produce the same
    // characters; output that depended on Out would break the size check in analyse.
    template <typename Out> void write(Out& out) const {
        const QString dashes = QString(40, QLatin1Char('-')) + kCrLf;
        auto line = [&out](QStringView text) {
            out(text);
            out(kCrLf);
        };
        auto emptyLines = [&out](int count) {
            for (int i = 0; i < count; ++i)
                out(kCrLf);
        };
        auto number = [](qsizetype n) { return QString::number(n); };

        const std::vector<quint32>& common = bucket(m_all);
        line(QString(QStringLiteral("Total Distinct Items :") + number(qsizetype(m_items.size()))));
        out(dashes);
        line(u"Items Common to all:");
        for (quint32 i : common)
            line(m_items[i].text);
        emptyLines(1);
        line(QString(QStringLiteral("Total Common Items :") + number(qsizetype(common.size()))));
        out(dashes);
        emptyLines(4);

        for (qsizetype l = 0; l < qsizetype(m_lists.size()); ++l) {
            const QString& name = m_lists[l].name;
            const std::vector<quint32>& only = bucket(listBit(l));
            line(QString(QStringLiteral("Items Only found in :") + name));
            for (quint32 i : only)
                line(m_items[i].text);
            emptyLines(1);
            if (!only.empty())
                line(QString(QStringLiteral("Total Distinct Items for :") + name + QStringLiteral(" (") +
                             number(qsizetype(only.size())) + QStringLiteral(")")));
            out(dashes);
        }
        emptyLines(13);

        for (quint32 mask : m_combinations) {
            QString heading = QStringLiteral("Items Found Only in :");
            const char* separator = "";
            // Names the lists in list order, the first after a space and the rest after a comma
            // and a space: mask 2 | 8 over lists A, B, C gives " A, C".
            for (qsizetype l = 0; l < qsizetype(m_lists.size()); ++l)
                if (mask & listBit(l)) {
                    heading += QLatin1String(separator) + QLatin1Char(' ') + m_lists[l].name;
                    separator = ",";
                }
            line(heading);
            const std::vector<quint32>& shared = bucket(mask);
            for (quint32 i : shared)
                line(m_items[i].text);
            emptyLines(1);
            line(QString(QStringLiteral("Total : ") + number(qsizetype(shared.size()))));
            out(dashes);
        }
        emptyLines(3);

        for (qsizetype l = 0; l < qsizetype(m_lists.size()); ++l) {
            const QString& name = m_lists[l].name;
            const quint32 bit = listBit(l);
            line(QString(QStringLiteral("Items NOT Found in  :") + name));
            qsizetype missing = 0;
            for (const DistinctItem& item : m_items)
                if (!(item.mask & bit)) {
                    line(item.text);
                    ++missing;
                }
            emptyLines(1);
            if (missing > 0)
                line(QString(QStringLiteral("Total Items Missing :") + name + QStringLiteral(" (") +
                             number(missing) + QStringLiteral(")")));
            else
                emptyLines(1);
            out(dashes);
        }
        emptyLines(3);
    }

private:
    const std::vector<quint32>& bucket(quint32 mask) const {
        static const std::vector<quint32> none;
        return mask < m_byMask.size() ? m_byMask[mask] : none;
    }

    const std::vector<ComparedList>& m_lists;
    const std::vector<DistinctItem>& m_items;
    quint32 m_all;
    std::vector<std::vector<quint32>> m_byMask = std::vector<std::vector<quint32>>(kMaskCount);
    std::vector<quint32> m_combinations;
};

} // namespace

// Takes the caller's string because the CR LF appended here belongs to the text that the positions
// index, and add stores that same string. Example: "a\r\n  \r\nb" becomes "a\r\n  \r\nb\r\n" and
// gives items {0, 1} and {7, 1}; the line of spaces is skipped. A bare CR or LF does not end an
// item.
std::vector<ComparedList::Item> ListCompare::splitItems(QString& text) {
    if (!text.endsWith(kCrLf))
        text += kCrLf;
    std::vector<ComparedList::Item> items;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype end = all.indexOf(kCrLf); end >= 0; end = all.indexOf(kCrLf, start)) {
        if (!trimBlanks(all.sliced(start, end - start)).isEmpty())
            items.push_back({start, end - start});
        start = end + 2;
    }
    return items;
}

bool ListCompare::add(const QString& name, QString text) {
    if (qsizetype(m_lists.size()) >= kMaxLists)
        return false;
    std::vector<ComparedList::Item> items = splitItems(text);
    if (items.empty())
        return false;
    m_lists.push_back({name, std::move(text), std::move(items)});
    return true;
}

quint32 ListCompare::allListsMask() const {
    quint32 mask = 0;
    for (qsizetype l = 0; l < qsizetype(m_lists.size()); ++l)
        mask |= listBit(l);
    return mask;
}

std::vector<DistinctItem> ListCompare::distinct(const CompareOptions& options) const {
    std::size_t total = 0;
    for (const ComparedList& list : m_lists)
        total += list.items.size();
    // Open addressing at most half full; a slot holds an entry's number + 1, 0 when free.
    std::size_t capacity = 16;
    // A power of two, so hash & (capacity - 1) picks a slot, and at least twice the item count, so
    // probing always meets a free slot. Example: 20 items need 40, so 16 grows to 32, then 64.
    while (capacity < 2 * total)
        capacity *= 2;
    std::vector<quint32> table(capacity, 0);
    // Kept apart from items, because the key may be the trimmed view, while the item keeps the
    // untrimmed first occurrence that the report prints.
    struct Key {
        QStringView text;
        quint64 hash;
    };
    std::vector<Key> keys;
    std::vector<DistinctItem> items;
    keys.reserve(total);
    items.reserve(total);

    for (qsizetype l = 0; l < qsizetype(m_lists.size()); ++l) {
        const ComparedList& list = m_lists[l];
        const quint32 bit = listBit(l);
        for (std::size_t n = 0; n < list.items.size(); ++n) {
            const QStringView item = list.item(n);
            const QStringView key = options.trim ? trimBlanks(item) : item;
            // The hash and the equality test below must follow the same rule, either exact or
            // folded, or equal keys would start in different probe chains.
            const quint64 hash = options.matchCase ? mix(qHash(key)) : foldedHash(key);
            std::size_t slot = hash & (capacity - 1);
            for (;; slot = (slot + 1) & (capacity - 1)) {
                if (table[slot] == 0) {
                    table[slot] = quint32(items.size() + 1);
                    keys.push_back({key, hash});
                    items.push_back({item, bit});
                    break;
                }
                const quint32 index = table[slot] - 1;
                const Key& other = keys[index];
                if (other.hash == hash &&
                    (options.matchCase ? other.text == key : foldedEqual(other.text, key))) {
                    items[index].mask |= bit;
                    break;
                }
            }
        }
    }
    return items;
}

// Measuring first lets the capacity check throw before the buffer is begun. items is declared
// before report because Report refers to it.
QString ListCompare::analyse(const CompareOptions& options, TextBuffer& buffer) const {
    const std::vector<DistinctItem> items = distinct(options);
    const Report report(*this, items);
    const QString& lastList = m_lists.empty() ? QString() : m_lists.back().text;
    Measure measure;
    report.write(measure);
    const qsizetype size = lastList.size() + measure.size;
    if (size > buffer.capacity())
        throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
    buffer.begin(size);
    try {
        Write write{buffer};
        write(lastList);
        report.write(write);
    } catch (const std::exception&) {
        buffer.release();
        throw;
    }
    return buffer.take();
}

} // namespace mivora::compare
