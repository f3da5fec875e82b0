// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pathwright::core::text {

/// UTF-8 text without the characters XML 1.0 forbids (C0 controls other than tab, line feed and
/// carriage return, U+FFFE and U+FFFF), so text from outside files can stand in XML we write.
std::string xmlSafe(std::string_view utf8);

}  // namespace pathwright::core::text
