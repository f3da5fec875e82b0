#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace pathwright::core::model {

using Json = nlohmann::json;

/// Arrays and objects may nest this deep; one more level is refused.
inline constexpr int jsonDepthLimit = 127;

/// Where and why a JSON text could not be read.
struct JsonSyntaxError {
    std::string message;     ///< one of the reader's fixed messages, e.g. "trailing characters"
    std::size_t line = 0;    ///< from 1
    std::size_t column = 0;  ///< byte within the line, from 1; 0 for an empty text

    /// "{message} at line {line} column {column}".
    std::string text() const;
};

/// What a key given twice in one object does.
enum class Duplicates {
    lastWins,  ///< the last value is kept (command arguments, trip files)
    refused,   ///< the text is refused with "duplicate field `{key}`" (stored lists read strictly)
};

/// Reads exactly one JSON value (blanks around it allowed). Integers without fraction or exponent
/// become unsigned (not negative) or signed (negative) 64-bit numbers when they fit, everything
/// else a double. The text must already be valid UTF-8.
std::variant<Json, JsonSyntaxError> parseJson(std::string_view text,
                                              Duplicates duplicates = Duplicates::lastWins);

/// A value printed by printJson exactly as `compact` stands: for large parts of an answer that are
/// kept already printed (the caller vouches that the text is compact JSON).
Json preprinted(std::string_view compact);

/// Compact JSON: no blanks, object members in byte order of their keys, doubles in their shortest
/// round-trip form ("3.0", "1e+20"), non-finite doubles as null, strings as UTF-8 with invalid
/// bytes replaced by U+FFFD.
std::string printJson(const Json& value);

/// Appends the compact form of `value` to `out`.
void printJson(const Json& value, std::string& out);

/// Appends a string as printJson writes it: quoted, escaped, invalid UTF-8 replaced.
void appendJsonString(std::string_view text, std::string& out);

/// Appends a double as printJson writes it.
void appendJsonNumber(double value, std::string& out);

/// The shortest decimal text that reads back to `value` ("3.0", "0.1", "1e+20", "1.5e-7").
/// Non-finite values give "null".
std::string formatDouble(double value);

}  // namespace pathwright::core::model
