// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/json_text.h"

namespace pathwright::core::model {

/// The sentence of a failure the caller sees; distinct from a text so that it never reads as an
/// answer.
struct Failure {
    std::string text;
};

/// A value read from JSON, or the reason it could not be read.
template <class T>
class Read {
  public:
    Read(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Read(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    const T& operator*() const& { return std::get<0>(state_); }
    T& operator*() & { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    const T* operator->() const { return &std::get<0>(state_); }

    /// The reason; only when the read failed.
    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& reason() const { return std::get<1>(state_).text; }

    /// The value, or none when the read failed (for arguments read leniently).
    std::optional<T> lenient() const& {
        if (*this) return **this;
        return std::nullopt;
    }
    T valueOr(T fallback) const& { return *this ? **this : std::move(fallback); }

  private:
    std::variant<T, Failure> state_;
};

/// What a JSON value is, as failure reasons name it: "null", "boolean `true`", "integer `5`",
/// "floating point `2.0`", "string \"a\"", "sequence", "map".
std::string describe(const Json& value);

/// "invalid type: {found}, expected {expected}".
Failure invalidType(const Json& found, std::string_view expected);
/// "invalid value: {found}, expected {expected}".
Failure invalidValue(const Json& found, std::string_view expected);
/// "invalid length {length}, expected {expected}".
Failure invalidLength(std::size_t length, std::string_view expected);
/// "missing field `{key}`".
Failure missingField(std::string_view key);
/// "unknown variant `{found}`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`".
Failure unknownVariant(std::string_view found, std::initializer_list<std::string_view> allowed);

/// A pair of a line, in the order given (for points: latitude, then longitude).
using Pair = std::array<double, 2>;

// The argument kinds. Each returns the value or the reason alone, without the key.
Read<std::string> readText(const Json& value);
Read<std::optional<std::string>> readOptionalText(const Json& value);
Read<double> readNumber(const Json& value);
Read<std::int64_t> readWholeNumber(const Json& value);
Read<std::uint64_t> readCount(const Json& value);
Read<std::uint32_t> readCount32(const Json& value);
Read<std::uint8_t> readSmallCount(const Json& value);
Read<bool> readFlag(const Json& value);
Read<std::vector<std::string>> readTexts(const Json& value);
Read<std::vector<Pair>> readLine(const Json& value);

/// A list whose elements are read by `element`; the first failure ends it.
template <class T>
Read<std::vector<T>> readList(const Json& value, Read<T> (*element)(const Json&)) {
    if (!value.is_array()) return invalidType(value, "a sequence");
    std::vector<T> list;
    list.reserve(value.size());
    for (const Json& item : value) {
        Read<T> read = element(item);
        if (!read) return read.failure();
        list.push_back(*std::move(read));
    }
    return list;
}

/// An object whose keys are taken as they are and whose values are read by `element`; anything
/// else fails with expected "a map".
template <class T>
Read<std::map<std::string, T>> readMap(const Json& value, Read<T> (*element)(const Json&)) {
    if (!value.is_object()) return invalidType(value, "a map");
    std::map<std::string, T> map;
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        Read<T> read = element(member);
        if (!read) return read.failure();
        map.emplace(key, *std::move(read));
    }
    return map;
}

/// How a record field behaves when it is absent.
enum class Presence {
    required,   ///< absent: "missing field `{}`"
    optional,   ///< absent or null: none
    defaulted,  ///< absent: the empty value; null is still read (and usually fails)
};

/// One field of a record: its JSON key, how it may be absent, and how its value is stored.
template <class R>
struct Field {
    std::string_view key;
    Presence presence;
    std::optional<Failure> (*read)(const Json& value, R& into);
};

/// Stores a successful read into a field (plain or optional), or gives its failure.
template <class T, class U>
std::optional<Failure> store(Read<T> read, U& into) {
    if (!read) return read.failure();
    into = *std::move(read);
    return std::nullopt;
}

/// Reads a record from an object (members in key order, unknown keys skipped, the first missing
/// required field in field order reported) or from an array of its fields in field order.
template <class R, std::size_t N>
Read<R> readRecord(const Json& value, std::string_view name,
                   const std::array<Field<R>, N>& fields) {
    R record{};
    if (value.is_object()) {
        std::array<bool, N> seen{};
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].key != key) continue;
                seen[i] = true;
                if (fields[i].presence == Presence::optional && member.is_null()) break;
                if (auto failed = fields[i].read(member, record)) return *std::move(failed);
                break;
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && fields[i].presence == Presence::required)
                return missingField(fields[i].key);
        }
        return record;
    }
    const std::string expected = "struct " + std::string(name);
    if (!value.is_array()) return invalidType(value, expected);
    const auto& elements = value.get_ref<const Json::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= elements.size()) {
            if (fields[i].presence == Presence::defaulted) continue;
            return invalidLength(elements.size(),
                                 expected + " with " + std::to_string(N) + " elements");
        }
        if (fields[i].presence == Presence::optional && elements[i].is_null()) continue;
        if (auto failed = fields[i].read(elements[i], record)) return *std::move(failed);
    }
    if (elements.size() > N) return invalidLength(elements.size(), "fewer elements in array");
    return record;
}

}  // namespace pathwright::core::model
