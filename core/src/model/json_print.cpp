// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "model/json_text.h"
#include "text/utf8.h"

namespace pathwright::core::model {

namespace {

// JSON has no binary values, so a binary node with this subtype can only be ours.
constexpr std::uint64_t preprintedSubtype = 0x7077;

// Bytes that need no escape are copied in whole runs, not one by one: `run` marks the start of the
// text not yet written. For `a`, newline, `b`, the loop flushes `a` at index 1, writes `\n`, moves
// `run` to 2, and the last append writes `b`. Bytes from 0x7F up pass through unchanged, so UTF-8
// sequences stay whole.
template <class Out>
void appendEscaped(std::string_view text, Out& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    // The rest after the last escape, or the whole text when nothing needed one.
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

template <class Out>
void appendString(std::string_view text, Out& out) {
    // The lenient conversion runs only for text with a UTF-8 fault; sound text is escaped straight
    // from the caller's bytes.
    if (!core::text::utf8::firstFault(text)) {
        appendEscaped(text, out);
    } else {
        appendEscaped(core::text::utf8::lenient(text), out);
    }
}

template <class Integer, class Out>
void appendInteger(Integer value, Out& out) {
    // The longest values, -9223372036854775808 and 18446744073709551615, both take 20 characters,
    // so to_chars cannot run out of room. It writes no terminator, hence the length taken from
    // `result.ptr`.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

template <class Out>
void appendDouble(double value, Out& out) {
    // JSON has no spelling for NaN or the infinities.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // Laid out here and appended once: a number is a few dozen bytes, and most answers that
    // print many are lines of them.
    char text[48];
    char* at = text;
    const auto put = [&at](std::string_view part) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    };
    const auto zeros = [&at](int count) {
        std::memset(at, '0', static_cast<std::size_t>(count));
        at += count;
    };
    // A whole number below 2^53 (a time in seconds) has its integer's digits as its shortest
    // ones: printed as the layout below does, without the search for them.
    if (value != 0 && std::fabs(value) < 9007199254740992.0 &&
        value == static_cast<double>(static_cast<std::int64_t>(value))) {
        at = std::to_chars(at, text + sizeof text, static_cast<std::int64_t>(value)).ptr;
        put(".0");
        out.append(text, static_cast<std::size_t>(at - text));
        return;
    }
    // The shortest round-trip digits come from fmt's Dragonbox, several times faster than the
    // standard library's search; taken bare, they skip fmt's own layout and locale, and are laid
    // out here.
    if (std::signbit(value)) *at++ = '-';
    // Zero must leave before the digit search: a zero significand would keep the loop that strips
    // trailing zeros running forever. The sign is already written, so negative zero prints as
    // `-0.0`.
    if (value == 0) {
        put("0.0");
        out.append(text, static_cast<std::size_t>(at - text));
        return;
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(std::fabs(value));
    std::uint64_t significand = decimal.significand;
    int written = decimal.exponent;
    // Each zero dropped from the significand is added back to the power of ten, so the value stays
    // the same and the layout sees only digits that count.
    while (significand % 10 == 0) {
        significand /= 10;
        ++written;
    }
    char digitBuffer[24];
    const auto digitsEnd =
        std::to_chars(digitBuffer, digitBuffer + sizeof digitBuffer, significand);
    const std::string_view digits(digitBuffer,
                                  static_cast<std::size_t>(digitsEnd.ptr - digitBuffer));
    // For 1234.5 the digits are `12345` and `written` is -1, so `exponent` is 3 and `point` is 4:
    // four digits stand before the decimal point.
    const int exponent = static_cast<int>(digits.size()) - 1 + written;
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    // All digits are whole-number digits: 9500000000000000 has digits `95` and point 16, so 14
    // zeros follow. At 1e16 the point is 17 and the number falls through to `1e+16`.
    if (point >= length && point <= 16) {
        put(digits);
        zeros(point - length);
        put(".0");
    } else if (point > 0 && point <= 16) {
        put(digits.substr(0, static_cast<std::size_t>(point)));
        *at++ = '.';
        put(digits.substr(static_cast<std::size_t>(point)));
    } else if (point > -5 && point <= 0) {
        put("0.");
        zeros(-point);
        put(digits);
    } else {
        *at++ = digits[0];
        if (length > 1) {
            *at++ = '.';
            put(digits.substr(1));
        }
        *at++ = 'e';
        *at++ = exponent < 0 ? '-' : '+';
        // The sign of the exponent is already written, so only its magnitude goes here, without
        // padding zeros.
        at = std::to_chars(at, text + sizeof text, exponent < 0 ? -exponent : exponent).ptr;
    }
    out.append(text, static_cast<std::size_t>(at - text));
}

// Arrays and objects recurse, so call depth follows the nesting of the value. Output is compact,
// with no spaces or line breaks.
void appendValue(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::boolean:
            out.append(value.get<bool>() ? "true" : "false");
            break;
        case Json::value_t::number_integer:
            appendInteger(value.get<std::int64_t>(), out);
            break;
        case Json::value_t::number_unsigned:
            appendInteger(value.get<std::uint64_t>(), out);
            break;
        case Json::value_t::number_float:
            appendDouble(value.get<double>(), out);
            break;
        case Json::value_t::string:
            appendString(value.get_ref<const std::string&>(), out);
            break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& element : value.get_ref<const Json::array_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                appendValue(element, out);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            // The object keeps its members in byte order of their keys already.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                appendString(key, out);
                out.push_back(':');
                appendValue(member, out);
            }
            out.push_back('}');
            break;
        }
        case Json::value_t::binary: {
            const auto& bytes = value.get_binary();
            // The text goes out exactly as stored, neither escaped nor parsed, so whoever made the
            // node must have given it one complete JSON value.
            if (bytes.has_subtype() && bytes.subtype() == preprintedSubtype) {
                out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                break;
            }
            out.append("null");
            break;
        }
        default:
            out.append("null");
    }
}

}  // namespace

