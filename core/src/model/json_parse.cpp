// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "model/decimal_quotient.h"
#include "model/json_packed.h"
#include "model/json_text.h"
#include "model/quick_decimal.h"
#include "text/utf8.h"

namespace pathwright::core::model {

namespace {

enum class Code {
    eofList,
    eofObject,
    eofString,
    eofValue,
    expectedColon,
    expectedListCommaOrEnd,
    expectedObjectCommaOrEnd,
    expectedIdent,
    expectedValue,
    invalidEscape,
    invalidNumber,
    numberOutOfRange,
    controlCharacter,
    keyMustBeAString,
    loneLeadingSurrogate,
    trailingComma,
    trailingCharacters,
    unexpectedEndOfHexEscape,
    recursionLimit,
};

const char* messageOf(Code code) {
    switch (code) {
        case Code::eofList:
            return "EOF while parsing a list";
        case Code::eofObject:
            return "EOF while parsing an object";
        case Code::eofString:
            return "EOF while parsing a string";
        case Code::eofValue:
            return "EOF while parsing a value";
        case Code::expectedColon:
            return "expected `:`";
        case Code::expectedListCommaOrEnd:
            return "expected `,` or `]`";
        case Code::expectedObjectCommaOrEnd:
            return "expected `,` or `}`";
        case Code::expectedIdent:
            return "expected ident";
        case Code::expectedValue:
            return "expected value";
        case Code::invalidEscape:
            return "invalid escape";
        case Code::invalidNumber:
            return "invalid number";
        case Code::numberOutOfRange:
            return "number out of range";
        case Code::controlCharacter:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case Code::keyMustBeAString:
            return "key must be a string";
        case Code::loneLeadingSurrogate:
            return "lone leading surrogate in hex escape";
        case Code::trailingComma:
            return "trailing comma";
        case Code::trailingCharacters:
            return "trailing characters";
        case Code::unexpectedEndOfHexEscape:
            return "unexpected end of hex escape";
        case Code::recursionLimit:
            return "recursion limit exceeded";
    }
    return "expected value";
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Stands in the path of keys for an element of an array.
constexpr std::string_view elementMark = "*";

// Recursive descent bounded by the depth limit, so the stack never grows past ~128 frames.
// Every error records the byte index its position is reported at: where reading stopped for
// errors found on a consumed byte, one past the byte looked at for errors found by peeking.
class Parser {
  public:
    Parser(std::string_view text, bool refuseDuplicates, std::span<const PackedPlace> places = {},
           bool checkStrings = false)
        : text_(text),
          refuseDuplicates_(refuseDuplicates),
          checkStrings_(checkStrings),
          places_(places) {}

    /// A string held bytes that are not UTF-8 (only looked for when checking strings).
    bool notUtf8() const { return notUtf8_; }

    bool document(Json& out) {
        if (!value(out, jsonDepthLimit + 1)) return false;
        skipBlanks();
        if (index_ < text_.size()) return failPeek(Code::trailingCharacters);
        return true;
    }

    JsonSyntaxError error() const {
        JsonSyntaxError e;
        e.message = duplicate_ ? "duplicate field `" + *duplicate_ + "`" : messageOf(code_);
        const std::size_t at = std::min(errorAt_, text_.size());
        const std::string_view before = text_.substr(0, at);
        const std::size_t lastBreak = before.rfind('\n');
        const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
        e.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        e.column = at - lineStart;
        return e;
    }

  private:
    int peek() const {
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
    }

    bool fail(Code code) {
        code_ = code;
        errorAt_ = index_;
        return false;
    }

    bool failPeek(Code code) {
        code_ = code;
        errorAt_ = std::min(text_.size(), index_ + 1);
        return false;
    }

    void skipBlanks() {
        while (index_ < text_.size()) {
            // Every blank is at most a space, so most bytes leave at the first test.
            const auto c = static_cast<unsigned char>(text_[index_]);
            if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) break;
            ++index_;
        }
    }

    bool value(Json& out, int remaining) {
        skipBlanks();
        switch (peek()) {
            case -1:
                return failPeek(Code::eofValue);
            case 'n':
                ++index_;
                if (!ident("ull")) return false;
                out = nullptr;
                return true;
            case 't':
                ++index_;
                if (!ident("rue")) return false;
                out = true;
                return true;
            case 'f':
                ++index_;
                if (!ident("alse")) return false;
                out = false;
                return true;
            case '-':
                ++index_;
                return number(out, false);
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return number(out, true);
            case '"': {
                ++index_;
                std::string text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case '[':
                if (--remaining == 0) return failPeek(Code::recursionLimit);
                ++index_;
                if (!places_.empty() && packed(out, remaining)) return true;
                return array(out, remaining);
            case '{':
                if (--remaining == 0) return failPeek(Code::recursionLimit);
                ++index_;
                return object(out, remaining);
            default:
                return failPeek(Code::expectedValue);
        }
    }

    bool ident(std::string_view rest) {
        for (const char expected : rest) {
            if (index_ >= text_.size()) return fail(Code::eofValue);
            if (text_[index_++] != expected) return fail(Code::expectedIdent);
        }
        return true;
    }

    bool array(Json& out, int remaining) {
        out = Json::array();
        skipBlanks();
        int c = peek();
        if (c == ']') {
            ++index_;
            return true;
        }
        if (c == -1) return failPeek(Code::eofList);
        if (!places_.empty()) path_.push_back(elementMark);
        for (;;) {
            Json element;
            if (!value(element, remaining)) return false;
            out.push_back(std::move(element));
            skipBlanks();
            c = peek();
            if (c == ']') {
                ++index_;
                if (!places_.empty()) path_.pop_back();
                return true;
            }
            if (c == -1) return failPeek(Code::eofList);
            if (c != ',') return failPeek(Code::expectedListCommaOrEnd);
            ++index_;
            skipBlanks();
            c = peek();
            if (c == ']') return failPeek(Code::trailingComma);
            if (c == -1) return failPeek(Code::eofValue);
        }
    }

    bool object(Json& out, int remaining) {
        out = Json::object();
        skipBlanks();
        int c = peek();
        if (c == '}') {
            ++index_;
            return true;
        }
        if (c == -1) return failPeek(Code::eofObject);
        for (;;) {
            if (c == '}') return failPeek(Code::trailingComma);
            if (c == -1) return failPeek(Code::eofValue);
            if (c != '"') return failPeek(Code::keyMustBeAString);
            ++index_;
            std::string key;
            if (!string(key)) return false;
            skipBlanks();
            c = peek();
            if (c == -1) return failPeek(Code::eofObject);
            if (c != ':') return failPeek(Code::expectedColon);
            ++index_;
            if (refuseDuplicates_ && out.contains(key)) {
                duplicate_ = std::move(key);
                errorAt_ = index_;
                return false;
            }
            Json member;
            if (!places_.empty()) path_.push_back(key);
            if (!value(member, remaining)) return false;
            if (!places_.empty()) path_.pop_back();
            out[std::move(key)] = std::move(member);
            skipBlanks();
            c = peek();
            if (c == '}') {
                ++index_;
                return true;
            }
            if (c == -1) return failPeek(Code::eofObject);
            if (c != ',') return failPeek(Code::expectedObjectCommaOrEnd);
            ++index_;
            skipBlanks();
            c = peek();
        }
    }

    bool string(std::string& out) {
        std::size_t start = index_;
        for (;;) {
            unsigned bytes = 0;
            while (index_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[index_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                bytes |= c;
                ++index_;
            }
            if (index_ == text_.size()) return fail(Code::eofString);
            // Between two ASCII bytes, so a run that is UTF-8 on its own is UTF-8 in the text.
            if (checkStrings_ && bytes >= 0x80 &&
                core::text::utf8::firstFault(text_.substr(start, index_ - start))) {
                notUtf8_ = true;
                return fail(Code::expectedValue);
            }
            const char c = text_[index_];
            out.append(text_.data() + start, index_ - start);
            ++index_;
            if (c == '"') return true;
            if (c != '\\') return fail(Code::controlCharacter);
            if (!escape(out)) return false;
            start = index_;
        }
    }

    bool escape(std::string& out) {
        if (index_ >= text_.size()) return fail(Code::eofString);
        switch (text_[index_++]) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                return unicodeEscape(out);
            default:
                return fail(Code::invalidEscape);
        }
    }

    bool hex4(std::uint32_t& out) {
        if (text_.size() - index_ < 4) {
            index_ = text_.size();
            return fail(Code::eofString);
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(text_[index_]);
            ++index_;
            if (digit < 0) return fail(Code::invalidEscape);
            out = (out << 4) | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool unicodeEscape(std::string& out) {
        std::uint32_t first = 0;
        if (!hex4(first)) return false;
        if (first >= 0xDC00 && first <= 0xDFFF) return fail(Code::loneLeadingSurrogate);
        if (first < 0xD800 || first > 0xDBFF) {
            core::text::utf8::append(out, first);
            return true;
        }
        for (const char expected : {'\\', 'u'}) {
            if (index_ >= text_.size()) return fail(Code::eofString);
            if (text_[index_++] != expected) return fail(Code::unexpectedEndOfHexEscape);
        }
        std::uint32_t second = 0;
        if (!hex4(second)) return false;
        if (second < 0xDC00 || second > 0xDFFF) return fail(Code::loneLeadingSurrogate);
        core::text::utf8::append(out, (((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
        return true;
    }

    // The packed forms. An array that is not exactly of its place's shape is left to array(),
    // which reads it from its start again, so a packed read never changes the outcome.

    const PackedPlace* placeHere() const {
        for (const PackedPlace& place : places_) {
            if (place.depth != path_.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < place.depth && same; ++i) {
                // An element of an array is the mark itself, never a key that reads "*".
                const bool element = path_[i].data() == elementMark.data();
                same = place.path[i] == "*" ? element : !element && place.path[i] == path_[i];
            }
            if (same) return &place;
        }
        return nullptr;
    }

    bool packed(Json& out, int remaining) {
        const PackedPlace* place = placeHere();
        if (place == nullptr) return false;
        const std::size_t start = index_;
        // A point's packed bytes never outnumber its text's, so a track's take one block; a line's
        // pairs (16 bytes for as few as 5) grow as they come.
        PackedBytes bytes(place->kind == PackedKind::trackPoints ? text_.size() - index_ : 0);
        const bool read = place->kind == PackedKind::pairs ? packPairs(bytes, remaining)
                                                           : packPoints(bytes, remaining);
        if (!read) {
            index_ = start;
            return false;
        }
        out = Json::binary(std::move(bytes).whole(), place->kind == PackedKind::pairs
                                                         ? packedPairsSubtype
                                                         : packedPointsSubtype);
        return true;
    }

    // One character after blanks; false (and nothing read) when it is not there.
    [[gnu::always_inline]] bool take(char expected) {
        if (index_ < text_.size() && text_[index_] == expected) {
            ++index_;
            return true;
        }
        return takeAfterBlanks(expected);
    }

    // Blanks are rare between packed values: kept out of line so take() inlines.
    [[gnu::noinline]] bool takeAfterBlanks(char expected) {
        skipBlanks();
        if (peek() != expected) return false;
        ++index_;
        return true;
    }

    bool packedNumber(Json& out) {
        skipBlanks();
        const int c = peek();
        if (c == '-') {
            ++index_;
            return number(out, false);
        }
        return isDigit(c) && number(out, true);
    }

    // Eight digits at once, read as one little-endian word: false when they are not all digits.
    static bool eightDigits(const char* p, std::uint64_t& value) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080)
            return false;
        word -= 0x3030303030303030;
        word = word * 10 + (word >> 8);
        value = (((word & 0x000000FF000000FF) * 0x000F424000000064) +
                 (((word >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
                32;
        return true;
    }

    // The digits from p on, eight at a time, added to `value` (which wraps past 19 digits; the
    // callers count the digits and do not use it then).
    static void digitRun(const char*& p, const char* end, std::uint64_t& value) {
        static constexpr std::uint64_t scales[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The lowest byte marked is the first that is not a digit: a borrow or carry only
            // moves upwards, from a byte that already is not one.
            const std::uint64_t marks =
                ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
            const int digits = marks == 0 ? 8 : std::countr_zero(marks) / 8;
            if (digits == 0) return;
            if (digits < 8) {
                // The digits moved to the top, '0's below them, read as eight digits.
                const int shift = 8 * (8 - digits);
                word = (word << shift) | (0x3030303030303030 >> (64 - shift));
            }
            std::uint64_t eight = 0;
            eightDigits(reinterpret_cast<const char*>(&word), eight);
            value = value * scales[digits] + eight;
            p += digits;
            if (digits < 8) return;
        }
        for (; p < end && isDigit(*p); ++p)
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }

    static std::uint64_t word(const char* p) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    static std::uint32_t shortWord(const char* p) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    // A number of a packed array as a double, as packedNumber and asDouble give it. Most are a
    // few digits with a fraction, rounded from their digits as an integer; the rest go the
    // general way. Outside the quick form the digits are found byte by byte, which the
    // processor runs ahead on.
    bool packedDouble(double& out) {
        // Packed numbers almost never follow a blank: the byte itself decides without a call.
        if (index_ < text_.size() && static_cast<unsigned char>(text_[index_]) <= ' ') skipBlanks();
        const char* const start = text_.data() + index_;
        const char* const end = text_.data() + text_.size();
        if (static_cast<std::size_t>(end - start) >= quickDecimalReach) {
            if (const char* last = quickDecimal(start, out)) {
                index_ = static_cast<std::size_t>(last - text_.data());
                return true;
            }
        }
        const char* p = start;
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        const char* const integer = p;
        std::uint64_t significand = 0;
        for (; p < end && isDigit(*p); ++p)
            significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
        const auto integerDigits = p - integer;
        // A plain decimal: digits without a leading zero, a point, digits, no exponent.
        bool plain =
            integerDigits > 0 && !(integerDigits > 1 && *integer == '0') && p < end && *p == '.';
        std::ptrdiff_t fraction = 0;
        if (plain) {
            const char* const fractionStart = ++p;
            digitRun(p, end, significand);
            fraction = p - fractionStart;
            plain = fraction > 0 && !(p < end && (*p == 'e' || *p == 'E'));
        }
        // One way for every decimal of up to 19 digits: a choice between a quotient of doubles
        // and this, taken on the number's size, is guessed wrong by the processor too often.
        if (plain && integerDigits + fraction <= 19 && fraction <= 22) {
            const double value = decimalQuotient(significand, static_cast<int>(fraction));
            out = negative ? -value : value;
            index_ = static_cast<std::size_t>(p - text_.data());
            return true;
        }
        // More digits: the text is valid, so it converts as number() would convert it.
        if (plain) {
            const auto [last, error] = std::from_chars(start, p, out);
            if (error == std::errc() && last == p) {
                index_ = static_cast<std::size_t>(p - text_.data());
                return true;
            }
        }
        Json number;
        if (!packedNumber(number)) return false;
        out = asDouble(number);
        return true;
    }

    // The bytes of a packed array, grown in large steps (a vector grown element by element
    // spends more on its checks than on the bytes) and cut to their size once whole.
    class PackedBytes {
      public:
        /// `bound` bytes reserved at once, so they are never moved, or none: then grown in steps.
        explicit PackedBytes(std::size_t bound) { bytes_.reserve(bound); }
        void append(const void* data, std::size_t count) {
            std::memcpy(room(count), data, count);
            used_ += count;
        }
        /// Where at least `count` more bytes go; `used` of them are then kept.
        std::uint8_t* room(std::size_t count) {
            if (bytes_.size() - used_ < count) grow(count);
            return bytes_.data() + used_;
        }
        void keep(std::size_t used) { used_ += used; }
        std::vector<std::uint8_t> whole() && {
            bytes_.resize(used_);
            return std::move(bytes_);
        }

      private:
        void grow(std::size_t count) {
            const std::size_t least = used_ + count;
            // Within the reserved block a short step at a time, so little is cleared unused.
            const std::size_t size = bytes_.capacity() >= least + kStep
                                         ? std::max(least, bytes_.size() + kStep)
                                         : std::max(bytes_.size() * 2, least + 4096);
            bytes_.resize(size);
        }

        static constexpr std::size_t kStep = 64 * 1024;
        std::vector<std::uint8_t> bytes_;
        std::size_t used_ = 0;
    };

    // The bytes of an element at once: one growth check per element rather than per value.
    class Record {
      public:
        template <class T>
        void put(const T& value) {
            std::memcpy(bytes_ + size_, &value, sizeof value);
            size_ += sizeof value;
        }
        // The whole buffer is copied, a size known when compiling, and only its used bytes kept.
        void into(PackedBytes& out) const {
            std::memcpy(out.room(sizeof bytes_), bytes_, sizeof bytes_);
            out.keep(size_);
        }

      private:
        std::uint8_t bytes_[40];
        std::size_t size_ = 0;
    };

    // The text at the reading point starts with `expected`: then read past it. Its size is known
    // when compiling, so it is compared as a few words (the last one overlapping) without a call.
    template <std::size_t size>
    bool literal(const char (&expected)[size]) {
        if (text_.size() - index_ < size - 1) return false;
        if (!startsWith(text_.data() + index_, expected)) return false;
        index_ += size - 1;
        return true;
    }

    // The bytes at `at` are `expected`, which are all there.
    template <std::size_t size>
    static bool startsWith(const char* at, const char (&expected)[size]) {
        constexpr std::size_t length = size - 1;
        static_assert(length >= 4);
        if constexpr (length >= 8) {
            std::uint64_t differ = word(at + length - 8) ^ word(expected + length - 8);
            for (std::size_t i = 0; i + 8 < length; i += 8)
                differ |= word(at + i) ^ word(expected + i);
            return differ == 0;
        } else {
            return ((shortWord(at) ^ shortWord(expected)) |
                    (shortWord(at + length - 4) ^ shortWord(expected + length - 4))) == 0;
        }
    }

    // A point as every caller prints it, `{"coordinate":{"lat":A,"lon":B}}` with both numbers of
    // the quick form, read from just after its brace on a pointer of its own: where it ends, or
    // nullptr (and nothing read) for anything else.
    const char* quickPoint(double& lat, double& lon) const {
        static constexpr char head[] = R"("coordinate":{"lat":)";
        static constexpr char middle[] = R"(,"lon":)";
        const char* const end = text_.data() + text_.size();
        const char* p = text_.data() + index_;
        if (static_cast<std::size_t>(end - p) < sizeof head - 1 + quickDecimalReach ||
            !startsWith(p, head))
            return nullptr;
        p = quickDecimal(p + sizeof head - 1, lat);
        if (p == nullptr ||
            static_cast<std::size_t>(end - p) < sizeof middle - 1 + quickDecimalReach ||
            !startsWith(p, middle))
            return nullptr;
        p = quickDecimal(p + sizeof middle - 1, lon);
        if (p == nullptr || p[0] != '}' || p[1] != '}') return nullptr;
        return p + 2;
    }

    // A number as readNumber takes it: every kind converted to a double.
    static double asDouble(const Json& number) { return number.get<double>(); }

    // The elements of an array, each read by `element`; empty arrays stay trees.
    template <class Element>
    bool packElements(Element&& element) {
        if (take(']')) return false;
        for (;;) {
            if (!element()) return false;
            // Almost always the very next byte.
            if (index_ < text_.size() && text_[index_] == ',') {
                ++index_;
                continue;
            }
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    bool packPairs(PackedBytes& bytes, int remaining) {
        if (remaining < 2) return false;
        return packElements([&] {
            double first = 0, second = 0;
            if (!take('[') || !packedDouble(first)) return false;
            if (!take(',') || !packedDouble(second)) return false;
            Record record;
            record.put(first);
            record.put(second);
            record.into(bytes);
            return take(']');
        });
    }

    // A key of a packed object, only once each: `seen` holds the bits of those read.
    bool packedKey(std::initializer_list<std::string_view> keys, unsigned& seen, unsigned& which) {
        if (!take('"')) return false;
        // The keys stand as they are written almost always; one with an escape is read whole.
        const std::string_view rest = text_.substr(index_);
        std::string_view key;
        std::string unescaped;
        for (const std::string_view known : keys) {
            if (rest.size() > known.size() && rest[known.size()] == '"' &&
                std::equal(known.begin(), known.end(), rest.begin())) {
                key = known;
                index_ += known.size() + 1;
                break;
            }
        }
        if (key.empty()) {
            if (!string(unescaped)) return false;
            key = unescaped;
        }
        if (!take(':')) return false;
        which = 0;
        for (const std::string_view known : keys) {
            if (key == known) {
                if (seen & (1u << which)) return false;
                seen |= 1u << which;
                return true;
            }
            ++which;
        }
        return false;
    }

    // One point: a flag byte (1 name, 2 time), latitude, longitude, then the time's kind byte and
    // its 8 bytes, then the name's length and bytes. `time` and `name` are room shared by the
    // points.
    bool packPoint(PackedBytes& bytes, Json& time, std::string& name) {
        if (!take('{')) return false;
        double lat = 0, lon = 0;
        if (const char* after = quickPoint(lat, lon)) {
            std::uint8_t* at = bytes.room(1 + 2 * sizeof(double));
            at[0] = 0;
            std::memcpy(at + 1, &lat, sizeof lat);
            std::memcpy(at + 1 + sizeof lat, &lon, sizeof lon);
            bytes.keep(1 + 2 * sizeof(double));
            index_ = static_cast<std::size_t>(after - text_.data());
            return true;
        }
        unsigned seen = 0;
        std::uint8_t flags = 0;
        name.clear();
        // The coordinate as every caller prints it, keys in order and no blanks; any other
        // layout is read key by key from the start again.
        const std::size_t keys = index_;
        bool more = true;
        if (literal(R"("coordinate":{"lat":)") && packedDouble(lat) && literal(R"(,"lon":)") &&
            packedDouble(lon) && take('}')) {
            seen = 1;
            if (take('}')) {
                more = false;
            } else if (!take(',')) {
                return false;
            }
        } else {
            index_ = keys;
        }
        while (more) {
            unsigned which = 0;
            if (!packedKey({"coordinate", "name", "time"}, seen, which)) return false;
            skipBlanks();
            if (which == 0) {
                if (!take('{')) return false;
                unsigned inner = 0;
                for (;;) {
                    unsigned part = 0;
                    if (!packedKey({"lat", "lon"}, inner, part) ||
                        !packedDouble(part == 0 ? lat : lon)) {
                        return false;
                    }
                    if (take('}')) break;
                    if (!take(',')) return false;
                }
                if (inner != 3) return false;
            } else if (which == 1) {
                if (!take('"') || !string(name)) return false;
                flags |= 1;
            } else {
                if (!packedNumber(time)) return false;
                flags |= 2;
            }
            if (take('}')) break;
            if (!take(',')) return false;
        }
        if (!(seen & 1u)) return false;
        Record record;
        record.put(flags);
        record.put(lat);
        record.put(lon);
        if (flags & 2) {
            const std::uint8_t kind = time.is_number_unsigned()  ? 0
                                      : time.is_number_integer() ? 1
                                                                 : 2;
            record.put(kind);
            if (kind == 0) record.put(time.get<std::uint64_t>());
            if (kind == 1) record.put(time.get<std::int64_t>());
            if (kind == 2) record.put(time.get<double>());
        }
        if (flags & 1) record.put(static_cast<std::uint64_t>(name.size()));
        record.into(bytes);
        if (flags & 1) bytes.append(name.data(), name.size());
        return true;
    }

    // How a run of elements ended.
    enum class Run { failed, ended, reached };

    // The points from an element's start on, up to the end of their array, or up to `stop` when
    // an element ends right before it; `abandoned` when another reading no longer needs them.
    Run pointsFrom(PackedBytes& bytes, std::size_t stop, const std::atomic<bool>* abandoned) {
        Json time;
        std::string name;
        for (;;) {
            if (!packPoint(bytes, time, name)) return Run::failed;
            // Almost always the very next byte.
            if (index_ < text_.size() && text_[index_] == ',') {
                ++index_;
            } else if (take(']')) {
                return Run::ended;
            } else if (!take(',')) {
                return Run::failed;
            }
            if (index_ == stop) return Run::reached;
            if (abandoned != nullptr && abandoned->load(std::memory_order_relaxed))
                return Run::failed;
        }
    }

    // The points of the second half of a long array, read by a parser of their own.
    struct Half {
        Run run = Run::failed;
        std::vector<std::uint8_t> bytes;
        std::size_t end = 0;
    };

    static Half secondHalf(std::string_view text, std::size_t from, bool checkStrings,
                           const std::atomic<bool>* abandoned) {
        Parser parser(text, false, {}, checkStrings);
        parser.index_ = from;
        PackedBytes bytes(text.size() - from);
        Half half;
        half.run = parser.pointsFrom(bytes, std::string_view::npos, abandoned);
        half.bytes = std::move(bytes).whole();
        half.end = parser.index_;
        return half;
    }

    // Arrays of points longer than this are read in two halves at once.
    static constexpr std::size_t kSplitBytes = 1 << 20;

    // Where the second half of a long array may start: a point in the usual layout a little past
    // the middle of what is left (the second half's reading starts later, on a new thread). Only a
    // guess, since the text there may stand in another array or inside a point: the first half
    // takes the second's points only if its own reading stops exactly there.
    std::size_t splitPoint() const {
        static constexpr std::string_view boundary = R"(,{"coordinate":{"lat":)";
        const std::size_t found = text_.find(boundary, index_ + (text_.size() - index_) / 16 * 9);
        return found == std::string_view::npos ? found : found + 1;
    }

    // Each point as packPoint puts it. A long array's second half is read on a thread of its own
    // while this one reads the first; the outcome is what reading them in turn gives.
    bool packPoints(PackedBytes& bytes, int remaining) {
        if (remaining < 3) return false;
        // Empty arrays stay trees.
        if (take(']')) return false;
        std::size_t stop = std::string_view::npos;
        std::atomic<bool> abandoned = false;
        std::future<Half> second;
        if (text_.size() - index_ >= kSplitBytes) {
            stop = splitPoint();
            if (stop != std::string_view::npos) {
                try {
                    second = std::async(std::launch::async, &Parser::secondHalf, text_, stop,
                                        checkStrings_, &abandoned);
                } catch (const std::system_error&) {
                    // No thread to be had: read on alone.
                    stop = std::string_view::npos;
                }
            }
        }
        Run run = pointsFrom(bytes, stop, nullptr);
        if (run == Run::reached) {
            Half half = second.get();
            if (half.run == Run::ended) {
                bytes.append(half.bytes.data(), half.bytes.size());
                index_ = half.end;
                return true;
            }
            // The second half does not read as points: this reading meets the same and decides.
            run = pointsFrom(bytes, std::string_view::npos, nullptr);
        } else if (second.valid()) {
            abandoned = true;
            second.wait();
        }
        return run == Run::ended;
    }

    void skipDigits() {
        while (isDigit(peek())) ++index_;
    }

    bool number(Json& out, bool positive) {
        const std::size_t begin = positive ? index_ : index_ - 1;
        if (index_ >= text_.size()) return fail(Code::eofValue);
        const char lead = text_[index_++];
        std::uint64_t significand = 0;
        bool wide = false;  // more integer digits than a u64 holds
        bool nonZero = false;
        if (lead == '0') {
            if (isDigit(peek())) return failPeek(Code::invalidNumber);
        } else if (lead >= '1' && lead <= '9') {
            significand = static_cast<std::uint64_t>(lead - '0');
            nonZero = true;
            while (isDigit(peek())) {
                const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
                ++index_;
                if (!wide && significand > (UINT64_MAX - digit) / 10) wide = true;
                if (!wide) significand = significand * 10 + digit;
            }
        } else {
            return fail(Code::invalidNumber);
        }
        bool isFloat = wide;
        if (peek() == '.') {
            ++index_;
            if (!isDigit(peek())) {
                return failPeek(index_ < text_.size() ? Code::invalidNumber : Code::eofValue);
            }
            while (isDigit(peek())) {
                nonZero = nonZero || text_[index_] != '0';
                ++index_;
            }
            isFloat = true;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++index_;
            bool positiveExponent = true;
            if (peek() == '+' || peek() == '-') {
                positiveExponent = text_[index_] == '+';
                ++index_;
            }
            if (index_ >= text_.size()) return fail(Code::eofValue);
            const char first = text_[index_++];
            if (!isDigit(first)) return fail(Code::invalidNumber);
            std::int64_t exponent = first - '0';
            while (isDigit(peek())) {
                exponent = exponent * 10 + (text_[index_] - '0');
                ++index_;
                if (exponent > INT_MAX) {
                    // An exponent past 32 bits: infinity is refused at once, zero is kept.
                    if (nonZero && positiveExponent) return fail(Code::numberOutOfRange);
                    skipDigits();
                    out = positive ? 0.0 : -0.0;
                    return true;
                }
            }
            isFloat = true;
        }
        if (!isFloat) {
            if (positive) {
                out = significand;
            } else if (significand == 0) {
                out = -0.0;
            } else if (significand <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                out = static_cast<std::int64_t>(0 - significand);
            } else {
                out = -static_cast<double>(significand);
            }
            return true;
        }
        double result = 0;
        const char* first = text_.data() + begin;
        const char* last = text_.data() + index_;
        const auto [ptr, ec] = std::from_chars(first, last, result);
        if (ec == std::errc::result_out_of_range) {
            if (leadingExponent(first, last) >= 0) return fail(Code::numberOutOfRange);
            result = positive ? 0.0 : -0.0;
        } else if (ec != std::errc() || ptr != last) {
            return fail(Code::invalidNumber);
        }
        out = result;
        return true;
    }

    // The power of ten of the leading non-zero digit of a number text, to tell an overflow from
    // an underflow.
    static std::int64_t leadingExponent(const char* first, const char* last) {
        std::int64_t lead = 0;
        bool found = false;
        std::int64_t integerDigits = 0;
        const char* p = first;
        if (*p == '-') ++p;
        const char* integerStart = p;
        while (p < last && isDigit(*p)) ++p;
        integerDigits = p - integerStart;
        for (const char* q = integerStart; q < p; ++q) {
            if (*q != '0') {
                lead = integerDigits - 1 - (q - integerStart);
                found = true;
                break;
            }
        }
        if (p < last && *p == '.') {
            ++p;
            const char* fractionStart = p;
            while (p < last && isDigit(*p)) {
                if (!found && *p != '0') {
                    lead = -(p - fractionStart) - 1;
                    found = true;
                }
                ++p;
            }
        }
        std::int64_t exponent = 0;
        if (p < last && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negative = false;
            if (*p == '+' || *p == '-') negative = *p++ == '-';
            while (p < last) exponent = exponent * 10 + (*p++ - '0');
            if (negative) exponent = -exponent;
        }
        return lead + exponent;
    }

    std::string_view text_;
    bool refuseDuplicates_ = false;
    bool checkStrings_ = false;
    bool notUtf8_ = false;
    std::span<const PackedPlace> places_;
    std::vector<std::string_view> path_;
    std::optional<std::string> duplicate_;
    std::size_t index_ = 0;
    Code code_ = Code::expectedValue;
    std::size_t errorAt_ = 0;
};

}  // namespace

std::variant<Json, JsonSyntaxError> parseJsonPacked(std::string_view text,
                                                    std::span<const PackedPlace> places) {
    Parser parser(text, false, places);
    Json value;
    if (!parser.document(value)) return parser.error();
    return value;
}

namespace {

// Texts of many megabytes are almost all ASCII: passed over 32 bytes a step before the full check
// looks at the rest.
bool isUtf8(std::string_view text) {
    std::size_t at = 0;
    for (; text.size() - at >= 32; at += 32) {
        std::uint64_t words[4];
        std::memcpy(words, text.data() + at, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) break;
    }
    return !core::text::utf8::firstFault(text.substr(at));
}

}  // namespace

std::variant<Json, JsonSyntaxError, NotUtf8> parseUncheckedJson(
    std::string_view text, std::span<const PackedPlace> places) {
    // Outside strings every byte a reading takes is ASCII, so when the text reads, checking the
    // strings checked the text; when it does not, the whole text decides first.
    Parser parser(text, false, places, true);
    Json value;
    if (parser.document(value) && !parser.notUtf8()) return value;
    if (parser.notUtf8() || !isUtf8(text)) return NotUtf8{};
    return parser.error();
}

std::string JsonSyntaxError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::variant<Json, JsonSyntaxError> parseJson(std::string_view text, Duplicates duplicates) {
    Parser parser(text, duplicates == Duplicates::refused);
    Json value;
    if (!parser.document(value)) return parser.error();
    return value;
}

}  // namespace pathwright::core::model
