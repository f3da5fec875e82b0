// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace pathwright::core::text {

/// Whether the character has the Unicode White_Space property (line breaks included).
bool isWhiteSpace(char32_t character);

/// The text without White_Space characters at both ends; a view into `text`.
std::string_view trimWhiteSpace(std::string_view text);

/// The text without tabs and space separators (Zs) at both ends; line breaks are kept.
std::string_view trimWhitespaces(std::string_view text);

/// The text up to the start of grapheme cluster n+1 (extended clusters of UAX #29).
std::string_view prefixGraphemes(std::string_view text, std::size_t n);

/// The longest start of the text within `maxBytes` bytes that ends between grapheme clusters;
/// when even the first cluster is longer, the cut falls between its code points instead.
std::string_view prefixWithinBytes(std::string_view text, std::size_t maxBytes);

/// The text without its last n grapheme clusters; empty when it has n or fewer.
std::string_view dropLastGraphemes(std::string_view text, std::size_t n);

}  // namespace pathwright::core::text
