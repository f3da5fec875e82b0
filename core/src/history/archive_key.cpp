// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/archive_key.h"

namespace pathwright::core::history {

// Puts name, bar and size together; digits hold no bar, so the last one ends the name.
std::string archiveKey(std::string_view name, std::uint64_t size) {
    std::string key(name);
    key += '|';
    key += std::to_string(size);
    return key;
}

}  // namespace pathwright::core::history
