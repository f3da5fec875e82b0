// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/device_records.h"
#include "device/name_order.h"

// Splits the input at its first NUL into two names from a unit and compares them every way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pathwright::kit;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view a = input.substr(0, cut);
    const std::string_view b =
        cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
    const int order = naturalCompare(a, b);
    if (naturalCompare(b, a) != -order) __builtin_trap();
    if (naturalCompare(a, a) != 0) __builtin_trap();
    (void)DeviceRules::sameName(a, b);
    (void)DeviceRules::isReservedName(a);
    return 0;
}
