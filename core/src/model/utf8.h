#pragma once

#include <string>
#include <string_view>

namespace pathwright::core::model {

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool isUtf8(std::string_view bytes);

/// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace pathwright::core::model
