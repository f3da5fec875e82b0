// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The markup of a record the counting scan has taken once, to take the records after it that
// repeat it byte for byte outside their text and values: a track log is thousands of points
// written by one program, each the same tags around other numbers. A record that matches is
// checked where it differs from the one it repeats, its text and values, with the same searches
// the scan makes, and needs no look at its names, attributes or tags, which are those the scan
// found sound before. Anything else does not match, and the scan reads it the long way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "gpx/byte_stops.h"

// Records are compared 32 bytes at a time where the processor has AVX2, which x86-64 does not
// promise: it is asked once, and the sixteen-byte compare serves elsewhere.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#define PW_WIDE_BLOCKS 1
#include <immintrin.h>
#endif

namespace pathwright::core::gpx_read {

class RepeatedMarkup {
  public:
    /// Compares records sixteen bytes at a time even where wider compares are there (for tests).
    explicit RepeatedMarkup(bool narrow = false) {
#if defined(PW_WIDE_BLOCKS)
        wide_ = !narrow && wideBlocks();
#else
        (void)narrow;
#endif
    }

    // A record longer than this, or with more text and values, is not kept: such records seldom
    // repeat, and the shorter ones inside it are the ones to keep.
    static constexpr std::size_t longest = 384;
    static constexpr std::size_t mostPieces = 40;
    // Nor one shorter than this: a short element, as an elevation, reads the long way about as
    // fast as it matches.
    static constexpr std::size_t shortest = 32;

    /// Where the run of records that begins at `at`, `depth` elements deep, and repeat records
    /// kept ends: `at` itself when the first repeats none. `bindings` tells the namespace
    /// bindings in scope apart: a record kept under others is not matched. The high bits of the
    /// records' text and values go into `high`.
    std::size_t matchAll(const char* s, std::size_t at, std::size_t size, std::size_t depth,
                         std::size_t bindings, stops::High& high) {
        // A record that matched none is not tried again.
        if ((depths_ & depthBit(depth)) == 0 || at == failedAt_) return at;
        return matchRun(s, at, size, depth, bindings, high);
    }

    /// Keeps the record [from, to), `depth` elements deep under `bindings`: one element with
    /// all it holds and the text after it, that the scan took as sound from the markup it reads
    /// itself (no comments, references, sections or instructions). A record that declares a
    /// namespace is not kept, as what it declares rests on its values.
    void keep(const char* s, std::size_t from, std::size_t to, std::size_t depth,
              std::size_t bindings) {
        if (to - from > longest || to - from < shortest || resting_ != 0) return;
        keepNow(s, from, to, depth, bindings);
    }

  private:
    // Out of the scan's loop, which keeps its place and text in registers the better.
    [[gnu::noinline]] std::size_t matchRun(const char* s, std::size_t at, std::size_t size,
                                           std::size_t depth, std::size_t bindings,
                                           stops::High& high) {
        if (resting()) return at;
        const auto fits = [&](const Shape& shape) {
            return shape.length != 0 && shape.depth == depth && shape.bindings == bindings;
        };
        for (;;) {
            // The records that repeat the one matched last, as most do, in one loop.
            if (Shape& shape = shapes_[last_]; fits(shape)) {
                if (const std::size_t after = laidOut(shape, s, at, size, SIZE_MAX); after != at) {
                    earn(after - at);
                    shape.used = ++clock_;
                    at = after;
                }
            }
            std::size_t end = 0;
            for (std::size_t k = 0; end == 0 && k < shapes_.size(); ++k) {
                if (k == last_ || !fits(shapes_[k])) continue;
                if (const std::size_t after = laidOut(shapes_[k], s, at, size, 1); after != at) {
                    end = after;
                    last_ = k;
                }
            }
            std::size_t tried = 0;
            for (std::size_t k = 0; end == 0 && k < shapes_.size(); ++k) {
                if (!fits(shapes_[k])) continue;
                ++tried;
                if ((end = matchOne(shapes_[k], s, at, size, high)) != 0) last_ = k;
            }
            if (end == 0) {
                spend(tried * tryCost);
                failedAt_ = at;
                return at;
            }
            earn(end - at);
            shapes_[last_].used = ++clock_;
            at = end;
        }
    }

