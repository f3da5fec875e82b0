// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json_read.h"

#include <fmt/format.h>

namespace pathwright::core::model {

namespace {

// A found text is shown the way a debug print shows it: quotes and backslashes escaped, control
// characters as short escapes or \u{..}.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, bytes of a multi-byte UTF-8 character would be negative and pass
        // for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out += '"';
    return out;
}

// True for both signed and unsigned storage, but not for a float such as 3.0, even though its
// value is whole.
bool isInteger(const Json& value) { return value.is_number_integer(); }

}  // namespace

// Scalars are shown with their value, arrays and objects only by kind, so a message stays short
// however large the input. Floats go through formatDouble, so 3.0 reads as `3.0` and cannot be
// mistaken for an integer.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return "floating point `" + formatDouble(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + quoted(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

// For a value of the wrong kind; invalidValue is for the right kind out of range. The readers
// below keep to this split: for a u8, `"x"` is an invalid type and 300 an invalid value.
Failure invalidType(const Json& found, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", describe(found), expected)};
}

Failure invalidValue(const Json& found, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", describe(found), expected)};
}

Failure invalidLength(std::size_t length, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", length, expected)};
}

Failure missingField(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

// The wording follows the number of choices: `a` alone, `a` or `b` for two, and "one of" with a
// comma-separated list for more.
Failure unknownVariant(std::string_view found, std::initializer_list<std::string_view> allowed) {
    std::string names;
    if (allowed.size() == 1) {
        names = fmt::format("`{}`", *allowed.begin());
    } else if (allowed.size() == 2) {
        names = fmt::format("`{}` or `{}`", *allowed.begin(), *(allowed.begin() + 1));
    } else {
        names = "one of ";
        bool first = true;
        for (const auto name : allowed) {
            if (!first) names += ", ";
            first = false;
            names += fmt::format("`{}`", name);
        }
    }
    return {fmt::format("unknown variant `{}`, expected {}", found, names)};
}

Read<std::string> readText(const Json& value) {
    if (!value.is_string()) return invalidType(value, "a string");
    return value.get<std::string>();
}

Read<std::optional<std::string>> readOptionalText(const Json& value) {
    // Null is a successful read that holds an empty optional, which is different from a failure.
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return invalidType(value, "a string");
    return std::optional<std::string>(value.get<std::string>());
}

// Integers are accepted too and converted, so those beyond 2^53 may be rounded to the nearest
// double.
Read<double> readNumber(const Json& value) {
    if (!value.is_number()) return invalidType(value, "f64");
    return value.get<double>();
}

Read<std::int64_t> readWholeNumber(const Json& value) {
    if (!isInteger(value)) return invalidType(value, "i64");
    // Only unsigned storage can hold more than INT64_MAX. The check has to come before the
    // conversion below, which would turn 9223372036854775808 into a negative number.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return invalidValue(value, "i64");
    }
    return value.get<std::int64_t>();
}

namespace {

// `max` must fit in T, since it is what keeps the final cast from dropping bits. `expected` is the
// type name shown in the message.
template <class T>
Read<T> readUnsigned(const Json& value, std::string_view expected, std::uint64_t max) {
    if (!isInteger(value)) return invalidType(value, expected);
    // Negatives must be refused before the unsigned conversion: -1 would become
    // 18446744073709551615, which passes the limit when `max` is UINT64_MAX. A non-negative number
    // in signed storage is accepted.
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
        return invalidValue(value, expected);
    }
    const auto number = value.get<std::uint64_t>();
    if (number > max) return invalidValue(value, expected);
    return static_cast<T>(number);
}

}  // namespace

Read<std::uint64_t> readCount(const Json& value) {
    // The limit is the type's own maximum, so only negative integers are refused as out of range
    // here.
    return readUnsigned<std::uint64_t>(value, "u64", UINT64_MAX);
}

Read<std::uint32_t> readCount32(const Json& value) {
    return readUnsigned<std::uint32_t>(value, "u32", UINT32_MAX);
}

Read<std::uint8_t> readSmallCount(const Json& value) {
    return readUnsigned<std::uint8_t>(value, "u8", UINT8_MAX);
}

Read<bool> readFlag(const Json& value) {
    if (!value.is_boolean()) return invalidType(value, "a boolean");
    return value.get<bool>();
}

// Elements go through readText, which refuses null, unlike readOptionalText.
Read<std::vector<std::string>> readTexts(const Json& value) { return readList(value, &readText); }

namespace {

Read<Pair> readPair(const Json& value) {
    static constexpr std::string_view expected = "an array of length 2";
    if (!value.is_array()) return invalidType(value, expected);
    Pair pair{};
    const std::size_t size = value.size();
    // Elements are read before the length is judged, so `["x"]` reports the string and not the
    // length. Stopping at two keeps a longer array from writing past the pair.
    for (std::size_t i = 0; i < 2 && i < size; ++i) {
        Read<double> number = readNumber(value[i]);
        if (!number) return number.failure();
        pair[i] = *number;
    }
    if (size < 2) return invalidLength(size, expected);
    // Three numbers give "invalid length 3, expected fewer elements in array"; a short array names
    // the wanted length instead.
    if (size > 2) return invalidLength(size, "fewer elements in array");
    return pair;
}

}  // namespace

Read<std::vector<Pair>> readLine(const Json& value) { return readList(value, &readPair); }

}  // namespace pathwright::core::model