void appendJsonString(std::string_view text, std::string& out) { appendString(text, out); }
void appendJsonString(std::string_view text, JsonBuffer& out) { appendString(text, out); }

void appendJsonNumber(double value, std::string& out) { appendDouble(value, out); }
void appendJsonNumber(double value, JsonBuffer& out) { appendDouble(value, out); }

// The source is left with no block and zero sizes, the same state release() leaves, so it can be
// filled again.
JsonBuffer::JsonBuffer(JsonBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

JsonBuffer& JsonBuffer::operator=(JsonBuffer&& other) noexcept {
    // Without this test a self-move would free the block and then keep using it.
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

// `capacity_` leaves out one extra byte that is allocated with every block; release() puts the
// terminator there. The buffer never shrinks.
void JsonBuffer::reserve(std::size_t count) {
    if (count <= capacity_) return;
    // No block that large exists, and count + 1 must not wrap to realloc's freeing size 0.
    if (count >= SIZE_MAX / 2) throw std::bad_alloc();
    // realloc moves a large block by remapping its pages, so growing never holds two copies.
    auto* grown = static_cast<char*>(std::realloc(data_, count + 1));
    // A failed realloc leaves the old block alone, and `data_` is not yet overwritten, so the
    // buffer keeps its contents when this throws.
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = count;
}

void JsonBuffer::grow(std::size_t more) {
    if (more > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    // Growing by half keeps many small appends cheap: a full 256-byte buffer that needs one more
    // byte goes to 384. A single large append gets the exact size it needs if that is more.
    reserve(std::max({size_ + more, capacity_ + capacity_ / 2, std::size_t{256}}));
}

// `text` must not point into this buffer, since growing may move the block and leave it dangling.
void JsonBuffer::append(const char* text, std::size_t count) {
    // Comparing against the free space cannot overflow as `size_ + count` could, because `size_`
    // never exceeds `capacity_`.
    if (count > capacity_ - size_) grow(count);
    // An empty buffer may still have a null `data_`, which memcpy must not be given even for zero
    // bytes.
    if (count != 0) std::memcpy(data_ + size_, text, count);
    size_ += count;
}

void JsonBuffer::append(std::size_t count, char c) {
    if (count > capacity_ - size_) grow(count);
    if (count != 0) std::memset(data_ + size_, c, count);
    size_ += count;
}

// Ownership of the malloc'd block passes to the caller, who must release it with std::free. The
// length is not returned, so read it beforehand if the text may hold zero bytes. The buffer is
// empty afterwards and can be used again.
char* JsonBuffer::release() {
    // A buffer that never allocated still yields an empty string, not null.
    if (data_ == nullptr) reserve(1);
    data_[size_] = '\0';
    char* text = std::exchange(data_, nullptr);
    size_ = capacity_ = 0;
    return text;
}

// The bytes are copied into the node, so `compact` need not outlive the call. appendValue
// recognises the subtype and writes them back verbatim.
Json preprinted(std::string_view compact) {
    std::vector<std::uint8_t> bytes(compact.size());
    if (!compact.empty()) std::memcpy(bytes.data(), compact.data(), compact.size());
    return Json::binary(std::move(bytes), preprintedSubtype);
}

std::string formatDouble(double value) {
    std::string text;
    appendDouble(value, text);
    return text;
}

// Appends to `out` without clearing it, so a caller can build a longer text around the value.
void printJson(const Json& value, std::string& out) { appendValue(value, out); }

std::string printJson(const Json& value) {
    std::string out;
    appendValue(value, out);
    return out;
}

}  // namespace pathwright::core::model