    [[gnu::noinline]] void keepNow(const char* s, std::size_t from, std::size_t to,
                                   std::size_t depth, std::size_t bindings) {
        spend(2 * (to - from));
        // In the place of one kept under other bindings, or else of the one matched longest ago.
        std::size_t slot = 0;
        for (std::size_t k = 0; k < shapes_.size(); ++k) {
            const Shape& shape = shapes_[k];
            if (shape.length == 0 || shape.bindings != bindings) {
                slot = k;
                break;
            }
            if (shape.used < shapes_[slot].used) slot = k;
        }
        Shape& shape = shapes_[slot];
        if (make(shape, s, from, to) &&
            std::string_view(shape.fixed.data(), shape.bytes).find("xmlns") ==
                std::string_view::npos) {
            shape.depth = depth;
            shape.bindings = bindings;
            shape.used = ++clock_;
            last_ = slot;
        } else {
            shape.length = 0;
        }
        depths_ = 0;
        for (const Shape& kept : shapes_) {
            if (kept.length != 0) depths_ |= depthBit(kept.depth);
        }
    }

    // A piece is markup that must be the same, then text, a value or the end of the record.
    enum class Hole : std::uint8_t { none, text, doubleQuoted, singleQuoted };
    struct Piece {
        std::uint16_t from;
        std::uint16_t size;
        Hole hole;
    };
    struct Shape {
        // Room past the markup for a sixteen-byte compare at its end.
        std::array<char, longest + 16> fixed;
        std::array<Piece, mostPieces> pieces;
        std::size_t bytes = 0;
        std::size_t count = 0;
        // The record as it was, and which of its bytes are markup and which text or values,
        // for a record whose text and values are as long as these were, which most are.
        std::array<char, longest + 32> record;
        std::array<char, longest + 32> markup;
        std::array<char, longest + 32> held;
        // 0 where the slot holds none.
        std::size_t length = 0;
        std::size_t depth = 0;
        std::size_t bindings = 0;
        // When it was last matched or kept.
        std::size_t used = 0;
    };

    // What matching gives and costs, roughly in bytes of markup read the long way: a record
    // matched gives its length, one kept costs twice its length, and a record that matched none
    // costs its tries. Where it runs short, as in a file whose records seldom repeat, it rests
    // for a while and the scan reads the long way alone.
    static constexpr std::ptrdiff_t tryCost = 64;
    static constexpr std::ptrdiff_t mostCredit = 4096;
    static constexpr std::size_t rest = 2048;
    void earn(std::size_t bytes) {
        credit_ = std::min(mostCredit, credit_ + static_cast<std::ptrdiff_t>(bytes));
    }
    void spend(std::size_t bytes) {
        credit_ -= static_cast<std::ptrdiff_t>(bytes);
        if (credit_ < -mostCredit / 2) resting_ = rest;
    }
    // Counts down the records it lets pass while it rests, and starts afresh after.
    bool resting() {
        if (resting_ == 0) return false;
        if (--resting_ == 0) credit_ = 0;
        return true;
    }

