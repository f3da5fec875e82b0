// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Checking and repairing UTF-8: the one place that decides what a bad sequence is.
namespace pathwright::base::utf8 {

/// Appends one code point as UTF-8 (the caller passes a valid scalar value).
void append(std::string& out, char32_t codePoint);

/// Reads the code point at `pos` of valid UTF-8 and moves `pos` past it; a bad byte reads as
/// U+FFFD.
char32_t next(std::string_view text, std::size_t& pos);

/// Reads the code point that ends at `pos` of valid UTF-8 and moves `pos` to its start.
char32_t previous(std::string_view text, std::size_t& pos);

/// Where the first bad sequence starts; `length` is 0 when the input ends inside a sequence.
struct Fault {
    std::size_t index = 0;
    std::size_t length = 0;
};

/// The first bad sequence of the bytes, or none when they are valid UTF-8.
std::optional<Fault> firstFault(std::string_view bytes);

/// The bytes as text, each bad sequence replaced by U+FFFD.
std::string lenient(std::string_view bytes);

bool isAscii(std::string_view bytes);

}  // namespace pathwright::base::utf8
