#include "text/commands/WholeTextBytes.h"

#include "common/ErrorLog.h"
#include "platform/HeapTrim.h"
#include "text/commands/LineListCommands.h"

#include <QHashFunctions>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace mivora {

namespace {

/// Places in the held bytes are 32-bit: a text beyond that takes the decoded road, which has its own limits.
constexpr qint64 kLargestText = std::numeric_limits<quint32>::max() - 1;

/// Room taken for a held text of a size not known beforehand (a pipe): only the pages written to are taken
/// from the system, and a block this large is mapped on its own, so that growing it moves no byte. Grown in
/// the heap from small, each step would copy the text and keep the freed copy in the filter's heap.
constexpr qint64 kRoomForAnUnknownSize = qint64(64) << 20;

/// Room for the bytes of a text of `expectedSize` (0: unknown).
void makeRoom(QByteArray& bytes, qint64 expectedSize) {
    const qint64 room = expectedSize > 0 ? expectedSize : kRoomForAnUnknownSize;
    if (room > kLargestText)
        return;
    try {
        bytes.reserve(room);
    } catch (const std::bad_alloc&) {
        // Where so much cannot even be reserved (a limit on the address space), the text grows as it comes.
    }
}

/// The result leaves in pieces of this size: one write per piece, not one per line.
class PieceWriter {
public:
    explicit PieceWriter(const LinesOnBytes::Writer& write) : m_write(write) { m_piece.reserve(kPiece); }
    void put(const char* bytes, qsizetype size) {
        if (!m_ok)
            return;
        if (m_piece.size() + size > kPiece) {
            flush();
            if (size >= kPiece) {
                m_ok = m_write(QByteArrayView(bytes, size));
                return;
            }
        }
        m_piece.append(bytes, size);
    }
    void lineEnd() { put("\n", 1); }
    /// Whether every byte went out.
    bool flush() {
        if (m_ok && !m_piece.isEmpty())
            m_ok = m_write(m_piece);
        m_piece.resize(0);
        return m_ok;
    }

private:
    static constexpr qsizetype kPiece = qsizetype(1) << 16;
    const LinesOnBytes::Writer& m_write;
    QByteArray m_piece;
    bool m_ok = true;
};

/// Calls `each(offset, size)` for the lines of bytes as the line list has them: the parts before each LF
/// (a CR before it belongs to the line end), the part after the last LF only when it is not empty, and the
/// whole text, even the empty one, when it holds no LF.
template <typename Each> void eachLineOfBytes(QByteArrayView text, Each&& each) {
    const char* const data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    bool any = false;
    while (start < size) {
        const auto* lf = static_cast<const char*>(std::memchr(data + start, '\n', size_t(size - start)));
        if (!lf)
            break;
        const qsizetype at = lf - data;
        const qsizetype end = at > start && data[at - 1] == '\r' ? at - 1 : at;
        each(start, end - start);
        any = true;
        start = at + 1;
    }
    if (!any || start < size)
        each(start, size - start);
}

qsizetype lineFeedsIn(QByteArrayView text) {
    qsizetype count = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            break;
        ++count;
        p = lf + 1;
    }
    return count;
}