    static bool white(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

    // Splits the record into markup, text and values. The scan took it as sound, so a quote in
    // a tag always opens a value, and '>' outside one always ends the tag. Text of white space
    // alone, as between the lines of an indented file, is taken as markup: it is the same from
    // one record to the next, and a compare is cheaper than a search.
    static bool make(Shape& shape, const char* s, std::size_t from, std::size_t to) {
        shape.bytes = 0;
        shape.count = 0;
        shape.markup.fill(0);
        std::size_t markup = from;
        const auto piece = [&](std::size_t end, Hole hole) {
            if (shape.count == mostPieces) return false;
            const std::size_t n = end - markup;
            std::memcpy(shape.fixed.data() + shape.bytes, s + markup, n);
            std::memset(shape.markup.data() + (markup - from), 0xFF, n);
            shape.pieces[shape.count++] = {static_cast<std::uint16_t>(shape.bytes),
                                           static_cast<std::uint16_t>(n), hole};
            shape.bytes += n;
            return true;
        };
        std::size_t at = from;
        while (at < to) {
            if (s[at] == '<') {
                // A tag, with its values.
                for (++at; at < to && s[at] != '>'; ++at) {
                    const char q = s[at];
                    if (q != '"' && q != '\'') continue;
                    if (!piece(at + 1, q == '"' ? Hole::doubleQuoted : Hole::singleQuoted))
                        return false;
                    const void* close = std::memchr(s + at + 1, q, to - at - 1);
                    if (close == nullptr) return false;
                    at = static_cast<std::size_t>(static_cast<const char*>(close) - s);
                    markup = at;
                }
                if (at == to) return false;
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < to && s[end] != '<') ++end;
            bool blank = true;
            for (std::size_t i = at; i < end && blank; ++i) blank = white(s[i]);
            if (!blank) {
                if (!piece(at, Hole::text)) return false;
                markup = end;
            }
            at = end;
        }
        std::memset(shape.fixed.data() + shape.bytes, 0, 16);
        if (!piece(to, Hole::none)) return false;
        shape.length = to - from;
        std::memcpy(shape.record.data(), s + from, shape.length);
        std::memset(shape.record.data() + shape.length, 0, shape.record.size() - shape.length);
        shape.held.fill(0);
        for (std::size_t i = 0; i < shape.length; ++i)
            shape.held[i] = static_cast<char>(~shape.markup[i]);
        return true;
    }

    // Where the run of at most `most` records from `at` ends, each of which is the shape's
    // record byte for byte in its markup, with text and values as long as the shape's that hold
    // only bytes that stop no search: printable ASCII but '<', ']', '&', quotes and '#' (which
    // shares their bits). matchOne would find each hole of such a record ending where the
    // shape's does. `at` itself where the first is not.
    std::size_t laidOut(const Shape& shape, const char* s, std::size_t at, std::size_t size,
                        std::size_t most) const {
#if defined(PW_WIDE_BLOCKS)
        if (wide_) return laidOutWide(shape, s, at, size, most);
#endif
#if defined(__SSE2__)
        const std::size_t n = shape.length;
        const std::size_t reach = (n + 15) / 16 * 16;
        const unsigned last = n % 16 == 0 ? 0xFFFFu : (1u << (n % 16)) - 1;
        const auto load = [](const char* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const auto is = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        for (std::size_t taken = 0; taken < most && size - at >= reach; ++taken, at += n) {
            for (std::size_t i = 0; i < reach; i += 16) {
                const __m128i b = load(s + at + i);
                const __m128i same = _mm_cmpeq_epi8(b, load(shape.record.data() + i));
                const __m128i stops = _mm_or_si128(
                    _mm_or_si128(is(b, '<'), is(b, ']')),
                    _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(0xFA))),
                                   _mm_set1_epi8(0x22)));
                const __m128i plain =
                    _mm_andnot_si128(stops, _mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)));
                const __m128i right =
                    _mm_or_si128(_mm_and_si128(same, load(shape.markup.data() + i)),
                                 _mm_and_si128(plain, load(shape.held.data() + i)));
                const unsigned want = i + 16 <= n ? 0xFFFFu : last;
                if (static_cast<unsigned>(_mm_movemask_epi8(right)) != want) return at;
            }
        }
        return at;
#else
        (void)shape, (void)s, (void)size, (void)most;
        return at;
#endif
    }

