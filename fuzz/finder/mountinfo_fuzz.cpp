// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "finder/mount_table.h"

// Parses any bytes as a mount table, then asks each entry whether it is read-only and on a
// network, so both checks meet odd fields too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pathwright::kit;
    const auto entries =
        mount_table::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& entry : entries) {
        (void)entry.readOnly();
        (void)entry.isNetwork();
    }
    return 0;
}
