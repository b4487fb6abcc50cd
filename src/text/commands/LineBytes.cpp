#include "text/commands/LineBytes.h"

#include "text/CommandKeys.h"
#include "text/SimpleCommands.h"

#include <QString>
#include <QStringDecoder>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivora {

namespace {

// The runs of ASCII that most texts are go sixteen bytes at a time: a byte at a time they took half of a
// filter's time, more than the tool it is measured against took for all of its work.

bool isAscii(const char* from, const char* to) {
    unsigned char seen = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; to - from >= 16; from += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    for (const char* p = from; p < to; ++p)
        seen |= static_cast<unsigned char>(*p);
    return seen < 0x80;
}

/// A letter of one case made the other: `from` is 'a' or 'A'.
template <char From> void shiftLetters(const char* in, const char* end, char* to) {
#if defined(__SSE2__)
    // A byte less `From` plus 0x80 is below 0x80 + 26 as a signed byte exactly when it is one of the letters.
    const __m128i shift = _mm_set1_epi8(char(0x80 - From));
    const __m128i limit = _mm_set1_epi8(char(0x80 + 26 - 0x100));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; end - in >= 16; in += 16, to += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i letters = _mm_cmplt_epi8(_mm_add_epi8(bytes, shift), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_xor_si128(bytes, _mm_and_si128(letters, caseBit)));
    }
#endif
    for (; in < end; ++in, ++to) {
        const auto c = static_cast<unsigned char>(*in);
        *to = static_cast<unsigned char>(c - From) < 26 ? char(c ^ 0x20) : char(c);
    }
}

/// Lower case, each word's first character upper case; blanks, tabs, line ends and NUL separate words.
void properLetters(const char* in, const char* end, char* to) {
    bool wordStart = true;
    for (; in < end; ++in, ++to) {
        auto c = static_cast<unsigned char>(*in);
        if (c == 0 || c == ' ' || (c >= 9 && c <= 13)) {
            wordStart = true;
        } else {
            const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 26;
            if (letter)
                c = wordStart ? (c & ~0x20) : (c | 0x20);
            wordStart = false;
        }
        *to = char(c);
    }
}

/// A line in the middle of the text: a byte order mark at its start is a character of it, as it is to the
/// decoder of the whole text (which drops one at the start of the text alone).
QString decodeLine(QByteArrayView line) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

template <typename Shift, typename General>
void changeLines(QByteArrayView lines, QByteArray& out, Shift shift, General general) {
    const char* p = lines.data();
    const char* const end = p + lines.size();
    qsizetype at = out.size();
    // Most runs are ASCII without a CR: one pass over all of their lines at once.
    if (isAscii(p, end) && !std::memchr(p, '\r', size_t(end - p))) {
        out.resize(at + lines.size());
        shift(p, end, out.data() + at);
        return;
    }
    // An ASCII line keeps its length, and a line end loses at most its CR: the run's size is enough unless a
    // decoded line grows.
    out.resize(at + lines.size());
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* next = lf ? lf + 1 : end;
        // A CR before a LF is part of the line end, which leaves as a LF alone; any other CR is a character.
        const char* contentEnd = lf ? (lf > p && lf[-1] == '\r' ? lf - 1 : lf) : end;
        if (isAscii(p, contentEnd)) {
            shift(p, contentEnd, out.data() + at);
            at += contentEnd - p;
        } else {
            const QByteArray changed = general(decodeLine(QByteArrayView(p, contentEnd - p))).toUtf8();
            out.resize(at + changed.size() + (end - contentEnd));
            std::memcpy(out.data() + at, changed.constData(), size_t(changed.size()));
            at += changed.size();
        }
        if (lf)
            out[at++] = '\n';
        p = next;
    }
    out.resize(at);
}

/// Whether the byte at `p` ends a line's text: a LF, or the CR of a CR LF.
inline bool endsText(const char* p, const char* end) {
    return *p == '\n' || (*p == '\r' && p + 1 < end && p[1] == '\n');
}

} // namespace

void ChangeCaseOfLineBytes(qint32 key, QByteArrayView lines, QByteArray& out) {
    switch (key) {
    case textkeys::kUpperCase:
        changeLines(lines, out, shiftLetters<'a'>, ToUpperCase);
        break;
    case textkeys::kLowerCase:
        changeLines(lines, out, shiftLetters<'A'>, ToLowerCase);
        break;
    default:
        changeLines(lines, out, properLetters, ToProperCase);
        break;
    }
}

void WordsToLinesOfLineBytes(QByteArrayView lines, QByteArray& out) {
    const char* const s = lines.data();
    const qsizetype size = lines.size();
    const qsizetype at = out.size();
    // Each word takes the place of the separator after it, the last one perhaps of none.
    out.resize(at + size + 1);
    char* o = out.data() + at;
    qsizetype wordStart = -1; // the word being read, which may run on over blocks
    auto wordEnds = [&](qsizetype end) {
        std::memcpy(o, s + wordStart, size_t(end - wordStart));
        o += end - wordStart;
        *o++ = '\n';
        wordStart = -1;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Blocks of 64 bytes, each byte decided from itself and the next as a separator or not; a bit is set
    // wherever a word starts or ends.
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 65 <= size; i += 64) {
        quint64 separating = 0;
        for (int k = 0; k < 4; ++k) {
            const char* p = s + i + 16 * k;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i separator = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, tab)),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf),
                             _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf))));
            separating |= quint64(quint16(_mm_movemask_epi8(separator))) << (16 * k);
        }
        const quint64 word = ~separating;
        quint64 changes = word ^ (word << 1 | (wordStart >= 0 ? 1 : 0));
        while (changes != 0) {
            const qsizetype where = i + std::countr_zero(changes);
            if (wordStart < 0)
                wordStart = where;
            else
                wordEnds(where);
            changes &= changes - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        const char c = s[i];
        const bool separates = c == ' ' || c == '\t' || endsText(s + i, s + size);
        if (separates && wordStart >= 0)
            wordEnds(i);
        else if (!separates && wordStart < 0)
            wordStart = i;
    }
    if (wordStart >= 0)
        wordEnds(size);
    out.resize(o - out.data());
}

void RemoveBlankLinesOfLineBytes(QByteArrayView lines, QByteArray& out) {
    const char* p = lines.data();
    const char* const end = p + lines.size();
    qsizetype at = out.size();
    // A last line without its line end gets one.
    out.resize(at + lines.size() + 1);
    char* o = out.data() + at;
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* next = lf ? lf + 1 : end;
        const char* textEnd = lf ? (lf > p && lf[-1] == '\r' ? lf - 1 : lf) : end;
        const char* c = p;
        while (c < textEnd && *c == ' ')
            ++c;
        if (c < textEnd) {
            std::memcpy(o, p, size_t(textEnd - p));
            o += textEnd - p;
            *o++ = '\n';
        }
        p = next;
    }
    out.resize(o - out.data());
}

} // namespace mivora
