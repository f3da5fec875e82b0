// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/edit_text.h"

#include "state/history/history_text.h"

namespace pathwright::app::edit_text {

// Settles track names: a generic one yields no base, and a given one loses the blanks at its ends
// only.
std::optional<std::string> nameBase(const kit::HistoryEntry& entry) {
    if (HistoryText::isGenericName(entry.name)) return std::nullopt;
    return entry.name;
}

std::string cleaned(const std::string& name, const std::string& fallback) {
    constexpr const char* blanks = " \t\r\n\v\f";
    const auto from = name.find_first_not_of(blanks);
    if (from == std::string::npos) return fallback;
    const auto to = name.find_last_not_of(blanks);
    // For "  A b " from is 2 and to is 4, so the length is 3.
    return name.substr(from, to - from + 1);
}

}  // namespace pathwright::app::edit_text
