// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/iso_time.h"
#include "support/uuid.h"

namespace pathwright::kit {

using Json = nlohmann::json;

/// An answer of the core that is not the JSON form of the type asked for.
class DecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// One argument value: a tree, or a printer of its JSON text, so that a track of a million points
/// is never held as a tree of a million objects.
class Argument {
  public:
    /// Appends exactly what the value's tree would dump; may throw as dump() does.
    using Printer = std::function<void(std::string& out)>;

    Argument(Json tree) : tree_(std::move(tree)) {}
    /// A value printed when the call is made; what it prints from must outlive the call.
    static Argument printedBy(Printer print) {
        Argument argument(nullptr);
        argument.print_ = std::move(print);
        return argument;
    }
    void appendTo(std::string& out) const {
        if (print_)
            print_(out);
        else
            out += tree_.dump();
    }

  private:
    Json tree_;
    Printer print_;
};

/// The answer type of commands whose answer is not used: reads from any JSON value.
struct JSONNull {};

/// How one type is written into arguments and read from answers. Records of the app side
/// specialise it beside their declaration.
template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<Json> {
    static Json encode(const Json& value) { return value; }
    static Json decode(const Json& value) { return value; }
};

template <>
struct Codec<JSONNull> {
    static Json encode(const JSONNull&) { return nullptr; }
    static JSONNull decode(const Json&) { return {}; }
};

template <>
struct Codec<bool> {
    static Json encode(bool value) { return value; }
    static bool decode(const Json& value) {
        if (!value.is_boolean())
            throw DecodingError("expected a boolean, found " + std::string(value.type_name()));
        return value.get<bool>();
    }
};

/// Non-finite numbers travel as "inf", "-inf" and "nan", both ways.
template <>
struct Codec<double> {
    static Json encode(double value) {
        if (std::isnan(value)) return "nan";
        if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
        return value;
    }
    static double decode(const Json& value) {
        if (value.is_number()) return value.get<double>();
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (text == "inf") return std::numeric_limits<double>::infinity();
            if (text == "-inf") return -std::numeric_limits<double>::infinity();
            if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        }
        throw DecodingError("expected a number, found " + value.dump());
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json encode(T value) { return value; }
    static T decode(const Json& value) {
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(n);
        } else if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max())
                    return static_cast<T>(n);
            } else if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) {
                return static_cast<T>(n);
            }
        }
        throw DecodingError("expected a whole number in range, found " + value.dump());
    }
};

template <>
struct Codec<std::string> {
    static Json encode(const std::string& value) { return value; }
    static std::string decode(const Json& value) {
        if (!value.is_string())
            throw DecodingError("expected a string, found " + std::string(value.type_name()));
        return value.get<std::string>();
    }
};

/// Dates as ISO 8601 text in UTC to the second.
template <>
struct Codec<SystemTime> {
    static Json encode(SystemTime value) { return isoSeconds(value); }
    static SystemTime decode(const Json& value) {
        if (value.is_string()) {
            if (const auto when = parseIso(value.get_ref<const std::string&>())) return *when;
        }
        throw DecodingError("expected a date, found " + value.dump());
    }
};

/// Ids as their 36-character text, written in upper case, read in either case.
template <>
struct Codec<Uuid> {
    static Json encode(const Uuid& value) { return value.text(); }
    static Uuid decode(const Json& value) {
        if (value.is_string()) {
            if (const auto id = Uuid::parse(value.get_ref<const std::string&>())) return *id;
        }
        throw DecodingError("expected a UUID, found " + value.dump());
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static Json encode(const std::optional<T>& value) {
        return value ? Codec<T>::encode(*value) : Json(nullptr);
    }
    static std::optional<T> decode(const Json& value) {
        if (value.is_null()) return std::nullopt;
        return Codec<T>::decode(value);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json encode(const std::vector<T>& list) {
        Json array = Json::array();
        for (const auto& item : list) array.push_back(Codec<T>::encode(item));
        return array;
    }
    static std::vector<T> decode(const Json& value) {
        if (!value.is_array())
            throw DecodingError("expected a list, found " + std::string(value.type_name()));
        std::vector<T> list;
        list.reserve(value.size());
        for (const auto& item : value) list.push_back(Codec<T>::decode(item));
        return list;
    }
};

/// Helpers for the codecs of records: objects keyed by field name.
namespace fields {

inline const Json& object(const Json& value, std::string_view record) {
    if (!value.is_object()) {
        throw DecodingError("expected struct " + std::string(record) + ", found " +
                            std::string(value.type_name()));
    }
    return value;
}

template <class T>
T required(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw DecodingError(std::string("missing field `") + key + "`");
    try {
        return Codec<T>::decode(*found);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

/// Missing or null give none.
template <class T>
std::optional<T> optional(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    try {
        return Codec<T>::decode(*found);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

/// Writes the field unless it is none.
template <class T>
void put(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = Codec<T>::encode(*value);
}

template <class T>
void put(Json& object, const char* key, const T& value) {
    object[key] = Codec<T>::encode(value);
}

}  // namespace fields

}  // namespace pathwright::kit
