// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view bytes);

/// The text without white space and line ends at either end (Unicode white space).
std::string trimmedText(std::string_view text);

/// The number of user-perceived characters (grapheme clusters) of the text.
std::size_t characterCount(std::string_view text);

/// The first `count` user-perceived characters of the text (all of it when it has fewer).
std::string firstCharacters(std::string_view text, std::size_t count);

/// The parts with `between` between each two of them; empty for no parts.
std::string joined(const std::vector<std::string>& parts, std::string_view between);

}  // namespace pathwright::kit