/// Where the key from `column` (counted in characters from 1) starts in a line of UTF-8 bytes.
qsizetype keyStart(const char* line, qsizetype size, qsizetype column) {
    qsizetype at = 0;
    for (qsizetype n = column - 1; n > 0 && at < size; --n) {
        ++at;
        while (at < size && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

/// The number the key starts with, read by the same rule as on the decoded text: only ASCII takes part in
/// it, so its bytes are its characters.
double leadingNumberOfBytes(const char* key, qsizetype size) {
    qsizetype end = 0;
    while (end < size && key[end] == ' ')
        ++end;
    if (end < size && (key[end] == '-' || key[end] == '+'))
        ++end;
    while (end < size && ((key[end] >= '0' && key[end] <= '9') || key[end] == '.'))
        ++end;
    char16_t units[64];
    if (end <= qsizetype(std::size(units))) {
        std::copy(key, key + end, units);
        return leadingNumber(QStringView(units, end));
    }
    return leadingNumber(QString::fromLatin1(key, end));
}

class Sort final : public LinesOnBytes {
public:
    Sort(qsizetype column, bool numeric, bool reverse, qint64 expectedSize)
        : m_column(column), m_numeric(numeric), m_reverse(reverse) {
        makeRoom(m_text, expectedSize);
    }

    void add(QByteArrayView lines) override {
        if (!m_numeric)
            noteWideCharacters(lines);
        m_text.append(lines);
    }

    Finish finish(const Writer& write, QByteArray& text) override {
        if (m_text.size() > kLargestText || (!m_numeric && m_aboveFFFF && m_fromE000))
            return decline(text);
        if (m_numeric)
            return written(write, byNumbers());
        return written(write, byBytes());
    }

private:
    /// A line with the first sixteen bytes of its key, big-endian, so that most comparisons are of numbers
    /// held together, not of lines spread over the text.
    struct Key {
        quint64 head[2] = {};
        quint32 start = 0;
        quint32 size = 0;
    };
    struct Number {
        double value = 0;
        quint32 start = 0;
        quint32 size = 0;
    };

    /// Notes the lead bytes of characters above U+FFFF (F0 to F4) and of U+E000 to U+FFFF (EE, EF): the
    /// only characters whose UTF-8 order and UTF-16 order differ.
    void noteWideCharacters(QByteArrayView bytes) {
        const char* const data = bytes.data();
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size; ++i) {
            quint64 eight = 0;
            while (i + 8 <= size && (std::memcpy(&eight, data + i, 8), (eight & 0x8080808080808080u) == 0))
                i += 8;
            if (i == size)
                break;
            const auto b = static_cast<unsigned char>(data[i]);
            m_aboveFFFF |= b >= 0xF0;
            m_fromE000 |= b == 0xEE || b == 0xEF;
        }
    }

    Finish decline(QByteArray& text) {
        text = std::exchange(m_text, QByteArray());
        return Finish::Declined;
    }

    template <typename Each> void eachKey(Each&& each) const {
        const char* const data = m_text.constData();
        eachLineOfBytes(m_text, [&](qsizetype start, qsizetype size) {
            const char* line = data + start;
            each(quint32(start), quint32(size), keyStart(line, size, m_column));
        });
    }

    /// Where the key starts in its line: found again where it is needed rather than held for every line.
    qsizetype keyAt(const Key& key) const {
        return m_column == 1 ? 0 : keyStart(m_text.constData() + key.start, key.size, m_column);
    }

    std::vector<Key> byBytes() const {
        std::vector<Key> keys;
        keys.reserve(lineFeedsIn(m_text) + 1);
        const char* const data = m_text.constData();
        eachKey([&](quint32 start, quint32 size, qsizetype keyAt) {
            uchar head[16] = {};
            std::memcpy(head, data + start + keyAt, size_t(std::min<qsizetype>(16, size - keyAt)));
            keys.push_back({{qFromBigEndian<quint64>(head), qFromBigEndian<quint64>(head + 8)}, start, size});
        });
        const auto compare = [&](const Key& a, const Key& b) {
            for (int i = 0; i < 2; ++i)
                if (a.head[i] != b.head[i])
                    return a.head[i] < b.head[i] ? -1 : 1;
            // Equal heads: a key shorter than the head was padded with zeros, which a longer one may hold.
            const qsizetype aAt = keyAt(a);
            const qsizetype bAt = keyAt(b);
            const qsizetype aSize = a.size - aAt;
            const qsizetype bSize = b.size - bAt;
            if (aSize > 16 && bSize > 16)
                if (const int c = std::memcmp(data + a.start + aAt + 16, data + b.start + bAt + 16,
                                              size_t(std::min(aSize, bSize) - 16)))
                    return c < 0 ? -1 : 1;
            return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
        };
        // Equal keys keep the order of their lines, which is the order of their places in the text.
        std::sort(keys.begin(), keys.end(), [&, reverse = m_reverse](const Key& a, const Key& b) {
            const int c = reverse ? compare(b, a) : compare(a, b);
            return c != 0 ? c < 0 : a.start < b.start;
        });
        return keys;
    }

    std::vector<Number> byNumbers() const {
        std::vector<Number> numbers;
        numbers.reserve(lineFeedsIn(m_text) + 1);
        const char* const data = m_text.constData();
        eachKey([&](quint32 start, quint32 size, qsizetype keyAt) {
            numbers.push_back({leadingNumberOfBytes(data + start + keyAt, size - keyAt), start, size});
        });
        // No key is NaN: ordering equal numbers by their places is the stable sort the decoded road does.
        std::sort(numbers.begin(), numbers.end(), [reverse = m_reverse](const Number& a, const Number& b) {
            if (reverse ? b.value < a.value : a.value < b.value)
                return true;
            if (reverse ? a.value < b.value : b.value < a.value)
                return false;
            return a.start < b.start;
        });
        return numbers;
    }

    template <typename Line> Finish written(const Writer& write, const std::vector<Line>& lines) const {
        PieceWriter out(write);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out.lineEnd();
            out.put(m_text.constData() + lines[i].start, lines[i].size);
        }
        return out.flush() ? Finish::Written : Finish::Refused;
    }

    qsizetype m_column;
    bool m_numeric;
    bool m_reverse;
    QByteArray m_text;
    bool m_aboveFFFF = false;
    bool m_fromE000 = false;
};

/// The distinct lines, trimmed of blanks, each followed by a LF in the order they first came: that is the
/// result itself, and the set of lines seen is places in it.
class Duplicates final : public LinesOnBytes {
public:
    explicit Duplicates(qint64 expectedSize) {
        // Only the pages written to are taken from the system, so the room for the whole input costs nothing
        // where most lines repeat, and saves copying the kept lines as they grow.
        makeRoom(m_kept, expectedSize);
    }

    void add(QByteArrayView lines) override {
        const char* const data = lines.data();
        eachLineOfBytes(lines, [&](qsizetype start, qsizetype size) {
            if (++m_lines > std::numeric_limits<qint32>::max())
                throw Failure(errors::kOverflow, QStringLiteral("Overflow"));
            const char* line = data + start;
            while (size > 0 && *line == ' ') {
                ++line;
                --size;
            }
            while (size > 0 && line[size - 1] == ' ')
                --size;
            if (size > 0)
                insert(line, size);
        });
    }

    Finish finish(const Writer& write, QByteArray&) override {
        if (m_kept.isEmpty())
            return Finish::Written;
        return write(QByteArrayView(m_kept).chopped(1)) ? Finish::Written : Finish::Refused;
    }

private:
    struct Slot {
        quint32 at = kFree;
        quint32 hash = 0;
    };
    static constexpr quint32 kFree = std::numeric_limits<quint32>::max();

    void insert(const char* line, qsizetype size) {
        if (4 * (m_count + 1) > 3 * m_slots.size())
            grow();
        const auto hash = quint32(qHash(QByteArrayView(line, size), 0));
        const char* const kept = m_kept.constData();
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.at == kFree) {
                if (m_kept.size() + size + 1 > kLargestText)
                    throw Failure(errors::kOutOfMemory, QStringLiteral("Out of memory"));
                slot = {quint32(m_kept.size()), hash};
                m_kept.append(line, size);
                m_kept.append('\n');
                ++m_count;
                return;
            }
            // A kept line is followed by its LF, which no line holds: equal bytes up to it are equal lines.
            if (slot.hash == hash && slot.at + size < m_kept.size() && kept[slot.at + size] == '\n' &&
                std::memcmp(kept + slot.at, line, size_t(size)) == 0)
                return;
        }
    }

    void grow() {
        std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(1024, 2 * m_slots.size())));
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.at != kFree)
                for (std::size_t i = slot.hash & m_mask;; i = (i + 1) & m_mask)
                    if (m_slots[i].at == kFree) {
                        m_slots[i] = slot;
                        break;
                    }
        // The filter keeps freed blocks for reuse, but nothing reuses a table half the size of the next: its
        // pages go back, or every table the set ever had would stay resident beside the last.
        old = std::vector<Slot>();
        platform::trimFreeHeap();
    }

    QByteArray m_kept;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    qint64 m_lines = 0;
};

} // namespace

std::unique_ptr<LinesOnBytes> SortOnBytes(const InputFormRecords& answer, qint64 expectedSize) {
    qsizetype column = 1;
    try {
        column = SortColumn(answer);
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::make_unique<Sort>(column, answer.InputForm.bOption1, answer.InputForm.bReverse, expectedSize);
}

std::unique_ptr<LinesOnBytes> DuplicatesOnBytes(bool reportWanted, qint64 expectedSize) {
    if (reportWanted)
        return nullptr;
    return std::make_unique<Duplicates>(expectedSize);
}

} // namespace mivora
