// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace pathwright::kit {

/// Compares two names the way a file manager orders them: runs of digits by their value, letters
/// without regard to case or accents; -1, 0 or 1. Names that differ only in those are equal.
int naturalCompare(std::string_view a, std::string_view b);

/// naturalCompare(a, b) < 0.
inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

/// The places of the names in natural order, equal names in their own order.
std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& names);

/// Sorts items by the name `nameOf` gives, in natural order; equal names keep their order.
template <class T, class NameOf>
void sortByName(std::vector<T>& items, NameOf nameOf) {
    if (items.size() < 2) return;
    std::vector<std::string_view> names;
    names.reserve(items.size());
    for (const T& item : items) names.push_back(nameOf(item));
    const std::vector<std::size_t> order = naturalOrder(names);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t at : order) sorted.push_back(std::move(items[at]));
    items = std::move(sorted);
}

/// Sorts records with a `name` field in natural order, stably.
template <class T>
void sortByName(std::vector<T>& items) {
    sortByName(items, [](const T& item) -> std::string_view { return item.name; });
}

}  // namespace pathwright::kit
