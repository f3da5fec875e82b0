#pragma once

// The markup of a record the counting scan has taken once, to take the records after it that
// repeat it byte for byte outside their text and values: a track log is thousands of points
// written by one program, each the same tags around other numbers. A record that matches is
// checked where it differs from the one it repeats, its text and values, with the same searches
// the scan makes, and needs no look at its names, attributes or tags, which are those the scan
// found sound before. Anything else does not match, and the scan reads it the long way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "gpx/byte_stops.h"

namespace pathwright::core::gpx_read {

class RepeatedMarkup {
  public:
    // A record longer than this, or with more text and values, is not kept: such records seldom
    // repeat, and the shorter ones inside it are the ones to keep.
    static constexpr std::size_t longest = 384;
    static constexpr std::size_t mostPieces = 40;

    /// The depth the kept records were taken at, or 0 when none is kept.
    std::size_t depth() const { return count_ == 0 ? 0 : depth_; }

    /// Forgets the records kept, when the element they lay in closes: the next element's
    /// children may lie under other namespace bindings.
    void clear() {
        count_ = 0;
        hits_ = 0;
        misses_ = 0;
        failedAt_ = 0;
    }

    /// Where the run of records that begins at `at` and repeat records kept ends: `at` itself
    /// when the first repeats none. The high bits of their text and values go into `high`.
    std::size_t matchAll(const char* s, std::size_t at, std::size_t size, stops::High& high) {
        // Matching stops paying when records keep differing from those kept, and a record that
        // matched none is not tried again.
        if (count_ == 0 || misses_ > hits_ + 16 || at == failedAt_) return at;
        for (;;) {
            std::size_t end = laidOut(shapes_[last_], s, at, size);
            for (std::size_t k = 0; end == 0 && k < count_; ++k) {
                if (k != last_ && (end = laidOut(shapes_[k], s, at, size)) != 0) last_ = k;
            }
            for (std::size_t k = 0; end == 0 && k < count_; ++k) {
                if ((end = matchOne(shapes_[k], s, at, size, high)) != 0) last_ = k;
            }
            if (end == 0) {
                ++misses_;
                failedAt_ = at;
                return at;
            }
            ++hits_;
            at = end;
        }
    }

    /// Keeps the record [from, to) at `depth`: one element with all it holds and the text after
    /// it, that the scan took as sound from the markup it reads itself (no comments, references,
    /// sections or instructions). A record that declares a namespace is not kept, as what it
    /// declares rests on its values.
    void keep(const char* s, std::size_t from, std::size_t to, std::size_t depth) {
        if (to - from > longest) return;
        if (count_ != 0 && depth != depth_) clear();
        depth_ = depth;
        // Full, it gives up a record other than the one matched last.
        const std::size_t slot = count_ < shapes_.size() ? count_ : (last_ + 1) % shapes_.size();
        Shape& shape = shapes_[slot];
        if (make(shape, s, from, to) &&
            std::string_view(shape.fixed.data(), shape.bytes).find("xmlns") ==
                std::string_view::npos) {
            if (slot == count_) ++count_;
            last_ = slot;
        } else if (slot < count_) {
            // The slot held a record kept before, and now holds neither.
            shapes_[slot] = shapes_[count_ - 1];
            --count_;
            last_ = 0;
        }
    }

  private:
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
        std::array<char, longest + 16> record;
        std::array<char, longest + 16> markup;
        std::array<char, longest + 16> held;
        std::size_t length = 0;
    };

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
        for (std::size_t i = 0; i < shape.held.size(); ++i)
            shape.held[i] = i < shape.length ? static_cast<char>(~shape.markup[i]) : 0;
        return true;
    }

    // Where the record at `at` ends when it is the shape's record byte for byte in its markup,
    // and its text and values are as long as the shape's and hold only bytes that stop no
    // search (nor quotes, which stop the search in values, nor bytes past ASCII): then matchOne
    // would find each hole ending where the shape's does. 0 when it is not.
    static std::size_t laidOut(const Shape& shape, const char* s, std::size_t at,
                               std::size_t size) {
#if defined(__SSE2__)
        const std::size_t blocks = (shape.length + 15) / 16;
        if (size - at < blocks * 16) return 0;
        const auto load = [](const char* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const auto is = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        for (std::size_t i = 0; i < blocks * 16; i += 16) {
            const __m128i b = load(s + at + i);
            const __m128i changed = _mm_andnot_si128(
                _mm_cmpeq_epi8(b, load(shape.record.data() + i)), load(shape.markup.data() + i));
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)), is(b, '<')),
                             _mm_or_si128(is(b, '&'), is(b, ']'))),
                _mm_or_si128(is(b, '"'), is(b, '\'')));
            const __m128i wrong =
                _mm_or_si128(changed, _mm_and_si128(stops, load(shape.held.data() + i)));
            if (_mm_movemask_epi8(wrong) != 0) return 0;
        }
        return at + shape.length;
#else
        (void)shape, (void)s, (void)at, (void)size;
        return 0;
#endif
    }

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

    std::array<Shape, 4> shapes_;
    std::size_t count_ = 0;
    std::size_t last_ = 0;
    std::size_t depth_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
    std::size_t failedAt_ = 0;
};

}  // namespace pathwright::core::gpx_read
