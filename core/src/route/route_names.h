// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::core::route_names {

/// A route name and the version the program gave it: "Coast v3" is Coast, 3; a name without a
/// version suffix is version 1.
struct Version {
    std::string base;
    std::int64_t version = 1;
};

Version split(std::string_view name);

/// The name for the next version among the taken names: the base alone when no version of it is
/// taken, else the base, " v" and one more than the highest taken.
std::string next(std::string_view name, const std::vector<std::string>& taken);

/// The name, or the first of "name 2", "name 3", … that is not taken.
std::string distinct(std::string_view name, const std::set<std::string>& taken);

/// Whether `other` is a later version of `name`.
bool isLaterVersion(std::string_view other, std::string_view name);

}  // namespace pathwright::core::route_names
