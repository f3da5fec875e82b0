// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding the next byte the counting scan has to look at, sixteen bytes at a time where SSE2 is
// there (it is on every x86-64) and one at a time elsewhere. Most of a GPX file is short runs of
// text and attribute values between such bytes, so these two searches carry the scan.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pathwright::core::gpx_read::stops {

/// A byte that ends a run of element text: '<', '&', ']', 0xEF (which may begin a
/// non-character) and the C0 controls other than tab, line feed and carriage return.
constexpr bool inText(unsigned char c) {
    return c == '<' || c == '&' || c == ']' || c == 0xEF ||
           (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
}

/// A byte that ends a run of an attribute value quoted by `quote`: the quote, '<', '&', 0xEF
/// and every C0 control (tab, line feed and carriage return change the value the parser gives).
constexpr bool inValue(unsigned char c, char quote) {
    return c == static_cast<unsigned char>(quote) || c == '<' || c == '&' || c == 0xEF || c < 0x20;
}

/// The first text stop in [at, size), or size; one byte at a time.
inline std::size_t nextInTextPlain(const char* s, std::size_t at, std::size_t size) {
    while (at < size && !inText(static_cast<unsigned char>(s[at]))) ++at;
    return at;
}

/// The first value stop in [at, size), or size; one byte at a time.
inline std::size_t nextInValuePlain(const char* s, std::size_t at, std::size_t size, char quote) {
    while (at < size && !inValue(static_cast<unsigned char>(s[at]), quote)) ++at;
    return at;
}

#if defined(__SSE2__)
namespace detail {

inline __m128i load(const char* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
inline __m128i same(__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); }
inline __m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
// Bytes 0x00 to 0x1F and 0x80 to 0xFF, in one signed compare. A block without any, and
// without '<', '&' or the run's own stop, holds no stop and no high bit; in one with some, the
// stops are those bytes but the high ones (and in text the white space), and 0xEF.
inline __m128i roughlyControl(__m128i b) { return _mm_cmplt_epi8(b, _mm_set1_epi8(0x20)); }
inline unsigned mask(__m128i b) { return static_cast<unsigned>(_mm_movemask_epi8(b)); }

}  // namespace detail
#endif

/// The high bits of the bytes a search looked at go into `high` where it is given: a file whose
/// runs had none is ASCII there. A block may reach past the stop; its bytes may count too.
struct NoHigh {
    void add(unsigned) const {}
};
struct High {
    unsigned bits = 0;
    void add(unsigned more) { bits |= more; }
};

/// The first text stop in [at, size), or size.
template <class Seen = NoHigh>
inline std::size_t nextInText(const char* s, std::size_t at, std::size_t size, Seen&& high = {}) {
#if defined(__SSE2__)
    using namespace detail;
    for (; at <= size && size - at >= 16; at += 16) {
        const __m128i b = load(s + at);
        const unsigned rough = mask(
            either(either(roughlyControl(b), same(b, '<')), either(same(b, '&'), same(b, ']'))));
        if (rough == 0) continue;
        // Most runs end at the first such byte, and no byte past ASCII lies before it.
        const std::size_t first = at + static_cast<std::size_t>(__builtin_ctz(rough));
        if (const char c = s[first]; c == '<' || c == '&' || c == ']') return first;
        const unsigned past = mask(b);
        high.add(past);
        const unsigned white = mask(either(either(same(b, '\t'), same(b, '\n')), same(b, '\r')));
        unsigned stop = rough & ~past & ~white;
        if (past != 0) stop |= mask(same(b, '\xEF'));
        if (stop != 0) return at + static_cast<std::size_t>(__builtin_ctz(stop));
    }
#endif
    const std::size_t from = at;
    at = nextInTextPlain(s, at, size);
    for (std::size_t i = from; i < at; ++i) high.add(static_cast<unsigned char>(s[i]) & 0x80u);
    return at;
}

/// The first value stop in [at, size), or size.
template <class Seen = NoHigh>
inline std::size_t nextInValue(const char* s, std::size_t at, std::size_t size, char quote,
                               Seen&& high = {}) {
#if defined(__SSE2__)
    using namespace detail;
    for (; at <= size && size - at >= 16; at += 16) {
        const __m128i b = load(s + at);
        const unsigned rough = mask(
            either(either(roughlyControl(b), same(b, quote)), either(same(b, '<'), same(b, '&'))));
        if (rough == 0) continue;
        const std::size_t first = at + static_cast<std::size_t>(__builtin_ctz(rough));
        if (const char c = s[first]; c == quote || c == '<' || c == '&') return first;
        const unsigned past = mask(b);
        high.add(past);
        unsigned stop = rough & ~past;
        if (past != 0) stop |= mask(same(b, '\xEF'));
        if (stop != 0) return at + static_cast<std::size_t>(__builtin_ctz(stop));
    }
#endif
    const std::size_t from = at;
    at = nextInValuePlain(s, at, size, quote);
    for (std::size_t i = from; i < at; ++i) high.add(static_cast<unsigned char>(s[i]) & 0x80u);
    return at;
}

}  // namespace pathwright::core::gpx_read::stops
