#pragma once

#include <QtGlobal>
#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops over every character of a text of many megabytes, eight characters at a time where the processor
// has SSE2 (every x86-64 one does). The compiler at our optimisation level leaves such loops one character at
// a time, and there they cost more than everything else a command does.
namespace mivora::charscan {

#if defined(__SSE2__)
namespace detail {

inline __m128i load(const char16_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i either(__m128i chars, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_cmpeq_epi16(chars, a), _mm_cmpeq_epi16(chars, b));
}

} // namespace detail
#endif

/// How many of the `size` characters at `text` are `a` or `b`.
inline qsizetype countEither(const char16_t* text, qsizetype size, char16_t a, char16_t b) {
    qsizetype count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    // Each lane counts matches as a 16-bit number (a match compares as -1), added up before it could wrap;
    // the processors' population count is not in the baseline instruction set, and its stand-in is slow.
    constexpr qsizetype kBlocksPerSum = 16384;
    while (i + 8 <= size) {
        __m128i lanes = _mm_setzero_si128();
        const qsizetype end = std::min(size - 7, i + 8 * kBlocksPerSum);
        for (; i < end; i += 8)
            lanes = _mm_sub_epi16(lanes, detail::either(detail::load(text + i), wantA, wantB));
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        alignas(16) qint32 sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
        count += qsizetype(sums[0]) + sums[1] + sums[2] + sums[3];
    }
#endif
    for (; i < size; ++i)
        count += text[i] == a || text[i] == b;
    return count;
}

/// The index of the first `a` or `b` at or after `from`, or `size` when there is none.
inline qsizetype findEither(const char16_t* text, qsizetype from, qsizetype size, char16_t a, char16_t b) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; i + 8 <= size; i += 8) {
        const int mask = _mm_movemask_epi8(detail::either(detail::load(text + i), wantA, wantB));
        if (mask != 0)
            return i + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (text[i] == a || text[i] == b)
            return i;
    return size;
}

/// Copies `size` characters from `from` to `to`, writing a space for each of `a`, `b`, `c` and `d`.
inline void copySpacing(char16_t* to, const char16_t* from, qsizetype size, char16_t a, char16_t b,
                        char16_t c, char16_t d) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    const __m128i wantC = _mm_set1_epi16(short(c));
    const __m128i wantD = _mm_set1_epi16(short(d));
    const __m128i spaces = _mm_set1_epi16(short(u' '));
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = detail::load(from + i);
        const __m128i hit =
            _mm_or_si128(detail::either(chars, wantA, wantB), detail::either(chars, wantC, wantD));
        const __m128i out = _mm_or_si128(_mm_and_si128(hit, spaces), _mm_andnot_si128(hit, chars));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), out);
    }
#endif
    for (; i < size; ++i) {
        const char16_t ch = from[i];
        to[i] = ch == a || ch == b || ch == c || ch == d ? u' ' : ch;
    }
}

/// Copies `size` characters from `from` to `to`, writing each `find` as the two characters `first` and
/// `second`; `to` has room for the `size` characters and one more per `find`. Returns the end of what was
/// written.
inline char16_t* copyExpanding(char16_t* to, const char16_t* from, qsizetype size, char16_t find,
                               char16_t first, char16_t second) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(find));
    while (i + 8 <= size) {
        const __m128i chars = detail::load(from + i);
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chars, wanted));
        // The whole block is stored even where only its start is kept: `to` is never behind the reading
        // position, so the block stays inside the room the caller gave.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chars);
        if (mask == 0) {
            to += 8;
            i += 8;
            continue;
        }
        const int before = std::countr_zero(unsigned(mask)) / 2;
        to += before;
        *to++ = first;
        *to++ = second;
        i += before + 1;
    }
#endif
    for (; i < size; ++i) {
        if (from[i] == find) {
            *to++ = first;
            *to++ = second;
        } else {
            *to++ = from[i];
        }
    }
    return to;
}

} // namespace mivora::charscan
