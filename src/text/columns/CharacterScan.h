#pragma once

#include <QtGlobal>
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
    for (; i + 8 <= size; i += 8) {
        const int mask = _mm_movemask_epi8(detail::either(detail::load(text + i), wantA, wantB));
        // Two mask bits per matching character.
        count += std::popcount(unsigned(mask)) / 2;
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

} // namespace mivora::charscan
