// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdlib>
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

/// A text grown in one malloc'd block, so a long answer can be handed to a C caller, who frees it
/// with free(), without a copy beside it. Growing it throws std::bad_alloc when memory runs out.
class JsonBuffer {
  public:
    JsonBuffer() = default;
    explicit JsonBuffer(std::string_view start) { append(start); }
    JsonBuffer(JsonBuffer&& other) noexcept;
    JsonBuffer& operator=(JsonBuffer&& other) noexcept;
    JsonBuffer(const JsonBuffer&) = delete;
    JsonBuffer& operator=(const JsonBuffer&) = delete;
    ~JsonBuffer() { std::free(data_); }

    /// Room for `count` bytes in all, so that appending up to there moves nothing.
    void reserve(std::size_t count);
    void push_back(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    void append(const char* text, std::size_t count);
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t count, char c);
    JsonBuffer& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    JsonBuffer& operator+=(char c) {
        push_back(c);
        return *this;
    }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }

    /// The text with a NUL after it, for free(); the buffer is left empty.
    char* release();

  private:
    void grow(std::size_t more);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes of text; the block holds one more for the NUL
};

/// Compact JSON: no blanks, object members in byte order of their keys, doubles in their shortest
/// round-trip form ("3.0", "1e+20"), non-finite doubles as null, strings as UTF-8 with invalid
/// bytes replaced by U+FFFD.
std::string printJson(const Json& value);

/// Appends the compact form of `value` to `out`.
void printJson(const Json& value, std::string& out);

/// Appends a string as printJson writes it: quoted, escaped, invalid UTF-8 replaced.
void appendJsonString(std::string_view text, std::string& out);

void appendJsonString(std::string_view text, JsonBuffer& out);

/// Appends a double as printJson writes it.
void appendJsonNumber(double value, std::string& out);
void appendJsonNumber(double value, JsonBuffer& out);

/// The shortest decimal text that reads back to `value` ("3.0", "0.1", "1e+20", "1.5e-7").
/// Non-finite values give "null".
std::string formatDouble(double value);

}  // namespace pathwright::core::model
