#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pathwright::core::fit {

/// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8Lossy(std::span<const unsigned char> bytes);
/// The text without Unicode white space at either end.
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace pathwright::core::fit