#if defined(PW_WIDE_BLOCKS)
    // The same, 32 bytes at a time.
    [[gnu::target("avx2")]] static std::size_t laidOutWide(const Shape& shape, const char* s,
                                                           std::size_t at, std::size_t size,
                                                           std::size_t most) {
        const std::size_t n = shape.length;
        const std::size_t reach = (n + 31) / 32 * 32;
        const unsigned last = n % 32 == 0 ? ~0u : (1u << (n % 32)) - 1;
        const __m256i open = _mm256_set1_epi8('<');
        const __m256i bracket = _mm256_set1_epi8(']');
        const __m256i quoteBits = _mm256_set1_epi8(static_cast<char>(0xFA));
        const __m256i quotes = _mm256_set1_epi8(0x22);
        const __m256i control = _mm256_set1_epi8(0x1F);
        for (std::size_t taken = 0; taken < most && size - at >= reach; ++taken, at += n) {
            for (std::size_t i = 0; i < reach; i += 32) {
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + i));
                const __m256i same = _mm256_cmpeq_epi8(b, wideAt(shape.record, i));
                const __m256i stops = _mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(b, open), _mm256_cmpeq_epi8(b, bracket)),
                    _mm256_cmpeq_epi8(_mm256_and_si256(b, quoteBits), quotes));
                const __m256i plain = _mm256_andnot_si256(stops, _mm256_cmpgt_epi8(b, control));
                const __m256i right =
                    _mm256_or_si256(_mm256_and_si256(same, wideAt(shape.markup, i)),
                                    _mm256_and_si256(plain, wideAt(shape.held, i)));
                const unsigned want = i + 32 <= n ? ~0u : last;
                if (static_cast<unsigned>(_mm256_movemask_epi8(right)) != want) return at;
            }
        }
        return at;
    }

    template <class Bytes>
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i wideAt(const Bytes& bytes,
                                                                      std::size_t i) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data() + i));
    }

    static bool wideBlocks() {
        static const bool has = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return has;
    }
#endif

    // Whether the n bytes at a are those at b, where b has sixteen bytes to read past them.
    static bool same(const char* a, std::size_t room, const char* b, std::size_t n) {
        if (room < n) return false;
#if defined(__SSE2__)
        const auto blocks = [](const char* x, const char* y) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)))));
        };
        for (; n >= 16; n -= 16, room -= 16, a += 16, b += 16) {
            if (blocks(a, b) != 0xFFFFu) return false;
        }
        if (n == 0) return true;
        if (room >= 16) return (~blocks(a, b) & ((1u << n) - 1)) == 0;
#endif
        return std::memcmp(a, b, n) == 0;
    }

    static std::size_t matchOne(const Shape& shape, const char* s, std::size_t at, std::size_t size,
                                stops::High& high) {
        const char* fixed = shape.fixed.data();
        for (std::size_t k = 0;; ++k) {
            const Piece& p = shape.pieces[k];
            if (!same(s + at, size - at, fixed + p.from, p.size)) return 0;
            at += p.size;
            switch (p.hole) {
                case Hole::none:
                    return at;
                case Hole::text:
                    at = stops::nextInText(s, at, size, high);
                    break;
                case Hole::doubleQuoted:
                    at = stops::nextInValue(s, at, size, '"', high);
                    break;
                case Hole::singleQuoted:
                    at = stops::nextInValue(s, at, size, '\'', high);
                    break;
            }
        }
    }

    // Enough for the points of a track and their parts, and for a few shapes of point.
    std::array<Shape, 8> shapes_;
    std::size_t last_ = 0;
    std::size_t clock_ = 0;
    // The depths records are kept at, where the deepest bit stands for all deeper.
    static std::uint64_t depthBit(std::size_t depth) {
        return std::uint64_t{1} << std::min<std::size_t>(depth, 63);
    }
    std::uint64_t depths_ = 0;
    std::ptrdiff_t credit_ = 0;
    std::size_t resting_ = 0;
    std::size_t failedAt_ = 0;
    bool wide_ = false;
};

}  // namespace pathwright::core::gpx_read
