// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/route_names.h"

#include <algorithm>
#include <charconv>

namespace pathwright::core::route_names {

// Reads and builds the version suffix of route names. The other version functions compare names
// only through split, so a name without a valid suffix is version 1 of itself; distinct works on
// the plain text instead.
Version split(std::string_view name) {
    std::size_t j = name.size();
    while (j > 0 && name[j - 1] >= '0' && name[j - 1] <= '9') --j;
    const std::size_t digits = name.size() - j;
    // "Coast v3": digits, a lower-case v, a blank, and something before the blank.
    if (digits == 0 || j < 3 || name[j - 1] != 'v' || name[j - 2] != ' ')
        return {std::string(name), 1};
    std::int64_t version = 0;
    const char* first = name.data() + j;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(first, end, version);
    // An overflowing number or a version below 2 leaves the name whole, so "Coast v1" is a base of
    // its own.
    if (error != std::errc() || stop != end || version < 2) return {std::string(name), 1};
    return {std::string(name.substr(0, j - 2)), version};
}

std::string next(std::string_view name, const std::vector<std::string>& taken) {
    const std::string base = split(name).base;
    bool any = false;
    std::uint64_t highest = 0;
    for (const std::string& other : taken) {
        const Version v = split(other);
        if (v.base != base) continue;
        any = true;
        highest = std::max(highest, static_cast<std::uint64_t>(v.version));
    }
    if (!any) return base;
    // Coast and "Coast v3" taken give "Coast v4"; gaps are not filled.
    return base + " v" + std::to_string(highest + 1);
}

std::string distinct(std::string_view name, const std::set<std::string>& taken) {
    std::string candidate(name);
    // Each try appends to the original name, so suffixes do not pile up.
    for (std::uint64_t n = 2; taken.contains(candidate); ++n)
        candidate = std::string(name) + " " + std::to_string(n);
    return candidate;
}

bool isLaterVersion(std::string_view other, std::string_view name) {
    const Version a = split(other);
    const Version b = split(name);
    return a.base == b.base && b.version < a.version;
}

}  // namespace pathwright::core::route_names
