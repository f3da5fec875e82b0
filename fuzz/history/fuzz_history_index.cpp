// SPDX-License-Identifier: GPL-3.0-or-later
// history.json's bytes, as opening a history reads them. An index that reads is printed and read
// again: the second reading must succeed and print the same text, or a save would change or lose
// what the first one kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "history/index_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace history = pathwright::core::history;
    const auto first = history::readIndex({reinterpret_cast<const char*>(data), size});
    const auto* index = std::get_if<history::Index>(&first);
    if (index == nullptr) return 0;
    const std::string text = history::printIndex(*index);
    const auto second = history::readIndex(text);
    const auto* again = std::get_if<history::Index>(&second);
    if (again == nullptr || history::printIndex(*again) != text) std::abort();
    return 0;
}
