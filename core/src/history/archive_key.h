// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pathwright::core::history {

/// What the history remembers of a recording it kept from a unit's archive: the file's name, a
/// vertical bar and its size in decimal ("A.fit|12").
std::string archiveKey(std::string_view name, std::uint64_t size);

}  // namespace pathwright::core::history
