// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version_number.h"

#include <charconv>

namespace pathwright::kit {
namespace {

// Reads version texts into whole numbers and orders them. parts trims blanks and one leading v,
// then collects numbers between dots until something does not fit. compare works on two such
// lists, and isNewer on compare, so a text without numbers ranks as 0.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::int64_t> VersionNumber::parts(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    std::vector<std::int64_t> out;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        std::size_t digits = 0;
        while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
        if (digits == 0) break;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, value);
        // A number too large for 64 bits ends the list and is itself left out.
        if (error != std::errc() || end != piece.data() + digits) break;
        out.push_back(value);
        // A piece with a tail still counts but is the last: "1.2.3-beta.4" gives 1, 2, 3, and so
        // equals "1.2.3".
        if (digits != piece.size() || dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return out;
}

int VersionNumber::compare(std::string_view a, std::string_view b) {
    const auto left = parts(a);
    const auto right = parts(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool VersionNumber::isNewer(std::string_view a, std::string_view than) {
    return compare(a, than) == 1;
}

}  // namespace pathwright::kit
