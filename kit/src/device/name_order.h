#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// Compares two names the way a file manager orders them: runs of digits by their value, letters
/// without regard to case or accents; -1, 0 or 1. Names that differ only in those are equal.
int naturalCompare(std::string_view a, std::string_view b);

/// naturalCompare(a, b) < 0.
inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

/// Sorts items by the name `nameOf` gives, in natural order; equal names keep their order.
template <class T, class NameOf>
void sortByName(std::vector<T>& items, NameOf nameOf) {
    std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) {
        return naturalCompare(nameOf(x), nameOf(y)) < 0;
    });
}

/// Sorts records with a `name` field in natural order, stably.
template <class T>
void sortByName(std::vector<T>& items) {
    sortByName(items, [](const T& item) -> std::string_view { return item.name; });
}

}  // namespace pathwright::kit
